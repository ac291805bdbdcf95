/*
 * Sets the controls of a loaded Editor for the rest of the program: the name display, the element
 * positions and the start and stop buttons. On the stop button's path during Receive,
 * Editor_RestoreReceiveName runs before the toggle that ends Receive.
 */
#include "editor/editor_api.h"

#include "editor/editor.h"
#include "editor/editor_context.h"
#include "sequencer/seq_engine.h"

namespace zephyra {

void Editor_ShowTone(EditorContext& p) {
  if (!p.editor) return;
  p.editor->Tone_Name.text = p.tone.ToneName;
  p.editor->placeAll();
}

void Editor_ShowValue(EditorContext& p, const std::string& text) {
  if (!p.editor) return;
  p.editor->Tone_Name.text = text;
  CallLink(p.shellLinks.restartDisplayTimer);
}

void Editor_ReceiveStarted(EditorContext& p) {
  if (!p.editor) return;
  Editor& e = *p.editor;
  // The MIDI input keeps the saved name and AutoSend, sets ToneName to "Waiting..." and
  // disables the menus; the Editor shows it.
  e.Tone_Name.text = p.tone.ToneName;
  e.Tone_Name.enabled = false;
  e.ED_Seq_Start.enabled = false;
  e.ED_Seq_Start.picture = {"Button_Dn3D", -1};
  e.ED_Seq_Start_Pic.picture = {"Record", -1};
  // The stop icon lights up even with no sequence, because the stop button is also what ends
  // Receive.
  e.ED_Seq_Stop_Pic.picture = {"Stop_Enabled", -1};
}

void Editor_ReceiveStopped(EditorContext& p) {
  if (!p.editor) return;
  Editor& e = *p.editor;
  e.ED_Seq_Start.picture = {"Button_Up3D", -1};
  const bool play = SequenceAvailable(p);
  e.ED_Seq_Start_Pic.picture = {play ? "Start_Enabled" : "Start_Disabled", -1};
  e.ED_Seq_Stop_Pic.picture = {play ? "Stop_Enabled" : "Stop_Disabled", -1};
  // Enabled even when nothing can be played: ED_Seq_Start_Click then merely raises the button
  // again.
  e.ED_Seq_Start.enabled = true;
  e.Tone_Name.enabled = true;
}

void Editor_RestoreReceiveName(EditorContext& p) {
  if (!p.editor) return;
  p.tone.ToneName = p.midi.ReceiveSavedName;
  p.editor->Tone_Name.text = p.tone.ToneName;
}

}  // namespace zephyra
