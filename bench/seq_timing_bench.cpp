// The step sequencer's timing against a real JACK server: the program's own clock (Seq_Tmr on the
// Qt host), its RtMidi output on a JACK port, and a JACK client of the benchmark that takes the
// arrival time of every Note On. Reported per run: the mean step interval, the drift over the run
// and the p50 / p99 / maximum deviation of each step interval from the nominal one. Beside the
// arrival times it takes the moments the program's clock ticked (on the same microsecond clock),
// so that the timer's own jitter can be told apart from the JACK transport's, and a rate error
// fitted over all steps (the endpoint drift of a short run is dominated by the jitter of its two
// end steps).
//
//   QT_QPA_PLATFORM=offscreen bench/seq_timing_bench
//
// BM_OscillatorTiming runs the Oscillator at TIME 1, 2, 5 and 10 ms on a tone parameter (sent as
// fast as possible, as to a software instrument: on a MIDI cable the interval would be at least
// 4 ms) and reports the mean interval of the arrivals and its error against TIME.
//
// The same run with every core busy: `stress-ng --cpu $(nproc) &` before, `kill %1` after.
//
// The benchmark starts a private `jackd -d dummy -r 48000 -p 128` unless the test command
// already runs one (see tests/e2e/jack_support.h).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "jack_support.h"
#include "midi/midi_out.h"
#include "hosts/qt/qt_host.h"
#include "sequencer/oscillator.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_api.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "tone/sysex.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

// The least-squares slope of the step times over their index, as a deviation from the nominal
// interval in percent: how fast the clock runs, with every step weighing in.
double fittedRateErrorPercent(const std::vector<std::int64_t>& s, double nominalUs) {
  const double n = static_cast<double>(s.size());
  if (s.size() < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double x = static_cast<double>(i), y = static_cast<double>(s[i] - s.front());
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return 100.0 * (slope - nominalUs) / nominalUs;
}

// Runs the program's event loop until cond() holds or the time is up.
template <class Cond>
bool pumpUntil(platform::QtHost& host, Cond cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host.doEvents();
  }
  return true;
}

void BM_SequencerTiming(benchmark::State& state) {
  const int tempo = static_cast<int>(state.range(0));
  const int steps = static_cast<int>(state.range(1));
  const std::string why = e2e::ensureJackServer();
  if (!why.empty()) {
    state.SkipWithError(("no JACK server: " + why).c_str());
    return;
  }
  const auto config = std::filesystem::temp_directory_path() / ("zephyra-seq-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  e2e::ScopedEnv env("XDG_CONFIG_HOME", config.string());

  e2e::StepTiming t, ticks;
  double periodMs = 0, rateErrorPct = 0;
  for (auto _ : state) {
    e2e::JackPeer peer("zephyra-seq-bench");
    if (!peer.ok()) {
      state.SkipWithError(peer.error().c_str());
      return;
    }
    periodMs = 1000.0 * peer.periodFrames() / peer.sampleRate();
    platform::QtHost host;
    Program p(host);
    p.main = std::make_unique<MainWindow>(p);
    WireSequencerMenus(p);
    // The moment of every tick of the program's clock, before the tick runs.
    std::vector<std::int64_t> tickUs;
    tickUs.reserve(static_cast<std::size_t>(steps) + 16);
    const std::function<void()> tick = p.main->Seq_Tmr->onTick;
    p.main->Seq_Tmr->onTick = [&tickUs, &peer, tick] {
      tickUs.push_back(peer.nowUs());
      tick();
    };
    WriteSetting(p, "MIDI", "OUTPUT", peer.inPortName());
    WriteSetting(p, "MIDI", "INPUT", peer.outPortName());
    MIDI_Init(p);
    if (p.midi.StartMidiSetup != 0 || p.midiOut.MidiOutDevice < 0) {
      state.SkipWithError("the benchmark's JACK port was not found by the program");
      return;
    }
    // One struck note per step (row 0), twelve silent ones.
    p.seq.SeqCells.fill(0);
    for (int s = 0; s < SeqSteps; ++s) p.seq.SeqCells[static_cast<std::size_t>(s * SeqRows)] = 127;
    p.seq.SeqBaseNote = 48;
    SetSeqTempo(p, tempo);
    Seq_SendAllNotesOff(p.midiOut);  // opens the output; Note On status for the channel
    if (!pumpUntil(host, [&] { return peer.inConnections() > 0; }, 5s)) {
      state.SkipWithError("the program's output did not connect to the benchmark's port");
      return;
    }
    pumpUntil(host, [] { return false; }, 200ms);
    peer.clear();

    // The program's own event loop runs the clock, as in the real program.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (e2e::groupSteps(peer.noteOnTimesUs()).size() > static_cast<std::size_t>(steps)) loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(static_cast<int>(2 * steps * SeqIntervalMs(tempo) + 5000), &loop, &QEventLoop::quit);
    SeqStart(p);
    loop.exec();
    poll.stop();
    SeqStop(p);

    std::vector<std::int64_t> starts = e2e::groupSteps(peer.noteOnTimesUs());
    if (starts.size() < static_cast<std::size_t>(steps) + 1) {
      state.SkipWithError("not every step arrived");
      return;
    }
    starts.resize(static_cast<std::size_t>(steps) + 1);
    t = e2e::measureSteps(starts, 1000.0 * SeqIntervalMs(tempo));
    rateErrorPct = fittedRateErrorPercent(starts, 1000.0 * SeqIntervalMs(tempo));
    if (tickUs.size() > static_cast<std::size_t>(steps)) tickUs.resize(static_cast<std::size_t>(steps) + 1);
    ticks = e2e::measureSteps(tickUs, 1000.0 * SeqIntervalMs(tempo));
    MIDI_Out_CloseAll(p.midiOut);
  }
  std::error_code ec;
  std::filesystem::remove_all(config, ec);

  state.counters["nominal_ms"] = t.nominalUs / 1000;
  state.counters["mean_ms"] = t.meanIntervalUs / 1000;
  state.counters["drift_ms"] = t.driftUs / 1000;
  state.counters["drift_pct"] = t.driftPercent;
  state.counters["p50_dev_ms"] = t.p50DeviationUs / 1000;
  state.counters["p99_dev_ms"] = t.p99DeviationUs / 1000;
  state.counters["max_dev_ms"] = t.maxDeviationUs / 1000;
  state.counters["period_ms"] = periodMs;
  state.counters["rate_err_pct"] = rateErrorPct;
  state.counters["tick_p99_dev_ms"] = ticks.p99DeviationUs / 1000;
  state.counters["tick_max_dev_ms"] = ticks.maxDeviationUs / 1000;
  std::fprintf(stderr, "tempo %d, %d steps: %s (JACK period %.3f ms); fitted rate error %.4f %%\n", tempo, steps,
               e2e::describe(t).c_str(), periodMs, rateErrorPct);
  std::fprintf(stderr, "  the program's clock ticks: %s\n", e2e::describe(ticks).c_str());
}

void BM_OscillatorTiming(benchmark::State& state) {
  const int timeMs = static_cast<int>(state.range(0));
  const std::string why = e2e::ensureJackServer();
  if (!why.empty()) {
    state.SkipWithError(("no JACK server: " + why).c_str());
    return;
  }
  const auto config = std::filesystem::temp_directory_path() / ("zephyra-osc-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  e2e::ScopedEnv env("XDG_CONFIG_HOME", config.string());
  e2e::StepTiming t;
  double rateErrorPct = 0;
  for (auto _ : state) {
    e2e::JackPeer peer("zephyra-osc-bench");
    if (!peer.ok()) {
      state.SkipWithError(peer.error().c_str());
      return;
    }
    platform::QtHost host;
    Program p(host);
    p.main = std::make_unique<MainWindow>(p);
    WriteSetting(p, "MIDI", "OUTPUT", peer.inPortName());
    WriteSetting(p, "MIDI", "INPUT", peer.outPortName());
    WriteSetting(p, "MIDI", "Output Pacing", PacingTexts[0]);  // as fast as possible
    MIDI_Init(p);
    if (p.midi.StartMidiSetup != 0 || p.midiOut.MidiOutDevice < 0) {
      state.SkipWithError("the benchmark's JACK port was not found by the program");
      return;
    }
    p.midi.AutoSend = 1;
    SetupHeaders(p);
    Seq_SendAllNotesOff(p.midiOut);  // opens the output
    if (!pumpUntil(host, [&] { return peer.inConnections() > 0; }, 5s)) {
      state.SkipWithError("the program's output did not connect to the benchmark's port");
      return;
    }
    pumpUntil(host, [] { return false; }, 200ms);
    Oscillator& osc = ShowOscillator(p);
    osc.SelectDestination(0);
    osc.Osc_Time.value = timeMs;
    osc.Osc_Time_Change();
    peer.clear();
    const int slotCount = std::max(200, 2000 / timeMs);
    osc.Osc_Start_Click();
    pumpUntil(host, [&] { return peer.events().size() > static_cast<std::size_t>(slotCount); },
              std::chrono::milliseconds(2 * slotCount * timeMs + 3000));
    osc.Osc_Stop_Click();
    std::vector<std::int64_t> times;
    for (const auto& e : peer.events()) times.push_back(e.timeUs);
    if (times.size() < static_cast<std::size_t>(slotCount) + 1) {
      state.SkipWithError("not every slot arrived");
      return;
    }
    times.resize(static_cast<std::size_t>(slotCount) + 1);
    t = e2e::measureSteps(times, 1000.0 * timeMs);
    rateErrorPct = fittedRateErrorPercent(times, 1000.0 * timeMs);
    p.ui().close(osc);
    MIDI_Out_CloseAll(p.midiOut);
  }
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
  state.counters["nominal_ms"] = t.nominalUs / 1000;
  state.counters["mean_ms"] = t.meanIntervalUs / 1000;
  state.counters["mean_err_pct"] = 100.0 * (t.meanIntervalUs - t.nominalUs) / t.nominalUs;
  state.counters["p99_dev_ms"] = t.p99DeviationUs / 1000;
  state.counters["max_dev_ms"] = t.maxDeviationUs / 1000;
  std::fprintf(stderr, "oscillator TIME %d ms: %s; mean interval error %.3f %%, fitted rate error %.4f %%\n", timeMs,
               e2e::describe(t).c_str(), 100.0 * (t.meanIntervalUs - t.nominalUs) / t.nominalUs, rateErrorPct);
}

BENCHMARK(BM_OscillatorTiming)
    ->ArgNames({"time_ms"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SequencerTiming)
    ->ArgNames({"tempo", "steps"})
    ->Args({120, 200})
    ->Args({30, 40})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zephyra

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
