#include "sequencer/sequencer_api.h"

#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

void ClearSequence(Program& p) {
  SeqState& s = p.seq;
  s.SeqStep = 0;
  s.SeqCells.fill(0);
  Sequencer* w = s.SequencerOpen ? p.sequencer.get() : nullptr;
  if (w) w->Seq_Redraw();
  if (p.main) p.main->Menu_File_Seq_Save.enabled = false;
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
  DisableEditorPlay(p);
}

void Menu_MIDI_Seq_Click(Program& p) { ShowSequencer(p); }

void WireSequencerMenus(Program& p) {
  if (!p.main) return;
  MainWindow& m = *p.main;
  if (m.Seq_Tmr) m.Seq_Tmr->onTick = [&p] { SeqTick(p); };
  m.Menu_File_Seq_New.onClick = [&p] { Menu_File_Seq_New_Click(p); };
  m.Menu_File_Seq_Open.onClick = [&p] { Menu_File_Seq_Open_Click(p); };
  m.Menu_File_Seq_Save.onClick = [&p] { Menu_File_Seq_Save_Click(p); };
  m.Menu_File_Seq_SaveAs.onClick = [&p] { Menu_File_Seq_SaveAs_Click(p); };
  for (int i = 0; i < 4; ++i)
    m.Menu_File_Seq_Recent[static_cast<std::size_t>(i)].onClick = [&p, i] { Menu_File_Seq_Recent_Click(p, i); };
  m.Menu_MIDI_Seq.onClick = [&p] { Menu_MIDI_Seq_Click(p); };
  if (!m.Menu_MIDI_Seq_Load.onClick) {
    ui::MenuItem* item = &m.Menu_MIDI_Seq_Load;
    item->onClick = [item] { item->checked = !item->checked; };
  }
}

}  // namespace zephyra
