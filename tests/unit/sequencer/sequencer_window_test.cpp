// The Sequencer window: matrix clicks, the keyboard, range and transpose, the key table, the
// transport buttons, the clear flow, creation and closing.
#include <fstream>
#include <iterator>
#include <new>

#include "editor/editor_audition.h"
#include "seq_fixture.h"
#include "dialogs/file_seq.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;

// Drives the Sequencer window through its event handlers and compares three things with the
// expected result: the shared sequencer state, the pictures and captions of the controls, and the
// bytes on the loopback device. State is often set before the window opens, because opening reads
// it. Opening with MIDI on also sends an All Notes Off, so tests that compare exact messages clear
// the loopback afterwards. Time is virtual: a step plays when ticks() moves the clock. Closing a
// window ends its work at once, but the object goes away in host.runPosted(), and references to it
// are dead from then on.
class SequencerWindowTest : public SeqTest {
 protected:
  // Relies on the matrix keeping one draw operation per cell in cell order, so step * 13 + row
  // serves both lists. A drawing that is too short makes at() throw, which fails the test instead
  // of reading past the end.
  const ui::DrawOp& drawnCell(Sequencer& w, int index) {
    return w.Seq_Matrix.drawing.at(static_cast<std::size_t>(index));
  }
};

// The state is filled in before window() so that the opening code has to pick it up. Range 3 with
// transpose 0 gives base note 24 + 3 * 12 = 60, and tempo 120 gives 7500 / 120 = 62.5, cut to an
// interval of 62 ms.
TEST_F(SequencerWindowTest, OpeningShowsTheStateAndSilencesTheSynth) {
  seq().SeqTempo = 120;
  seq().SeqRangeIndex = 3;
  cell(2, 4) = 63;
  seq().SeqTitleName = "demo.seq";
  Sequencer& w = window();
  EXPECT_TRUE(seq().SequencerOpen);
  EXPECT_TRUE(host.headlessUi().isShown(w));
  EXPECT_EQ(w.caption, "Sequencer - DEMO.SEQ");
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff()})) << "the range handler's All Notes Off";
  EXPECT_EQ(w.Seq_Range.listIndex, 3);
  EXPECT_EQ(w.Seq_Trans.listIndex, 0);
  EXPECT_EQ(seq().SeqBaseNote, 24 + 36);
  EXPECT_EQ(w.Seq_Tempo.value, 120);
  EXPECT_EQ(w.Seq_Tempo_Label.caption, "120");
  EXPECT_EQ(clock().interval(), 62);
  // Velocity 63 is drawn with picture 3. Cells are 12 pixels wide and high, so step 2, row 4
  // starts at x = 24 and y = 48.
  EXPECT_EQ(drawnCell(w, 2 * 13 + 4).picture, (ui::PictureRef{"Seq_Pics", 3}));
  EXPECT_EQ(drawnCell(w, 2 * 13 + 4).x1, 24);
  EXPECT_EQ(drawnCell(w, 2 * 13 + 4).y1, 48);
  EXPECT_EQ(w.Seq_Directions(0).tag, "1");
  for (int i : {1, 2, 7, 8, 9}) EXPECT_EQ(w.Seq_Directions(i).tag, "0") << i;
  // Keys: the bottom C at the bottom, level with the matrix's lowest row.
  EXPECT_EQ(w.Seq_Keys(0).top, 19 + 144);
  EXPECT_EQ(w.Seq_Keys(12).top, 19);
  EXPECT_EQ(w.Seq_Keys(1).picture, (ui::PictureRef{"Seq_Keys", 1}));
  EXPECT_EQ(w.Seq_Keys(4).picture, (ui::PictureRef{"Seq_Keys", 0}));
}

TEST_F(SequencerWindowTest, MatrixClicksSetAndClearCells) {
  struct Case {
    int before, button, after, pic;
  };
  // The left button toggles between 127 and 0, the right one between 63 and 0, and a cell holding
  // the other button's value changes over instead of clearing. The value 200 behaves like 127
  // under both buttons. The middle button keeps the 63, yet the checks below still expect the
  // sequence to count as changed.
  const Case cases[] = {
      {0, ui::LeftButton, 127, 2},  {127, ui::LeftButton, 0, 0},  {63, ui::LeftButton, 127, 2},
      {0, ui::RightButton, 63, 3},  {63, ui::RightButton, 0, 0},  {127, ui::RightButton, 63, 3},
      {200, ui::LeftButton, 0, 0},  {200, ui::RightButton, 63, 3}, {63, ui::MiddleButton, 63, 3},
  };
  Sequencer& w = window();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " button " + std::to_string(c.button));
    cell(3, 5) = static_cast<std::uint8_t>(c.before);
    // Both marks are put back to their opposite before the click, so the checks prove that this
    // very click changed them and not an earlier round of the loop.
    seq().SequenceSaved = true;
    DisableEditorPlay(p());
    // The offsets 7 and 1 lie inside the 12 pixel cell: x = 43 gives step 43 / 12 = 3 and y = 61
    // gives row 61 / 12 = 5.
    w.Seq_Matrix.onMouseDown(ui::MouseEvent{c.button, 0, 3 * 12 + 7, 5 * 12 + 1});
    EXPECT_EQ(cell(3, 5), c.after);
    EXPECT_EQ(drawnCell(w, 3 * 13 + 5).picture, (ui::PictureRef{"Seq_Pics", c.pic}));
    EXPECT_FALSE(seq().SequenceSaved);
    EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Enabled", -1}));
  }
}

TEST_F(SequencerWindowTest, ClicksAddressOnlyCellsOfTheMatrix) {
  Sequencer& w = window();
  // The far corner: 94 / 12 = 7 and 154 / 12 = 12, so the index is 7 * 13 + 12 = 103, the last of
  // the 104 cells.
  w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 94, 154});
  EXPECT_EQ(seq().SeqCells[103], 127);
  w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 0, 0});
  EXPECT_EQ(seq().SeqCells[0], 127);
  const auto before = seq().SeqCells;
  // 96 and 156 are the first pixels past 8 steps and 13 rows. Checking the index alone would not
  // do: (10, 156) gives step 0, row 13, which is index 13 and belongs to step 1. Negative
  // coordinates need a check before the division, because -1 / 12 is 0 in C++.
  for (auto [x, y] : {std::pair{96, 10}, {10, 156}, {-1, 5}, {5, -1}, {400, 400}})
    w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, x, y});
  EXPECT_EQ(seq().SeqCells, before);
}

TEST_F(SequencerWindowTest, RangeAndTransposeChooseTheNotes) {
  Sequencer& w = window();
  w.SelectRange(2);
  w.SelectTranspose(0);
  midi().clear();
  // Key 0 plays the base note, 24 + 2 * 12 = 48, and key 12 the octave above it. The exact
  // comparison also shows that letting a key go sends nothing.
  mouse(w.Seq_Keys(0), ui::LeftButton);
  mouse(w.Seq_Keys(12), ui::LeftButton);
  EXPECT_EQ(sent(), (std::vector<Bytes>{noteOn(48, 127), noteOn(60, 127)}));
  EXPECT_EQ(w.Seq_Keys(12).picture, (ui::PictureRef{"Seq_Keys", 0})) << "released";

  // The top matrix row plays the top key's note.
  cell(0, 0) = 127;
  midi().clear();
  mouse(w.Seq_Start, ui::LeftButton);
  ticks(1);
  EXPECT_EQ(sent().front(), noteOn(60, 127));
  SeqStop(p());

  // A range change silences the synthesizer, a transpose change does not.
  midi().clear();
  w.SelectTranspose(7);
  EXPECT_EQ(seq().SeqBaseNote, 55);
  EXPECT_TRUE(sent().empty());
  w.SelectRange(4);
  // The transpose of 7 outlives the range change, because the base note is computed from both
  // lists: 24 + 4 * 12 + 7 = 79.
  EXPECT_EQ(seq().SeqBaseNote, 24 + 48 + 7);
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff()}));

  // The right button silences the keyboard's notes; a key shows pressed while held.
  midi().clear();
  w.Seq_Keys(1).onMouseDown(ui::MouseEvent{ui::RightButton, 0, 3, 3});
  EXPECT_EQ(w.Seq_Keys(1).picture, (ui::PictureRef{"Seq_Keys", 3}));
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff()}));
}

TEST_F(SequencerWindowTest, LetterKeysChooseTheTranspose) {
  struct Case {
    int key, shift, trans;
  };
  // Shift adds a semitone where a sharp exists, so E, B and H stay put: Shift+E is 4, like E. Alt
  // matters for C alone, where it selects the upper C at 12; Alt+D is still 2. H selects the same
  // entry as B. Ctrl does not change F.
  const Case cases[] = {
      {'C', 0, 0},           {'C', ui::ShiftKey, 1}, {'C', ui::AltKey, 12}, {'D', 0, 2},
      {'D', ui::ShiftKey, 3}, {'D', ui::AltKey, 2},  {'E', ui::ShiftKey, 4}, {'F', ui::ShiftKey, 6},
      {'F', ui::CtrlKey, 5},  {'G', ui::ShiftKey, 8}, {'A', ui::ShiftKey, 10}, {'A', 0, 9},
      {'B', 0, 11},           {'H', 0, 11},           {'H', ui::ShiftKey, 11},
  };
  Sequencer& w = window();
  w.SelectRange(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.key)) + " shift " + std::to_string(c.shift));
    w.SelectTranspose(5);
    ui::KeyEvent k;
    k.keyCode = c.key;
    k.shift = c.shift;
    w.onKeyDown(k);
    EXPECT_EQ(w.Seq_Trans.listIndex, c.trans);
    EXPECT_EQ(seq().SeqBaseNote, 24 + c.trans);
  }
  // C with Ctrl (or Shift+Alt) keeps the selection; any key recomputes the base note.
  w.SelectTranspose(4);
  // A deliberately wrong base note shows that the key handler computes it again from the lists,
  // even when the selection stays: 24 + 0 + 4 = 28.
  seq().SeqBaseNote = 99;
  ui::KeyEvent k;
  k.keyCode = 'C';
  k.shift = ui::CtrlKey;
  w.onKeyDown(k);
  EXPECT_EQ(w.Seq_Trans.listIndex, 4);
  EXPECT_EQ(seq().SeqBaseNote, 28);
}

TEST_F(SequencerWindowTest, TransportButtons) {
  Sequencer& w = window();
  cell(0, 0) = 127;
  // Down and click are sent without an up, so the picture checked next is the one the click
  // handler leaves behind. The icon moves one pixel, from 3 to 4, together with the pressed
  // button.
  w.Seq_Start.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 5, 5});
  w.Seq_Start.onClick();
  EXPECT_TRUE(clock().enabled());
  EXPECT_EQ(w.Seq_Start.picture, (ui::PictureRef{"Button_Dn3D", -1})) << "stays down while playing";
  EXPECT_EQ(w.Seq_Start_Pic.left, 4);
  // The first tick plays step 0 and the second step 1, so lamp 1 is lit and lamp 0 has gone out
  // again.
  ticks(2);
  EXPECT_EQ(w.Seq_Clock(1).picture, (ui::PictureRef{"Seq_Pics", 1}));
  EXPECT_EQ(w.Seq_Clock(0).picture, (ui::PictureRef{"Seq_Pics", 0}));

  mouse(w.Seq_Stop, ui::LeftButton);
  EXPECT_FALSE(clock().enabled());
  EXPECT_EQ(w.Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(w.Seq_Start_Pic.left, 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.Seq_Clock(i).picture, (ui::PictureRef{"Seq_Pics", 0})) << i;

  // Tempo scroll bar.
  w.Seq_Tempo.value = 120;
  // Setting value fires no event here, so the handler is called by hand. The interval is 7500 /
  // tempo: 62 ms at 120 and 7500 ms at 1. It changes although the clock is stopped.
  w.Seq_Tempo.onChange();
  EXPECT_EQ(clock().interval(), 62);
  EXPECT_EQ(w.Seq_Tempo_Label.caption, "120");
  w.Seq_Tempo.value = 1;
  w.Seq_Tempo.onChange();
  EXPECT_EQ(clock().interval(), 7500);

  // Direction lamps: exactly one lit.
  w.Seq_Directions(8).onClick();
  for (int i : seqdir::All) {
    EXPECT_EQ(w.Seq_Directions(i).tag, i == 8 ? "1" : "0") << i;
    EXPECT_EQ(w.Seq_Directions(i).picture, (ui::PictureRef{"LED", i == 8 ? 1 : 0})) << i;
  }
  w.Seq_Directions(1).onClick();
  EXPECT_EQ(seq().SeqDirection, 1);
}

TEST_F(SequencerWindowTest, WithMidiOffStartStaysStopped) {
  // MIDI goes off before the window is created, because the start and stop pictures are checked
  // straight after opening. The loopback is not cleared later, so the final check for no events
  // also covers the All Notes Off that opening sends when MIDI is on.
  p().midi.MidiEnabled = 0;
  Sequencer& w = window();
  EXPECT_EQ(w.Seq_Start_Pic.picture, (ui::PictureRef{"Start_Disabled", -1}));
  EXPECT_EQ(w.Seq_Stop_Pic.picture, (ui::PictureRef{"Stop_Disabled", -1}));
  cell(0, 0) = 127;
  w.Seq_Start.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 5, 5});
  w.Seq_Start.onClick();
  EXPECT_FALSE(clock().enabled());
  EXPECT_EQ(w.Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(w.Seq_Start_Pic.left, 3);
  mouse(w.Seq_Keys(3), ui::LeftButton);
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(SequencerWindowTest, ClearFlow) {
  Sequencer& w = window();
  // Pixel (30, 30) is step 2, row 2, cell 28. A real click is used instead of writing the cell
  // because it also marks the sequence as unsaved, and the save question depends on that.
  w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 30, 30});
  ASSERT_FALSE(seq().SequenceSaved);
  const auto pattern = seq().SeqCells;
  mouse(w.Seq_Start, ui::LeftButton);
  ASSERT_TRUE(clock().enabled());

  // Cancel: the matrix stays, the clock is stopped.
  host.expectBox(MsgAnswer::Cancel, "Save actual SEQUENCE first?");
  mouse(w.Seq_Clr, ui::LeftButton);
  EXPECT_EQ(seq().SeqCells, pattern);
  EXPECT_FALSE(clock().enabled());
  EXPECT_EQ(host.boxes.back().buttons, platform::MsgButtons::YesNoCancel);
  EXPECT_EQ(w.Seq_Clr.picture, (ui::PictureRef{"Seq_Keys", 0}));

  // Yes with the Save As dialog cancelled: "Sequence not saved.", the matrix stays.
  p().dialogs.seqDialog = [](const std::string&, const std::string&) { return std::string(); };
  host.expectBox(MsgAnswer::Yes, "Save actual SEQUENCE first?");
  host.expectBox(MsgAnswer::OK, "Sequence not saved.");
  mouse(w.Seq_Clr, ui::LeftButton);
  EXPECT_EQ(seq().SeqCells, pattern);

  // No: cleared.
  host.expectBox(MsgAnswer::No, "Save actual SEQUENCE first?");
  mouse(w.Seq_Clr, ui::LeftButton);
  // The value-initialised array is all zeros, so this compares the 104 cells with an empty matrix.
  // With nothing left to play or save, the Editor's start picture and the menu's Save entry are
  // expected to be disabled too.
  EXPECT_EQ(seq().SeqCells, decltype(pattern){});
  EXPECT_EQ(drawnCell(w, 2 * 13 + 2).picture, (ui::PictureRef{"Seq_Pics", 0}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Disabled", -1}));
  EXPECT_FALSE(mw().Menu_File_Seq_Save.enabled);
  EXPECT_EQ(host.pendingAnswers(), 0u);

  // A saved sequence clears without a question.
  w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 30, 30});
  seq().SequenceSaved = true;
  mouse(w.Seq_Clr, ui::LeftButton);
  EXPECT_EQ(seq().SeqCells, decltype(pattern){});
}

TEST_F(SequencerWindowTest, ClosingStopsTheClockAndKeepsTheRange) {
  Sequencer& w = window();
  w.SelectRange(4);
  cell(0, 0) = 127;
  mouse(w.Seq_Start, ui::LeftButton);
  ticks(1);
  // With this menu entry checked, closing stores the position in twips, 15 to a pixel: 100 becomes
  // 1500 and 50 becomes 750. Opening again turns them back into 100 and 50.
  mw().Menu_Windows_SavePos.checked = true;
  w.left = 100;
  w.top = 50;
  w.Seq_Directions(seqdir::Backward).onClick();
  midi().clear();
  ASSERT_TRUE(p().ui().close(w));
  EXPECT_FALSE(clock().enabled());
  EXPECT_FALSE(seq().SequencerOpen);
  EXPECT_EQ(seq().SeqRangeIndex, 4);
  EXPECT_EQ(p().seq.SequencerLeft, 1500);
  EXPECT_EQ(p().seq.SequencerTop, 750);
  EXPECT_EQ(sent().back(), allNotesOff());
  // The window object is released by posted work, not inside close(), so the null check is valid
  // only after this call.
  host.runPosted();
  EXPECT_EQ(p().sequencer, nullptr);

  // The direction went with the window: the Editor's start walks forward.
  markSteps();
  seq().SequenceSaved = false;
  midi().clear();
  ED_Seq_Start_Click(p());
  ticks(3);
  EXPECT_EQ(playedSteps(), (std::vector<int>{0, 1, 2}));
  ED_Seq_Stop_Click(p());

  // Opening again starts forward, at the remembered place, with the kept range.
  SelectSeqDirection(p(), seqdir::R2);
  Sequencer& again = window();
  EXPECT_EQ(again.Seq_Range.listIndex, 4);
  EXPECT_EQ(seq().SeqDirectionMode, seqdir::Forward);
  EXPECT_EQ(again.left, 100);
  EXPECT_EQ(again.top, 50);
}

// Receive leaves the Sequencer window usable. Its stop button and its close stop the sequence
// only: a Receive that waits for a tone goes on waiting and takes the tone when it comes.
TEST_F(SequencerWindowTest, StoppingOrClosingTheWindowLeavesAWaitingReceiveAlone) {
  std::ifstream in(fixture("tones/bright.syx"), std::ios::binary);
  const Bytes dump{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(dump.size(), 67u);
  StoreToneName(p(), "STRINGS");
  ShowTone(p());
  p().tone.ToneSaved = true;

  Sequencer& w = window();
  cell(0, 0) = 127;
  mouse(w.Seq_Start, ui::LeftButton);
  mw().Menu_Tone_Receive.onClick();
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  // The same checks run after stop, after a cancelled Open dialog and after close. They cover the
  // Receive state as well as the locked menu and start button, because a stop could easily unlock
  // those while the tone is still awaited.
  auto stillWaiting = [&] {
    EXPECT_EQ(p().midi.ReceiveMode, 1);
    EXPECT_TRUE(midi().inputOpen());
    EXPECT_EQ(p().tone.ToneName, "Waiting...");
    EXPECT_EQ(ed().Tone_Name.text, "Waiting...");
    EXPECT_EQ(p().midi.AutoSend, 0);
    EXPECT_FALSE(mw().Menu_Tone.enabled);
    EXPECT_FALSE(ed().ED_Seq_Start.enabled);
    EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Dn3D", -1}));
    EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Record", -1}));
  };

  ticks(2);
  midi().clear();
  mouse(w.Seq_Stop, ui::LeftButton);
  EXPECT_FALSE(clock().enabled());
  EXPECT_FALSE(seq().SequencerRunning);
  EXPECT_EQ(sent().front(), allNotesOff()) << "the sequence stops as always";
  stillWaiting();

  // The window's Open dialog, cancelled, gives the menus back only once Receive has ended.
  w.Seq_Open.onClick();
  ASSERT_TRUE(p().fileSeq && p().fileSeq->visible);
  p().fileSeq->FD_Seq_Cancel.onClick();
  host.runPosted();
  stillWaiting();

  mouse(w.Seq_Start, ui::LeftButton);
  ticks(1);
  ASSERT_TRUE(p().ui().close(w));
  EXPECT_FALSE(clock().enabled());
  stillWaiting();

  // The dump arrives after the window was closed. The tone is taken over when posted work runs,
  // and AutoSend, which was 0 during the wait, is back at 1.
  midi().deliverSysEx(dump);
  host.runPosted();
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_TRUE(ed().ED_Seq_Start.enabled);
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
}

TEST_F(SequencerWindowTest, MenuEntryShowsOneWindowAndReportsLackOfMemory) {
  mw().Menu_MIDI_Seq.onClick();
  Sequencer* first = p().sequencer.get();
  ASSERT_NE(first, nullptr);
  mw().Menu_MIDI_Seq.onClick();
  EXPECT_EQ(p().sequencer.get(), first);
  // The first window must be gone before the failing creation is tried. While it exists the menu
  // entry shows it again and creates nothing, so the probe would not be reached.
  p().ui().close(*first);
  host.runPosted();

  seq().windowCreationProbe = [] { throw std::bad_alloc(); };
  host.expectBox(MsgAnswer::OK, "Not enough memory to display the Sequencer Window.");
  mw().Menu_MIDI_Seq.onClick();
  EXPECT_EQ(p().sequencer, nullptr);
  EXPECT_FALSE(seq().SequencerOpen);
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

}  // namespace
}  // namespace zephyra::test
