// The step clock: what each tick sends, the step orders of the direction modes, start, stop,
// tempo and clearing.
#include <algorithm>
#include <set>

#include "editor/editor_audition.h"
#include "seq_fixture.h"

namespace zephyra::test {
namespace {

class SeqEngineTest : public SeqTest {};

TEST_F(SeqEngineTest, EmptyMatrixSendsThirteenSilentNotesPerTickAndNothingElse) {
  ASSERT_TRUE(SeqStart(p()));
  EXPECT_TRUE(sent().empty()) << "the first tick comes one interval after the start";
  ticks(3);
  const auto msgs = sent();
  ASSERT_EQ(msgs.size(), 3u * 13u);
  for (std::size_t i = 0; i < msgs.size(); ++i)
    EXPECT_EQ(msgs[i], noteOn(60 - static_cast<int>(i % 13), 0)) << "message " << i;
}

// Each step carries the moment it is meant for, counted from the start in whole intervals: a
// tick that runs late (here the window thread held up for 20 ms inside the tick) does not move
// its step nor the later ones.
TEST_F(SeqEngineTest, StepsCarryTheirDueTimeCountedFromTheStart) {
  using Op = platform::LoopbackMidi::Op;
  SetSeqTempo(p(), 120);  // 62 ms
  const std::int64_t start = host.nowMs() * 1000;
  ASSERT_TRUE(SeqStart(p()));
  bool held = false;
  host.script([&] {
    if (held) return;
    held = true;
    host.advance(20);
  });
  ticks(4);
  std::vector<std::int64_t> due;
  for (const auto& e : midi().events)
    if (e.op == Op::OutShort && (due.empty() || due.back() != e.dueUs)) due.push_back(e.dueUs);
  EXPECT_EQ(due, (std::vector<std::int64_t>{start + 62'000, start + 124'000, start + 186'000, start + 248'000}));
  SeqStop(p());
  EXPECT_EQ(midi().events.back().dueUs, 0) << "the stop's All Notes Off goes at once";
}

TEST_F(SeqEngineTest, ABrokenOutputIsReportedOnceNotForEveryNoteOfTheStep) {
  ASSERT_TRUE(SeqStart(p()));
  midi().scriptResult(platform::LoopbackMidi::Op::OutShort, {6});  // no driver
  host.expectBox(platform::MsgAnswer::OK);
  ticks(1);
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text.rfind("Seq_SendNote*: (6) ", 0), 0u) << host.boxes[0].text;
  EXPECT_EQ(p().midi.MidiEnabled, 0);
  ticks(2);  // the clock goes on, silently
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(SeqEngineTest, TopRowCellSoundsHighestNoteFirst) {
  cell(0, 0) = 127;
  seq().SeqBaseNote = 48;
  ASSERT_TRUE(SeqStart(p()));
  ticks(1);
  std::vector<Bytes> expected{noteOn(60, 127)};
  for (int n = 59; n >= 48; --n) expected.push_back(noteOn(n, 0));
  EXPECT_EQ(sent(), expected);
}

TEST_F(SeqEngineTest, StepOrdersOfTheDirections) {
  struct Case {
    int mode;
    int ticks;
    std::vector<int> order;
  };
  const Case cases[] = {
      {seqdir::Forward, 10, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
      {seqdir::Backward, 9, {7, 6, 5, 4, 3, 2, 1, 0, 7}},
      {seqdir::PingPong, 16, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("direction " + std::to_string(c.mode));
    SelectSeqDirection(p(), c.mode);
    markSteps();
    ASSERT_TRUE(SeqStart(p()));
    midi().clear();
    ticks(c.ticks);
    EXPECT_EQ(playedSteps(), c.order);
    SeqStop(p());
  }
}

TEST_F(SeqEngineTest, ARunStoppedWhileGoingBackwardStartsAgainAtSeven) {
  markSteps();
  SelectSeqDirection(p(), seqdir::PingPong);
  ASSERT_TRUE(SeqStart(p()));
  ticks(10);  // 0..7, 6, 5: going backward now
  SeqStop(p());
  midi().clear();
  ASSERT_TRUE(SeqStart(p()));
  ticks(3);
  EXPECT_EQ(playedSteps(), (std::vector<int>{7, 6, 5}));
}

TEST_F(SeqEngineTest, SwitchingDirectionAtTheEndsWrapsToTheRightStep) {
  markSteps();
  ASSERT_TRUE(SeqStart(p()));
  ticks(8);  // forward 0..7: the step stands at 8
  SelectSeqDirection(p(), seqdir::Backward);
  midi().clear();
  ticks(9);  // 7..0: the step stands at -1
  EXPECT_EQ(playedSteps(), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 7}));
  ticks(7);  // 6..0
  SelectSeqDirection(p(), seqdir::Forward);
  midi().clear();
  ticks(2);
  EXPECT_EQ(playedSteps(), (std::vector<int>{0, 1}));
}

TEST_F(SeqEngineTest, RandomModesDrawTheirSteps) {
  host.setRandomSeed(7);
  markSteps();
  SelectSeqDirection(p(), seqdir::R3);
  ASSERT_TRUE(SeqStart(p()));
  ticks(2000);
  const auto r3 = playedSteps();
  ASSERT_EQ(r3.size(), 2000u);
  EXPECT_EQ(r3.front(), 0) << "the first tick after a start plays step 0";
  const std::set<int> drawn(r3.begin() + 1, r3.end());
  EXPECT_EQ(drawn, (std::set<int>{0, 1, 2, 3, 4, 5, 6})) << "R3 draws 0..6, never 7";
  SeqStop(p());

  // R1 and R2 move one step at a time in a random direction. R2 draws only at the ends, so it
  // never stands still; R1 may play an end twice when its draw turns round just past it.
  const std::pair<int, std::set<int>> modes[] = {{seqdir::R1, {0, 1, 7}}, {seqdir::R2, {1, 7}}};
  for (const auto& [mode, allowed] : modes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    SelectSeqDirection(p(), mode);
    ASSERT_TRUE(SeqStart(p()));
    midi().clear();
    ticks(500);
    const auto steps = playedSteps();
    ASSERT_EQ(steps.size(), 500u);
    std::set<int> moves;
    for (std::size_t i = 1; i < steps.size(); ++i) moves.insert((steps[i] - steps[i - 1] + 8) % 8);
    EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), moves.begin(), moves.end()));
    EXPECT_TRUE(moves.count(1) && moves.count(7)) << "both directions are drawn";
    SeqStop(p());
  }
}

TEST_F(SeqEngineTest, WithMidiOffTheLampsMoveButNothingIsSentAndStartRefuses) {
  Sequencer& w = window();
  cell(0, 3) = 127;
  p().midi.MidiEnabled = 0;
  midi().clear();
  EXPECT_FALSE(SeqStart(p()));
  EXPECT_FALSE(clock().enabled());

  // The Editor's start button runs the clock whatever MIDI's state.
  seq().SequenceSaved = false;
  ED_Seq_Start_Click(p());
  ASSERT_TRUE(clock().enabled());
  ticks(2);
  EXPECT_EQ(w.Seq_Clock(0).picture, (ui::PictureRef{"Seq_Pics", 0}));
  EXPECT_EQ(w.Seq_Clock(1).picture, (ui::PictureRef{"Seq_Pics", 1}));
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(SeqEngineTest, TempoGivesTheClockInterval) {
  const std::pair<int, int> cases[] = {{120, 62}, {30, 250}, {1, 7500}, {60, 125}, {100, 75}, {7, 1071}};
  for (auto [tempo, ms] : cases) {
    EXPECT_EQ(SeqIntervalMs(tempo), ms) << "tempo " << tempo;
    SetSeqTempo(p(), tempo);
    EXPECT_EQ(clock().interval(), ms) << "tempo " << tempo;
  }
  EXPECT_EQ(SeqIntervalMs(0), 0);

  SetSeqTempo(p(), 120);
  ASSERT_TRUE(SeqStart(p()));
  host.advance(61);
  EXPECT_TRUE(sent().empty());
  host.advance(1);
  EXPECT_EQ(sent().size(), 13u);
}

TEST_F(SeqEngineTest, ClearWhileRunningKeepsTheClockAndSilencesTheSteps) {
  for (int s = 0; s < 8; ++s) cell(s, 5) = 127;
  ASSERT_TRUE(SeqStart(p()));
  ticks(2);
  ClearSequence(p());
  midi().clear();
  EXPECT_TRUE(clock().enabled());
  ticks(3);
  const auto msgs = sent();
  ASSERT_EQ(msgs.size(), 39u);
  EXPECT_TRUE(std::all_of(msgs.begin(), msgs.end(), [](const Bytes& m) { return m[2] == 0; }));
  EXPECT_EQ(seq().SeqTempo, 30);
  EXPECT_EQ(clock().interval(), 250) << "the clock follows the cleared tempo";
}

TEST_F(SeqEngineTest, StopSendsAllNotesOffAndClosesTheOutput) {
  cell(0, 0) = 127;
  ASSERT_TRUE(SeqStart(p()));
  ticks(1);
  midi().clear();
  SeqStop(p());
  EXPECT_FALSE(clock().enabled());
  EXPECT_FALSE(seq().SequencerRunning);
  const auto msgs = sent();
  ASSERT_FALSE(msgs.empty());
  EXPECT_TRUE(std::all_of(msgs.begin(), msgs.end(), [](const Bytes& m) { return m == allNotesOff(); }));
  EXPECT_EQ(midi().count(platform::LoopbackMidi::Op::OutClose), 1u);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  midi().clear();
  ticks(4);
  EXPECT_TRUE(sent().empty());
}

// A stop clicked while a tick lets window events run ends that tick: no note after the stop's
// All Notes Off (it would hang), none to the output the stop has just closed (that would be
// reported and switch MIDI off).
TEST_F(SeqEngineTest, AStopDuringATickEndsTheTick) {
  for (int pass : {0, 1}) {  // the first and the second event pass of the tick
    SCOPED_TRACE("event pass " + std::to_string(pass));
    SelectSeqDirection(p(), seqdir::PingPong);
    cell(0, 0) = 127;
    ASSERT_TRUE(SeqStart(p()));
    midi().clear();
    if (pass == 1) host.script([] {});
    host.script([this] { ED_Seq_Stop_Click(p()); });
    ticks(1);
    const auto msgs = sent();
    const auto off = std::find(msgs.begin(), msgs.end(), allNotesOff());
    ASSERT_NE(off, msgs.end());
    EXPECT_TRUE(std::none_of(off, msgs.end(), [](const Bytes& m) { return (m[0] & 0xF0) == 0x90; }));
    EXPECT_EQ(p().midi.MidiEnabled, 1);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(seq().SeqDirection, 0) << "the stopped tick does not reverse the direction";
    EXPECT_EQ(seq().SeqStep, 0);
  }
}

}  // namespace
}  // namespace zephyra::test
