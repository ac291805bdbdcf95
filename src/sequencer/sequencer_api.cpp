#include "sequencer/sequencer_api.h"

#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_context.h"
#include "sequencer/sequencer_window.h"

namespace zephyra {

void ClearSequence(SequencerContext& p) {
  SeqState& s = p.seq;
  s.SeqStep = 0;
  s.SeqCells.fill(0);
  Sequencer* w = s.SequencerOpen ? p.sequencer.get() : nullptr;
  if (w) w->Seq_Redraw();
  CallLink(p.seqLinks.onSaveAvailable, false);
  s.SequenceSaved = true;
  s.SeqTitleName.clear();
  s.SeqRangeIndex = 2;
  // The tempo goes back to 30 with the clock and the window's tempo bar: a tempo that only the
  // state knew would be saved with the next pattern although the user never heard it.
  SetSeqTempo(p, 30);
  if (w) {
    w->Seq_Tempo.value = 30;
    w->Seq_Tempo_Label.caption = "30";
  }
  s.SequenceLoaded = false;
  s.SequencerRunning = false;
  CallLink(p.seqLinks.onPlayable, false);
}

void Menu_MIDI_Seq_Click(SequencerContext& p) { ShowSequencer(p); }

}  // namespace zephyra
