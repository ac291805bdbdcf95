#pragma once
// The main window's Tone and Edit menu commands that are not a window's own: sending the tone,
// Receive, the tone name dialog, Undo.
namespace zephyra {

class ToneContext;
class EditorContext;
class DialogContext;
class MidiSetupContext;

// Tone/"Sen&d", "Send Tone &A", "Send Tone &B".
void Menu_Tone_Send_Click(MidiSetupContext& p);  // the start-up's device part first
void Menu_Tone_Send_A_Click(DialogContext& p);
void Menu_Tone_Send_B_Click(DialogContext& p);
// Tone/"Recei&ve ": starts receive mode (the input opens, ToneName shows "Waiting...", the menus
// and AutoSend are off until a tone arrives) or stops it.
void MIDI_ReceiveToggle(DialogContext& p);
// Tone/"Recei&ve ": asks to save a changed tone first, then starts receive mode.
void Menu_Tone_Receive_Click(DialogContext& p);
// Tone/"&Name...": the tone name dialog.
void Menu_Tone_Name_Click(EditorContext& p);
// Edit/"&Undo".
void Menu_Edit_Undo_Click(ToneContext& p);

}  // namespace zephyra
