#pragma once
// Start-up and shut-down of the program, and the main window's own commands.
#include <string>

#include "platform/ui.h"

namespace zephyra {

class Program;

// The text shown when the screen's font size is not supported.
std::string UnsupportedFontMessage(int ppi);

// Loads the main window and the Editor and starts the program: the font check, the settings,
// MIDI, the sequence, the first tone, the blink. False when the font check ended the program
// (the main window is closed again; nothing was asked and nothing written).
bool Startup(Program& p);
// The start-up's device part, when the MIDI system had not answered yet as Startup ran (a JACK
// server opened early on a thread of its own): the device tables, the device checks with their
// messages, MIDI Setup when a device is missing, the MIDI menu, the built-in JX-8P's tone in the
// Editor, the keyboard input. Runs when the devices answer (posted), or earlier from whatever
// needs them first (an open of the output or the input, MIDI Setup, Tone > Send), which waits
// for the system then. Does nothing when it has run.
void CompleteMidiStartup(Program& p);
// Connects every menu entry, the timers and the main window's events to their handlers.
void WireMainWindow(Program& p);

// The desktop's request to end (Host::requestTerminate): the windows that wait for an answer
// close as Cancel (the input box, the file dialogs, the tone name dialog), MIDI Setup as its
// Escape closes it, Help closes. Safe to run again.
void CloseWindowsForTerminate(Program& p);
// The quiet shut-down that follows the request, within moments and whatever was on screen: the
// windows closed as above, a playing sequence stopped, the unsaved tone, patches and sequence
// kept in the recovery file (shell/recovery.h), the main window closed without a question (the
// settings written, All Notes Off, the output closed), the input closed. Requests the end first
// when nobody has yet. Does nothing the second time.
void TerminateQuietly(Program& p);

// Closes the main window as the user would (its close box, "E&xit"). True when it closed.
bool RequestClose(Program& p);
// The main window is asked to close: the save questions. `cancel` = true keeps it open.
void Zephyra_QueryUnload(Program& p, bool& cancel);
// The main window unloads: Receive ended, timers off, settings written, notes off, output closed.
void Zephyra_Unload(Program& p);

// A click on the main window's empty workspace: the default sound while a dialog is open.
void Zephyra_MouseDown(Program& p, const ui::MouseEvent& m);
// The "&File" menu opens: a playing sequence stops.
void Menu_File_Click(Program& p);
void Menu_File_Exit_Click(Program& p);
void Menu_MIDI_CloseOutput_Click(Program& p);
void Menu_MIDI_Setup_Click(Program& p);
// The one-shot display timer: the name display gets the tone name back.
void Timer_Display_Timer(Program& p);

}  // namespace zephyra
