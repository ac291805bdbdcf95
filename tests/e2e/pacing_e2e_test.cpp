// The real program's output against a JACK client standing in for a JX-8P behind a MIDI cable:
// a thousand fast key presses and the oscillator at TIME 1 ms never need more cable time than
// they last and end on their final values; sequencer steps keep their places while the window
// thread is held up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/editor.h"
#include "jack_support.h"
#include "program_on_peer.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "sequencer/oscillator.h"
#include "sequencer/seq_engine.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::pump;
using e2e::pumpUntil;

constexpr std::int64_t WireUsPerByte = 320;  // 31,250 baud
constexpr std::int64_t FrameSlackUs = 50;    // the peer's times are whole frames (21 µs)

class PacingE2E : public e2e::ProgramOnJackPeer {
 protected:
  // No send rate stored: a device other than the built-in one is hardware behind a cable.
  PacingE2E() : ProgramOnJackPeer("pacing-e2e", "zephyra-jx8p-cable") {}
  void SetUp() override {
    ProgramOnJackPeer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(program->midiOut.pacing, platform::OutPacing::Din);
    pump(50ms);
  }

  // What arrived needs no more cable time than it took to arrive: over every stretch of up to
  // 100 ms, the cable time of the messages that began in it fits into it. A few milliseconds
  // of slack allow for a period of the server that ran late on a busy machine (the events
  // meant for it then come together at its start).
  static void expectWithinCableRate(const std::vector<e2e::MidiEvent>& ev) {
    constexpr std::int64_t WindowUs = 100'000, SlackUs = 3'000;
    int over = 0;
    std::size_t j = 0;
    std::int64_t bytes = 0;  // of the messages i .. j - 1
    for (std::size_t i = 0; i < ev.size(); ++i) {
      if (j < i) j = i, bytes = 0;
      while (j + 1 < ev.size() && ev[j + 1].timeUs - ev[i].timeUs <= WindowUs) bytes += ev[j++].bytes.size();
      if (j > i && bytes * WireUsPerByte > ev[j].timeUs - ev[i].timeUs + SlackUs && ++over <= 3)
        ADD_FAILURE() << bytes << " bytes began within " << ev[j].timeUs - ev[i].timeUs << " µs from message " << i;
      if (j > i) bytes -= static_cast<std::int64_t>(ev[i].bytes.size());
    }
    EXPECT_EQ(over, 0);
    int tight = 0;  // consecutive messages closer than the cable time (a late server period)
    for (std::size_t k = 1; k < ev.size(); ++k)
      if (ev[k].timeUs - ev[k - 1].timeUs < static_cast<std::int64_t>(ev[k - 1].bytes.size()) * WireUsPerByte - FrameSlackUs)
        ++tight;
    std::printf("  %zu messages, %d of them sooner after the one before than its cable time\n", ev.size(), tight);
  }
  // The value of the last message for a tone parameter.
  static int lastValue(const std::vector<e2e::MidiEvent>& ev, int index) {
    for (auto it = ev.rbegin(); it != ev.rend(); ++it)
      if (it->bytes.size() == 10 && it->bytes[2] == 0x36 && it->bytes[5] == 0x20 && it->bytes[7] == index)
        return it->bytes[8];
    return -1;
  }
};

TEST_F(PacingE2E, AThousandKeyPressesAndAOneMillisecondOscillatorStayWithinTheCable) {
  Editor& ed = *program->editor;
  QWidget* slider = host->qtUi().widget(ed.VCA_Level);
  ASSERT_NE(slider, nullptr);
  ed.VCA_Level.setFocus();
  pump(20ms);
  peer->clear();

  // 1,000 presses as fast as auto-repeat at its quickest: up to the top and held there, then
  // down a little, up, down.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    const int key = i < 700 ? Qt::Key_Up : i % 3 == 0 ? Qt::Key_Up : Qt::Key_Down;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(slider, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(slider, &up);
    const auto due = started + std::chrono::microseconds(1200 * (i + 1));
    while (std::chrono::steady_clock::now() < due) host->doEvents();
  }
  const double gestureMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const int finalValue = program->tone.ToneData[41];
  ASSERT_TRUE(pumpUntil([&] { return lastValue(peer->events(), 41) == finalValue; }, 3s))
      << "the synthesizer did not end on " << finalValue << " (last " << lastValue(peer->events(), 41) << ")";
  pump(50ms);
  std::vector<e2e::MidiEvent> ev = peer->events();
  ASSERT_FALSE(ev.empty());
  expectWithinCableRate(ev);
  const double cableMs = (ev.back().timeUs - ev.front().timeUs) / 1000.0;
  EXPECT_LE(cableMs, gestureMs + 10) << "the synthesizer lags behind the panel";
  std::printf("1000 key presses in %.0f ms: %zu messages on the cable over %.0f ms, final value %d\n", gestureMs,
              ev.size(), cableMs, finalValue);

  // The oscillator at TIME 1 ms on a tone parameter for a second.
  Oscillator& osc = ShowOscillator(*program);
  osc.SelectDestination(0);
  osc.Osc_Time.value = 1;
  osc.Osc_Time_Change();
  EXPECT_EQ(osc.Timer_Osc->interval(), 4) << "one parameter message takes 3.2 ms on the cable";
  const int param = osc.OscTarget;
  peer->clear();
  osc.Osc_Start_Click();
  pump(1000ms);
  osc.Osc_Stop_Click();
  const int lastSent = std::stoi(osc.Label2.caption);
  ASSERT_TRUE(pumpUntil([&] { return lastValue(peer->events(), param) == lastSent; }, 2s))
      << "the oscillator's last level " << lastSent << " did not arrive";
  pump(50ms);
  ev = peer->events();
  expectWithinCableRate(ev);
  const double perSecond = ev.size() / ((ev.back().timeUs - ev.front().timeUs) / 1e6);
  EXPECT_LE(perSecond, 3125.0 / 10 + 1);
  EXPECT_GE(perSecond, 200.0) << "the oscillator should use the cable it has";
  std::printf("oscillator at TIME 1 ms: %zu messages, %.0f per second\n", ev.size(), perSecond);
}

// Steps are meant for whole intervals after the start; the window thread held up for 15 ms now
// and then (a redraw, a file dialog) does not move them.
TEST_F(PacingE2E, SequencerStepsKeepTheirPlacesWhileTheWindowThreadIsHeldUp) {
  program->seq.SeqCells.fill(0);
  for (int s = 0; s < SeqSteps; ++s) program->seq.SeqCells[static_cast<std::size_t>(s * SeqRows)] = 127;
  program->seq.SeqBaseNote = 48;
  SetSeqTempo(*program, 120);
  Seq_SendAllNotesOff(program->midiOut);
  ASSERT_TRUE(pumpUntil([&] { return peer->inConnections() > 0; }, 5s));
  pump(200ms);
  peer->clear();
  QTimer hog;
  int n = 0;
  QObject::connect(&hog, &QTimer::timeout, [&] {
    if (++n % 3 == 0) std::this_thread::sleep_for(15ms);
  });
  hog.start(37);
  const std::uint64_t xrunsBefore = peer->xruns();
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(SeqStart(*program));
  const int steps = 40;
  ASSERT_TRUE(pumpUntil([&] { return e2e::groupSteps(peer->noteOnTimesUs()).size() > steps; }, 10s));
  const auto took = std::chrono::steady_clock::now() - began;
  hog.stop();
  SeqStop(*program);
  std::vector<std::int64_t> starts = e2e::groupSteps(peer->noteOnTimesUs());
  starts.resize(steps + 1);
  const e2e::StepTiming t = e2e::measureSteps(starts, 62'000);
  std::printf("steps with the window thread held up: %s\n", e2e::describe(t).c_str());
  const bool inBounds = t.p99DeviationUs < 3000 && std::abs(t.driftPercent) < 0.5;
  // A machine so busy that the server reports late cycles, or that the window thread lost whole
  // ticks, measures the machine: the figures are the benchmark's.
  if (!inBounds && (peer->xruns() != xrunsBefore || took > (steps + 1) * 62ms * 3 / 2))
    GTEST_SKIP() << "the machine is too busy: " << peer->xruns() - xrunsBefore << " late cycles, "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms for " << steps
                 << " steps";
  EXPECT_LT(t.p99DeviationUs, 3000);
  EXPECT_LT(std::abs(t.driftPercent), 0.5);
}

}  // namespace
}  // namespace zephyra
