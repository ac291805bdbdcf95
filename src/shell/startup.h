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
// Connects every menu entry, the timers and the main window's events to their handlers.
void WireMainWindow(Program& p);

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
void Menu_MIDI_Seq_Load_Click(Program& p);
// The one-shot display timer: the name display gets the tone name back.
void Timer_Display_Timer(Program& p);

}  // namespace zephyra
