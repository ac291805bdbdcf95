// One panel edit, from SetToneParam to the bytes handed to the MIDI device: the value is stored,
// its display text shown in the Editor's name display (and the display timer restarted), the
// single-parameter message composed as hex text, converted to bytes and sent as one long message.
#include <cstdint>
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "midi/midi_out.h"
#include "hosts/headless/headless_host.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace {

using namespace zephyra;

// A device that only counts what it is handed (the loopback records every event, which costs
// more than the edit itself).
class CountingMidi : public platform::LoopbackMidi {
 public:
  int outOpen(int, platform::MidiHandle& h) override {
    h = 1;
    return 0;
  }
  int outLongMsg(platform::MidiHandle, std::span<const std::uint8_t> message, std::int64_t) override {
    bytes += message.size();
    last = message[message.size() - 2];
    return 0;
  }
  std::uint64_t bytes = 0;
  std::uint8_t last = 0;
};

class CountingHost : public platform::HeadlessHost {
 public:
  platform::MidiDevices& midi() override { return counting; }
  CountingMidi counting;
};

void setUp(Program& p) {
  p.midi.MidiEnabled = 1;
  p.midi.AutoSend = 1;
  p.midiOut.MidiOutDevice = 0;
  p.main = std::make_unique<MainWindow>(p);
  p.editor = std::make_unique<Editor>(p);
  SetupHeaders(p);
  NewTone(p);
  ShowTone(p);
}

void BM_PanelEdit_CountingDevice(benchmark::State& state) {
  CountingHost host;
  Program p(host);
  setUp(p);
  int v = 0;
  for (auto _ : state) {
    SetToneParam(p, v, 35);  // VCF_Res
    v = (v + 1) & 127;
  }
  if (host.counting.bytes != static_cast<std::uint64_t>(state.iterations()) * 10) state.SkipWithError("not every edit reached the device");
  state.counters["bytes/edit"] = static_cast<double>(host.counting.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PanelEdit_CountingDevice);

void BM_PanelEdit_Loopback(benchmark::State& state) {
  platform::HeadlessHost host;
  Program p(host);
  setUp(p);
  int v = 0;
  std::size_t messages = 0;
  for (auto _ : state) {
    SetToneParam(p, v, 35);
    v = (v + 1) & 127;
    messages += host.loopback().count(platform::LoopbackMidi::Op::OutLong);
    host.loopback().clear();
  }
  if (messages != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not every edit was sent");
}
BENCHMARK(BM_PanelEdit_Loopback);

}  // namespace

BENCHMARK_MAIN();
