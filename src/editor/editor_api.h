#pragma once
// What the rest of the program asks of the Editor. Each call does nothing while the Editor is
// not loaded.
#include <string>

namespace zephyra {

class EditorContext;

// Shows ToneName in the name display and places every panel element from ToneData.
void Editor_ShowTone(EditorContext& p);
// Shows a value text in the name display and restarts the one-second display timer.
void Editor_ShowValue(EditorContext& p, const std::string& text);
// The Editor's steps when Receive starts and stops (its controls only). MIDI_ReceiveToggle calls
// them: when Receive starts, ToneName is already "Waiting..." and the name it replaced is kept in
// p.midi.ReceiveSavedName (the stop button puts it back); the menus and AutoSend are the
// toggle's own matter.
void Editor_ReceiveStarted(EditorContext& p);
void Editor_ReceiveStopped(EditorContext& p);
// The stop button during Receive: ToneName gets back the name saved when Receive started, and
// the name display shows it.
void Editor_RestoreReceiveName(EditorContext& p);

}  // namespace zephyra
