#pragma once
// Start-up and shut-down of the program, and the main window's own commands.
#include <string>

#include "dialogs/dialog_api.h"  // RequestClose, Menu_File_Exit_Click, Zephyra_MouseDown
#include "dialogs/midi_menu.h"  // CompleteMidiStartup, CloseWindowsForTerminate, the MIDI menu
#include "platform/ui.h"

namespace zephyra {

class Program;

// The text shown when the screen's font size is not supported.
std::string UnsupportedFontMessage(int ppi);

// Loads the main window and the Editor and starts the program: the font check, the settings,
// MIDI, the sequence, the first tone, the blink. False when the font check ended the program
// (the main window is closed again; nothing was asked and nothing written).
bool Startup(Program& p);
// (The start-up's device part, CompleteMidiStartup: dialogs/midi_menu.h.)
// Connects every menu entry, the timers and the main window's events to their handlers.
void WireMainWindow(Program& p);

// The quiet shut-down that follows the request, within moments and whatever was on screen: the
// windows closed as above, a playing sequence stopped, the unsaved tone, patches and sequence
// kept in the recovery file (dialogs/recovery.h), the main window closed without a question (the
// settings written, All Notes Off, the output closed), the input closed. Requests the end first
// when nobody has yet. Does nothing the second time.
void TerminateQuietly(Program& p);

// The main window is asked to close: the save questions. `cancel` = true keeps it open.
void Zephyra_QueryUnload(Program& p, bool& cancel);
// The main window unloads: Receive ended, timers off, settings written, notes off, output closed.
void Zephyra_Unload(Program& p);

// The one-shot display timer: the name display gets the tone name back.
void Timer_Display_Timer(Program& p);

}  // namespace zephyra
