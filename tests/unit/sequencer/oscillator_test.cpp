// The oscillator: its destinations, the ten curves as sent levels, amplitude, offset and
// invert, the tick on the virtual clock, drawing with the mouse, and what goes out for each
// destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "editor/editor.h"
#include "sequencer/oscillator.h"
#include "sequencer/seq_engine.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

using Op = platform::LoopbackMidi::Op;

class OscTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    if (p().main->Menu_MIDI_Osc.onClick) p().main->Menu_MIDI_Osc.onClick();
    else Menu_MIDI_Osc_Click(p());
    midi().clear();
  }
  Oscillator& osc() { return *p().oscillator; }

  // Start, then n - 1 further ticks of the timer.
  void run(int n) {
    osc().Osc_Start.onClick();
    if (n > 1) host.advance(static_cast<std::int64_t>(osc().Osc_Time.value) * (n - 1));
  }
  // The value byte of every tone (or patch) parameter message sent.
  std::vector<int> levels() {
    std::vector<int> v;
    for (const Bytes& m : midi().messages())
      if (m.size() == 10) v.push_back(m[8]);
    return v;
  }
  // The sent level of each slot of one cycle (drives 18 ticks).
  std::vector<int> cycle() {
    midi().clear();
    run(OscSlots);
    osc().Osc_Stop.onClick();
    return levels();
  }
  static Bytes toneParam(int index, int value) {
    return {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>(value), 0xF7};
  }
  void setScroll(ui::Control& s, int value) {
    s.value = value;
    s.onChange();
  }
  void draw(int x, int y) { osc().Picture1.onMouseMove(ui::MouseEvent{ui::LeftButton, 0, x, y}); }
};

TEST_F(OscTest, TheWindowAndItsDestinations) {
  Oscillator& w = osc();
  EXPECT_EQ(w.caption, "Oscillator");
  EXPECT_EQ((std::array{w.width, w.height}), (std::array{394, 192}));
  EXPECT_EQ((std::array{w.Picture1.left, w.Picture1.top, w.Picture1.width, w.Picture1.height}),
            (std::array{96, 3, 132, 132}));
  EXPECT_EQ((std::array{w.Osc_Wave(7).left, w.Osc_Wave(7).top, w.Osc_Wave(8).left, w.Osc_Wave(8).top}),
            (std::array{311, 122, 234, 138}));
  EXPECT_EQ((std::array{w.VScrollDelta.value, w.VScrollA.value, w.Osc_Time.value}), (std::array{0, 64, 500}));
  EXPECT_EQ((std::array{w.Label3.caption, w.Label4.caption, w.Label1.caption}),
            (std::array<std::string, 3>{"0", "64", "500"}));
  EXPECT_FALSE(w.Timer_Osc->enabled());
  EXPECT_EQ(w.Timer_Osc->interval(), 500);
  EXPECT_EQ(w.Osc_Wave(0).picture, (ui::PictureRef{"LED", 3}));
  EXPECT_EQ(w.Osc_Invert.tag, "0");

  const std::vector<std::pair<std::string, int>> expected{
      {"DCO1 LFO Mod Depth", 14}, {"DCO1 ENV Mod Depth", 15}, {"DCO2 Fine Tune", 20},     {"DCO2 LFO Mod Depth", 21},
      {"DCO2 ENV Mod Depth", 22}, {"ENV1 Attack Time", 47},   {"ENV1 Decay Time", 48},    {"ENV1 Sustain Level", 49},
      {"ENV1 Release Time", 50},  {"ENV2 Attack Time", 52},   {"ENV2 Decay Time", 53},    {"ENV2 Sustain Level", 54},
      {"ENV2 Release Time", 55},  {"LFO Rate", 46},           {"Mixer DCO1", 28},         {"Mixer DCO2", 29},
      {"Mixer ENV Mod Depth", 30}, {"VCF Cutoff", 34},        {"VCF Resonance", 35},      {"VCF LFO Mod Depth", 36},
      {"VCF ENV Mod Depth", 37},  {"VCF Key Follow", 38},     {"VCA Level", 41},          {"Mixer DCO1 <-> DCO2", 99},
      {"Portamento Time", 98},    {"Bend LFO Depth", 97},     {"MIDI notes", 96}};
  ASSERT_EQ(w.Combo1.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w.Combo1.items[i], expected[i].first);
    w.SelectDestination(static_cast<int>(i));
    EXPECT_EQ(w.OscTarget, expected[i].second) << expected[i].first;
  }
  for (ui::Control* c : w.controls())
    if (!c->picture.empty()) {
      EXPECT_TRUE(p().ui().pictures.contains(c->picture)) << c->name;
    }
}

TEST_F(OscTest, TheFirstTickWithTheDefaultsSendsLevel32ToDco1LfoDepth) {
  osc().Osc_Start.onClick();
  EXPECT_EQ(midi().messages(), std::vector<Bytes>{toneParam(14, 0x20)});
  EXPECT_EQ(osc().Label2.caption, "32");
  EXPECT_TRUE(osc().Timer_Osc->enabled());
}

TEST_F(OscTest, EighteenTicksMakeACycleWithTheCursorSteppingBySevenPixels) {
  Oscillator& w = osc();
  std::vector<int> cursor;
  w.Osc_Start.onClick();
  cursor.push_back(w.TimeLine.left);
  for (int i = 0; i < OscSlots; ++i) {
    host.advance(500);
    cursor.push_back(w.TimeLine.left);
    EXPECT_EQ(w.TimeLine.x2, w.TimeLine.left);
  }
  std::vector<int> expected;
  for (int s = 0; s < OscSlots; ++s) expected.push_back(7 * s);
  expected.push_back(0);
  EXPECT_EQ(cursor, expected);
  EXPECT_EQ(w.OscSlot, 1);
  EXPECT_EQ(midi().messages().size(), 19u);
  // Stop: no more ticks, the cursor and the slot back at 0, nothing sent.
  w.Osc_Stop.onClick();
  midi().clear();
  host.advance(5000);
  EXPECT_TRUE(midi().messages().empty());
  EXPECT_EQ((std::array{w.TimeLine.left, w.OscSlot}), (std::array{0, 0}));
}

TEST_F(OscTest, TheTenCurvesAsSentLevels) {
  struct Row {
    int curve;
    std::vector<int> levels;
  };
  const Row rows[] = {
      {0, {32, 39, 46, 53, 60, 67, 74, 81, 88, 32, 39, 46, 53, 60, 67, 74, 81, 88}},  // Sawtooth 1
      {1, {32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100}},  // Sawtooth 2
      {2, {32, 32, 32, 32, 32, 32, 32, 32, 32, 96, 96, 96, 96, 96, 96, 96, 96, 96}},  // Square
      {3, {32, 39, 46, 53, 60, 67, 74, 81, 88, 95, 88, 81, 74, 67, 60, 53, 46, 39}},  // Triangle
      {6, {96, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},  // Pulse
      {7, {96, 32, 96, 32, 96, 32, 96, 32, 96, 32, 96, 32, 96, 32, 96, 32, 96, 32}},  // Pulses
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(OscCurveNames[static_cast<std::size_t>(r.curve)]);
    osc().Osc_Wave(r.curve).onClick();
    EXPECT_EQ(osc().Osc_Wave(r.curve).picture, (ui::PictureRef{"LED", 3}));
    EXPECT_EQ(cycle(), r.levels);
  }
  // The sines, rounded to the nearest level.
  osc().Osc_Wave(4).onClick();
  const auto sine = cycle();
  EXPECT_EQ((std::vector<int>(sine.begin(), sine.begin() + 4)), (std::vector<int>{97, 95, 89, 81}));
  osc().Osc_Wave(5).onClick();
  const auto rectified = cycle();
  EXPECT_EQ(rectified[0], 97);
  for (int l : rectified) EXPECT_GE(l, 65);  // |cos| keeps every level in the upper half
}

TEST_F(OscTest, RandomStartsEachSlotWhereThePreviousOneEnded) {
  host.setRandomSeed(7);
  Oscillator& w = osc();
  const int level = w.OscLevel;
  w.Osc_Wave(9).onClick();
  EXPECT_EQ(w.OscBase[0][0], level);
  for (int i = 1; i < OscSlots; ++i) EXPECT_EQ(w.OscBase[static_cast<std::size_t>(i)][0], w.OscBase[static_cast<std::size_t>(i - 1)][1]);
  for (const auto& s : w.OscBase) EXPECT_TRUE(s[1] >= 0 && s[1] <= 127);
  EXPECT_EQ(w.OscLevel, w.OscBase[17][1]);
}

TEST_F(OscTest, AmplitudeAndOffsetShapeTheCurve) {
  Oscillator& w = osc();
  // Amplitude 0: every slot at 63 - D, sent as 64 + D; drawing is refused.
  setScroll(w.VScrollDelta, 10);
  setScroll(w.VScrollA, 0);
  EXPECT_EQ(w.HLine.top, 53);
  draw(20, 5);
  EXPECT_EQ(cycle(), std::vector<int>(OscSlots, 74));
  // Offset 64 with amplitude 127: the upper part of the curve clamps at the top.
  setScroll(w.VScrollDelta, 64);
  setScroll(w.VScrollA, 127);
  const auto clamped = cycle();
  EXPECT_EQ((std::vector<int>(clamped.begin(), clamped.begin() + 9)),
            (std::vector<int>{65, 79, 93, 107, 121, 127, 127, 127, 127}));
  // A negative offset clamps at the bottom.
  setScroll(w.VScrollDelta, -64);
  const auto low = cycle();
  EXPECT_EQ((std::vector<int>(low.begin(), low.begin() + 3)), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(low[8], 48);
  // Changes apply from the next tick of a running cycle.
  setScroll(w.VScrollDelta, 0);
  setScroll(w.VScrollA, 64);
  midi().clear();
  run(2);
  setScroll(w.VScrollDelta, 5);
  host.advance(500);
  EXPECT_EQ(levels(), (std::vector<int>{32, 39, 51}));
}

TEST_F(OscTest, InvertStaysOnForTheNextCurve) {
  Oscillator& w = osc();
  w.Osc_Invert.onClick();
  EXPECT_EQ(w.Osc_Invert.tag, "1");
  EXPECT_EQ(w.Osc_Invert.picture, (ui::PictureRef{"LED", 4}));
  EXPECT_EQ(cycle().front(), 97);  // the sawtooth upside down: base 127 - 96
  w.Osc_Wave(2).onClick();
  EXPECT_EQ(w.Osc_Invert.tag, "1");
  EXPECT_EQ(cycle(), (std::vector<int>{97, 97, 97, 97, 97, 97, 97, 97, 97, 33, 33, 33, 33, 33, 33, 33, 33, 33}));
  // The Custom curve is taken as it stands; invert off turns it back.
  w.Osc_Wave(8).onClick();
  EXPECT_EQ(cycle().front(), 97);
  w.Osc_Invert.onClick();
  EXPECT_EQ(w.Osc_Invert.tag, "0");
  EXPECT_EQ(w.Osc_Invert.picture, (ui::PictureRef{"LED", 0}));
  EXPECT_EQ(cycle().front(), 32);
  // A double click on Custom makes it flat.
  w.Osc_Wave(8).onDblClick();
  EXPECT_EQ(cycle(), std::vector<int>(OscSlots, 64));
}

TEST_F(OscTest, DrawingSetsTheSlotUnderThePointerAsAStaircase) {
  Oscillator& w = osc();
  w.Osc_Wave(8).onDblClick();  // flat: every slot at 63
  struct Row {
    int x, y, slot;
  };
  const Row rows[] = {{20, 10, 2}, {21, 100, 3}, {119, 0, 17}, {500, 140, 17}, {0, -5, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    draw(r.x, r.y);
    const int y = std::clamp(r.y, 0, 127);
    EXPECT_EQ(w.Line1(r.slot).top, y);
    EXPECT_EQ(w.Line1(r.slot).y2, y);  // flat at its start level
    EXPECT_EQ(w.OscShape[static_cast<std::size_t>(r.slot)][0], y);
    EXPECT_EQ(w.Label2.caption, std::to_string(127 - y));
  }
  draw(-1, 50);  // left of the picture: no slot
  EXPECT_EQ(w.Line1(0).top, 0);
  // Connectors join slots of different levels at the slot border; equal neighbours have none.
  ui::Control& c2 = w.Line1(2 + OscSlots);
  EXPECT_TRUE(c2.visible);
  EXPECT_EQ((std::array{c2.left, c2.x2, c2.top, c2.y2}), (std::array{14, 14, 10, 63}));
  EXPECT_TRUE(w.Line1(3 + OscSlots).visible);
  EXPECT_FALSE(w.Line1(5 + OscSlots).visible);
  EXPECT_EQ((std::array{w.Line1(5 + OscSlots).left, w.Line1(5 + OscSlots).top}), (std::array{130, 5}));

  w.Picture1.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 20, 10});
  EXPECT_EQ(w.Osc_Wave(8).picture, (ui::PictureRef{"LED", 2}));
  EXPECT_EQ(w.Osc_Wave(0).picture, (ui::PictureRef{"LED", 0}));
  const auto drawn = cycle();
  EXPECT_EQ((std::vector<int>{drawn[0], drawn[2], drawn[3], drawn[17]}), (std::vector<int>{127, 117, 27, 0}));
  // The drawn curve is kept through the inverse of the shaping: amplitude and offset apply to it.
  setScroll(w.VScrollDelta, 8);
  const auto raised = cycle();
  EXPECT_EQ(raised[2], 125);
  EXPECT_EQ(raised[4], 72);
}

TEST_F(OscTest, EachDestinationGetsItsMessage) {
  Oscillator& w = osc();
  struct Row {
    int item;
    std::vector<Bytes> out;
  };
  const Row rows[] = {
      {17, {toneParam(34, 100)}},
      {23, {toneParam(28, 100), toneParam(29, 27)}},  // the mixer cross-fade
      {24, {{0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x01, 100, 0xF7}}},
      {25, {{0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x05, 100, 0xF7}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    w.SelectDestination(r.item);
    midi().clear();
    w.OscSendValue(100);
    EXPECT_EQ(midi().messages(), r.out);
  }
  // "MIDI notes": a Note On with the level and velocity 127 on each tick; Stop leaves them on.
  w.SelectDestination(26);
  midi().clear();
  run(3);
  w.Osc_Stop.onClick();
  EXPECT_EQ(midi().messages(), (std::vector<Bytes>{{0x90, 32, 127}, {0x90, 39, 127}, {0x90, 46, 127}}));
  // The tone and the patch keep their values; the Editor keeps showing them.
  EXPECT_EQ(p().tone.ToneData[28], 0);
  EXPECT_EQ(p().tone.PatchData[1], 0);
  EXPECT_EQ(p().editor->Mixer_DCO1.top, 112);
  EXPECT_TRUE(p().tone.ToneSaved);
}

TEST_F(OscTest, WithAutoSendOffOnlyNotesGoOut) {
  Oscillator& w = osc();
  p().midi.AutoSend = 0;
  for (int item : {0, 23, 24, 25}) {
    w.SelectDestination(item);
    run(2);
    w.Osc_Stop.onClick();
  }
  EXPECT_TRUE(midi().messages().empty());
  w.SelectDestination(26);
  run(2);
  EXPECT_EQ(midi().messages().size(), 2u);
}

// On a MIDI cable a slot may not ask for more than the cable carries in its interval: one
// parameter message takes 3.2 ms, the mixer fade's two 6.4 ms, a note 0.96 ms. As fast as
// possible (a software instrument) TIME stands.
TEST_F(OscTest, TheIntervalNeverAsksMoreThanTheCableCarries) {
  Oscillator& w = osc();
  struct Case {
    platform::OutPacing pacing;
    int list, time, interval;
  };
  const Case cases[] = {{platform::OutPacing::Din, 0, 1, 4},   {platform::OutPacing::Din, 0, 10, 10},
                        {platform::OutPacing::Din, 23, 1, 7},  {platform::OutPacing::Din, 26, 1, 1},
                        {platform::OutPacing::Din, 0, 0, 0},   {platform::OutPacing::DinTonePause, 23, 5, 7},
                        {platform::OutPacing::Fast, 23, 1, 1}, {platform::OutPacing::Fast, 0, 3, 3}};
  for (const Case& c : cases) {
    p().midiOut.pacing = c.pacing;
    w.SelectDestination(c.list);
    setScroll(w.Osc_Time, c.time);
    EXPECT_EQ(w.Timer_Osc->interval(), c.interval) << c.list << " at " << c.time;
    EXPECT_EQ(w.Label1.caption, std::to_string(c.time)) << "TIME shows what was chosen";
  }
  // A new destination that needs more cable time lengthens the running interval.
  p().midiOut.pacing = platform::OutPacing::Din;
  w.SelectDestination(0);
  setScroll(w.Osc_Time, 5);
  EXPECT_EQ(w.Timer_Osc->interval(), 5);
  w.SelectDestination(23);
  EXPECT_EQ(w.Timer_Osc->interval(), 7);
}

// Slot n of a run is meant for n intervals after the start, and a tick that comes late plays
// every slot that came due meanwhile, each with its own moment.
TEST_F(OscTest, SlotsCarryTheirDueTimesAndALateTickCatchesUp) {
  using Op = platform::LoopbackMidi::Op;
  Oscillator& w = osc();
  setScroll(w.Osc_Time, 10);
  const std::int64_t start = host.nowMs() * 1000;
  w.Osc_Start.onClick();
  host.advance(20);
  // The window thread is held up for 35 ms: the tick that follows plays the slots due by then.
  w.Timer_Osc->setEnabled(false);
  host.advance(35);
  w.Timer_Osc->setEnabled(true);
  w.OscTick();
  std::vector<std::int64_t> due;
  for (const auto& e : midi().events)
    if (e.op == Op::OutLong) due.push_back(e.dueUs - start);
  EXPECT_EQ(due, (std::vector<std::int64_t>{0, 10'000, 20'000, 30'000, 40'000, 50'000}));
  EXPECT_EQ(w.OscSlot, 6);
}

TEST_F(OscTest, TimeZeroStopsTheTicksUntilRaised) {
  Oscillator& w = osc();
  run(1);
  setScroll(w.Osc_Time, 0);
  EXPECT_EQ(w.Label1.caption, "0");
  host.advance(10000);
  EXPECT_EQ(midi().messages().size(), 1u);
  setScroll(w.Osc_Time, 100);
  host.advance(300);
  EXPECT_EQ(midi().messages().size(), 4u);
}

TEST_F(OscTest, ClosingStopsAndReopeningStartsAfresh) {
  Oscillator& w = osc();
  w.Osc_Invert.onClick();
  w.Osc_Wave(2).onClick();
  w.SelectDestination(26);
  run(2);
  p().ui().close(w);
  EXPECT_FALSE(w.Timer_Osc->enabled());
  midi().clear();
  host.advance(2000);
  EXPECT_TRUE(midi().messages().empty());
  Menu_MIDI_Osc_Click(p());
  EXPECT_EQ(w.OscTarget, 14);
  EXPECT_EQ(w.Osc_Invert.tag, "0");
  EXPECT_EQ(w.Osc_Wave(0).picture, (ui::PictureRef{"LED", 3}));
  EXPECT_EQ(cycle().front(), 32);
}

// The Sequencer's Stop closes the output while the oscillator ticks every 20 ms. A port answers
// "still playing" to a close while it plays what was just sent, and here playing takes a tick:
// ticks sending into the closing port kept the close waiting until it gave up (and switched MIDI
// off). Nothing may go into the closing port, and the oscillator goes on after the close.
TEST_F(OscTest, SequencerStopWithTheOscillatorRunningClosesAndTheOscillatorGoesOn) {
  midi().closeWaitsForSends = true;
  setScroll(osc().Osc_Time, 20);
  osc().Osc_Start.onClick();
  ASSERT_TRUE(SeqStart(p()));
  host.advance(400);
  ASSERT_FALSE(levels().empty());
  // Each window event of the close's retry lets a tick's time pass.
  bool advancing = false;
  for (int i = 0; i < 700; ++i)
    host.script([&] {
      if (!p().midiOut.closingOutput || advancing) return;
      advancing = true;
      host.advance(20);
      advancing = false;
    });
  midi().clear();
  SeqStop(p());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  // From the close's first try to its end the port sees nothing but the close.
  const auto& ev = midi().events;
  const auto first = std::find_if(ev.begin(), ev.end(), [](const auto& e) { return e.op == Op::OutClose; });
  ASSERT_NE(first, ev.end());
  for (auto it = first; it != ev.end(); ++it) EXPECT_EQ(it->op, Op::OutClose);
  EXPECT_EQ(ev.back().result, 0);

  midi().clear();
  host.advance(100);
  EXPECT_EQ(midi().count(Op::OutOpen), 1u);
  EXPECT_GE(levels().size(), 4u);
}

}  // namespace
}  // namespace zephyra::test
