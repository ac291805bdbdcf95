#pragma once
// The main window's Tone and Edit menu commands that are not a window's own: sending the tone,
// Receive, the tone name dialog, Undo.
namespace zephyra {

class Program;

// Tone/"Sen&d", "Send Tone &A", "Send Tone &B".
void Menu_Tone_Send_Click(Program& p);
void Menu_Tone_Send_A_Click(Program& p);
void Menu_Tone_Send_B_Click(Program& p);
// Connects the three Send entries of the main window's Tone menu to the commands above.
void WireToneMenus(Program& p);
// Tone/"Recei&ve ": starts receive mode (the input opens, ToneName shows "Waiting...", the menus
// and AutoSend are off until a tone arrives) or stops it.
void MIDI_ReceiveToggle(Program& p);
// Tone/"Recei&ve ": asks to save a changed tone first, then starts receive mode.
void Menu_Tone_Receive_Click(Program& p);
// Tone/"&Name...": the tone name dialog.
void Menu_Tone_Name_Click(Program& p);
// Edit/"&Undo".
void Menu_Edit_Undo_Click(Program& p);

}  // namespace zephyra
