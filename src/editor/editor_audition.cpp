#include "editor/editor_audition.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/editor_api.h"
#include "editor/editor_context.h"
#include "midi/midi_out.h"
#include "platform/pictures.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_window.h"

namespace zephyra {

using pictures::Button;

namespace {

void press(ui::Control& b, ui::Control& icon) {
  b.picture = {"Button_Dn3D", -1};
  icon.left = 4;
  icon.top = 4;
}

void raise(ui::Control& b, ui::Control& icon) {
  b.picture = {"Button_Up3D", -1};
  icon.left = 3;
  icon.top = 3;
}

void showKeyboard(EditorContext& p, bool pressed) {
  if (p.editor) p.editor->Keys_Pic.picture = ref(pressed ? Button::KeysPressed : Button::Keys);
}

// Note On on the configured channel as the running status of the fast path.
void noteOnStatus(EditorContext& p) { p.midiOut.Seq_Status = 0x90 + std::clamp(p.midi.MidiChannel, 1, 16) - 1; }

}  // namespace

void Keys_Pic_MouseDown(EditorContext& p, const ui::MouseEvent& m) {
  if (m.button & ui::LeftButton) {
    if (p.midi.MidiEnabled != 1) return;
    showKeyboard(p, true);
    MIDI_Out_Open(p.midiOut);
    if (p.midi.MidiEnabled != 1) return;  // the open failed and was reported
    if (SeqFirstColumnSet(p.seq)) {
      // The fast path sends with the running status, which may still hold another channel when
      // the sequencer has not run yet.
      noteOnStatus(p);
      SeqSendStep(p, 0);
    } else {
      for (int note : {60, 64, 67, 72}) MIDI_SendNote(p.midiOut, note, 90);
    }
  } else if (m.button & ui::RightButton) {
    MIDI_AllNotesOff(p.midiOut);
  }
}

void Keys_Pic_MouseUp(EditorContext& p, const ui::MouseEvent& m) {
  if (m.button & ui::RightButton) showKeyboard(p, false);
}

void ED_Seq_Start_MouseDown(EditorContext& p, const ui::MouseEvent&) {
  if (p.editor) press(p.editor->ED_Seq_Start, p.editor->ED_Seq_Start_Pic);
}

void ED_Seq_Start_MouseUp(EditorContext&, const ui::MouseEvent&) {
  // The button stays down while the sequence plays; the stop button raises it.
}

void ED_Seq_Start_Click(EditorContext& p) {
  if (SequenceAvailable(p)) {
    MIDI_Out_Open(p.midiOut);
    p.seq.SeqStep = 0;
    noteOnStatus(p);
    SeqClockOn(p);
    return;
  }
  if (p.editor) raise(p.editor->ED_Seq_Start, p.editor->ED_Seq_Start_Pic);
}

void ED_Seq_Stop_MouseDown(EditorContext& p, const ui::MouseEvent&) {
  if (!p.editor) return;
  showKeyboard(p, false);
  press(p.editor->ED_Seq_Stop, p.editor->ED_Seq_Stop_Pic);
}

void ED_Seq_Stop_MouseUp(EditorContext& p, const ui::MouseEvent&) { RaisePlayButtons(p); }

void RaisePlayButtons(EditorContext& p) {
  if (p.editor) {
    // While Receive waits, the start button stays down with the record icon until it ends.
    if (!p.midi.ReceiveMode) raise(p.editor->ED_Seq_Start, p.editor->ED_Seq_Start_Pic);
    raise(p.editor->ED_Seq_Stop, p.editor->ED_Seq_Stop_Pic);
  }
  if (p.seq.SequencerOpen && p.sequencer) p.sequencer->RaiseStartButton();
}

void ED_Seq_Stop_Click(EditorContext& p) {
  if (p.midi.ReceiveMode) {
    Editor_RestoreReceiveName(p);
    CallLink(p.editorLinks.receiveToggle);
    return;
  }
  Editor_StopSequence(p);
}

void Editor_StopSequence(EditorContext& p) {
  SeqHalt(p);
  showKeyboard(p, false);
  MIDI_AllNotesOff(p.midiOut);
  MIDI_Out_Close(p.midiOut);
  p.seq.SequencerRunning = false;
}

void EnableEditorPlay(EditorContext& p) {
  if (!p.editor) return;
  // During Receive the start button shows the record icon until Receive ends.
  if (!p.midi.ReceiveMode) p.editor->ED_Seq_Start_Pic.picture = {"Start_Enabled", -1};
  p.editor->ED_Seq_Stop_Pic.picture = {"Stop_Enabled", -1};
}

void DisableEditorPlay(EditorContext& p) {
  if (!p.editor) return;
  if (!p.midi.ReceiveMode) p.editor->ED_Seq_Start_Pic.picture = {"Start_Disabled", -1};
  p.editor->ED_Seq_Stop_Pic.picture = {"Stop_Disabled", -1};
}

}  // namespace zephyra
