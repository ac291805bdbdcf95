// The Editor's small keyboard and its sequence start and stop buttons.
#include "editor/editor_audition.h"
#include "sequencer/seq_fixture.h"

namespace zephyra::test {
namespace {

class AuditionTest : public SeqTest {
 protected:
  void click(ui::Control& c, int button) { mouse(c, button, 5, 5); }
};

TEST_F(AuditionTest, KeyboardPlaysTheChordOrTheFirstColumn) {
  click(ed().Keys_Pic, ui::LeftButton);
  EXPECT_EQ(sent(), (std::vector<Bytes>{noteOn(60, 90), noteOn(64, 90), noteOn(67, 90), noteOn(72, 90)}));
  EXPECT_EQ(ed().Keys_Pic.picture, (ui::PictureRef{"Buttons", 10})) << "held notes show a pressed key";

  midi().clear();
  click(ed().Keys_Pic, ui::RightButton);
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff()}));
  EXPECT_EQ(ed().Keys_Pic.picture, (ui::PictureRef{"Buttons", 9}));

  // Step 0 holding a note: it plays as a tick would, on the configured channel even before the
  // sequencer ever ran.
  p().midi.MidiChannel = 5;
  seq().SeqBaseNote = 48;
  cell(0, 2) = 63;
  cell(1, 0) = 127;  // other steps play no part
  midi().clear();
  click(ed().Keys_Pic, ui::LeftButton);
  std::vector<Bytes> expected;
  for (int r = 0; r < 13; ++r) expected.push_back(noteOn(60 - r, r == 2 ? 63 : 0, 5));
  EXPECT_EQ(sent(), expected);
}

TEST_F(AuditionTest, KeyboardDoesNothingWithMidiOff) {
  p().midi.MidiEnabled = 0;
  click(ed().Keys_Pic, ui::LeftButton);
  EXPECT_TRUE(midi().events.empty());
  EXPECT_EQ(ed().Keys_Pic.picture, (ui::PictureRef{"Buttons", 9}));
}

TEST_F(AuditionTest, StartPlaysOnlyASequenceThatIsThere) {
  // A new, untouched sequence: the button pops back up, nothing runs.
  click(ed().ED_Seq_Start, ui::LeftButton);
  EXPECT_FALSE(clock().enabled());
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.left, 3);
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Disabled", -1}));

  // One matrix edit: it plays, the button stays down.
  Sequencer& w = window();
  w.Seq_Matrix.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 1, 1});
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Enabled", -1}));
  EXPECT_EQ(ed().ED_Seq_Stop_Pic.picture, (ui::PictureRef{"Stop_Enabled", -1}));
  midi().clear();
  click(ed().ED_Seq_Start, ui::LeftButton);
  EXPECT_TRUE(clock().enabled());
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Dn3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.left, 4);
  ticks(1);
  ASSERT_EQ(sent().size(), 13u);
  EXPECT_EQ(sent().front(), noteOn(seq().SeqBaseNote + 12, 127));

  // Stop: clock off, notes off, output closed, both buttons and the window's start raised.
  w.Seq_Start.picture = {"Button_Dn3D", -1};
  midi().clear();
  click(ed().ED_Seq_Stop, ui::LeftButton);
  EXPECT_FALSE(clock().enabled());
  EXPECT_FALSE(seq().SequencerRunning);
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff(), allNotesOff()}));
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Stop.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(w.Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.Seq_Clock(i).picture, (ui::PictureRef{"Seq_Pics", 0})) << i;
  midi().clear();
  ticks(3);
  EXPECT_TRUE(sent().empty());
}

TEST_F(AuditionTest, StartPlaysALoadedSequenceWithoutTheWindow) {
  seq().SequenceLoaded = true;
  cell(3, 12) = 127;
  click(ed().ED_Seq_Start, ui::LeftButton);
  ASSERT_TRUE(clock().enabled());
  ticks(4);
  const auto msgs = sent();
  ASSERT_EQ(msgs.size(), 52u);
  EXPECT_EQ(msgs[3 * 13 + 12], noteOn(seq().SeqBaseNote, 127));
  EXPECT_EQ(p().sequencer, nullptr) << "the clock runs without creating the window";
}

}  // namespace
}  // namespace zephyra::test
