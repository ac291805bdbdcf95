// The built-in voice under full load: six voices held with every module at work (both DCOs with
// sync or cross mod, LFO and envelope modulation of pitch, mixer and filter, the bass-boost HPF,
// high resonance with key follow, dynamics, portamento, chorus II), 60 s of audio at 48 kHz in
// blocks of 256 frames, as the audio thread renders it.
//
//   bench/synth/synth_bench
//
// Counters: cpu_percent = CPU time per second of audio (percent of one core); worst_block_us and
// block_us = the slowest block against the block's duration; worst_block_ratio their quotient.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "synth/engine.h"
#include "synth/jx8p_format.h"

namespace {

using namespace zephyra::synth;
using namespace zephyra::synth::jx8p;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

std::vector<std::uint8_t> busyTone(int crossmod) {
  std::array<std::uint8_t, ToneSize> t{};
  for (int i = 0; i < ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = ' ';
  auto set = [&t](int i, int v) { t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v); };
  set(tp::DCO1_Range, 32), set(tp::DCO1_Waveform, 96), set(tp::DCO1_Tune, 56), set(tp::DCO1_LFO, 20), set(tp::DCO1_ENV, 30);
  set(tp::DCO2_Range, 64), set(tp::DCO2_Waveform, 64), set(tp::DCO2_Crossmod, crossmod), set(tp::DCO2_Tune, 96);
  set(tp::DCO2_FTune, 70), set(tp::DCO2_LFO, 25), set(tp::DCO2_ENV, 60), set(tp::DCO_Dynamics, 64), set(tp::DCO_Mode, 96);
  set(tp::Mixer_DCO1, 110), set(tp::Mixer_DCO2, 100), set(tp::Mixer_ENV, 60), set(tp::Mixer_Dynamics, 32), set(tp::Mixer_Mode, 32);
  set(tp::VCF_HPF, 0), set(tp::VCF_Cutoff, 70), set(tp::VCF_Res, 110), set(tp::VCF_LFO, 40), set(tp::VCF_ENV, 90);
  set(tp::VCF_Keyfollow, 80), set(tp::VCF_Dynamics, 96), set(tp::VCF_Mode, 96), set(tp::VCA_Level, 100), set(tp::VCA_Dynamics, 64);
  set(tp::Chorus_Mode, 127), set(tp::LFO_Waveform, 64), set(tp::LFO_Delay, 30), set(tp::LFO_Rate, 90);
  set(tp::ENV1_Attack, 40), set(tp::ENV1_Decay, 90), set(tp::ENV1_Sustain, 60), set(tp::ENV1_Release, 70), set(tp::ENV1_Keyfollow, 64);
  set(tp::ENV2_Attack, 20), set(tp::ENV2_Decay, 80), set(tp::ENV2_Sustain, 100), set(tp::ENV2_Release, 70), set(tp::ENV2_Keyfollow, 32);
  set(tp::VCA_Mode, 64);
  std::vector<std::uint8_t> m{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  m.insert(m.end(), t.begin(), t.end());
  m.push_back(0xF7);
  // Portamento on, after touch to brilliance.
  for (std::uint8_t b : {0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 1, 40, 2, 127, 4, 2, 5, 60, 0xF7}) m.push_back(b);
  return m;
}

void SixVoicesEveryModule(benchmark::State& state) {
  constexpr double Rate = 48000;
  constexpr std::size_t Block = 256;
  constexpr std::size_t Blocks = static_cast<std::size_t>(60 * Rate / Block);
  const int crossmod = static_cast<int>(state.range(0));
  std::array<float, Block> l{}, r{};
  double cpu = 0, worst = 0;
  for (auto _ : state) {
    Engine e(Rate);
    const auto tone = busyTone(crossmod);
    e.midi(tone.data(), tone.size());
    for (int n : {48, 55, 60, 64, 67, 72}) {
      const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(n), 100};
      e.midi(on, 3);
    }
    const double c0 = threadCpuSeconds();
    for (std::size_t b = 0; b < Blocks; ++b) {
      if (b % 64 == 0) {  // a slider moving and the player's pressure and wheel
        const std::uint8_t msgs[] = {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 34, static_cast<std::uint8_t>(50 + b / 64 % 60), 0xF7,
                                     0xD0, static_cast<std::uint8_t>(b / 64 % 128), 0xB0, 1, 64};
        e.midi(msgs, sizeof msgs);
      }
      const auto t0 = std::chrono::steady_clock::now();
      e.render(l.data(), r.data(), Block);
      const auto t1 = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::micro>(t1 - t0).count());
      benchmark::DoNotOptimize(l.data());
    }
    cpu += threadCpuSeconds() - c0;
    if (e.soundingVoices() != 6) state.SkipWithError("voices stopped sounding");
  }
  const double audioSeconds = 60.0 * static_cast<double>(state.iterations());
  const double blockUs = 1e6 * Block / Rate;
  state.counters["cpu_percent"] = 100.0 * cpu / audioSeconds;
  state.counters["worst_block_us"] = worst;
  state.counters["block_us"] = blockUs;
  state.counters["worst_block_ratio"] = worst / blockUs;
}
// 0 = no cross mod, 32 = sync 1, 96 = x-mod.
BENCHMARK(SixVoicesEveryModule)->Arg(0)->Arg(32)->Arg(96)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
