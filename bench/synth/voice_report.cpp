// The built-in voice's sound figures, measured offline on real tones and on test tones:
//
//   bench/synth/voice_report [TONE.syx ...]     (default: the fixture tones of tests/fixtures)
//
// Per tone: the peak of one note (note 60, velocity 100), the peak of a C-E-G chord at velocity
// 100 and how far that chord departs from linear (the chord at VCA LEVEL v against the same chord
// at v - 20, scaled by the 6 dB those steps mean: the residual in dB), and the peak of a six-note
// chord at velocity 127. Then the test tones: inharmonic energy (aliasing), the resonant peak at
// two mixer levels, the unison spread between voices, glide timing by block size and the chorus'
// level swing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound.h"

namespace {

using namespace zephyra::synth;
using namespace zephyra::synth::test;
using namespace zephyra::synth::jx8p;
using Tone = std::array<std::uint8_t, ToneSize>;

struct Named {
  std::string name;
  Tone tone;
};

std::vector<Named> readTones(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Named> out;
  for (std::size_t i = 0; i + WholeToneMessageSize <= f.size(); ++i) {
    if (f[i] != 0xF0 || f[i + 1] != 0x41 || f[i + 2] != OpWholeTone || f[i + 5] != LevelTone) continue;
    Named n;
    for (int k = 0; k < ToneSize; ++k) n.tone[static_cast<std::size_t>(k)] = f[i + HeaderSize + static_cast<std::size_t>(k)] & 0x7F;
    n.name.assign(n.tone.begin(), n.tone.begin() + ToneNameLength);
    out.push_back(n);
    i += WholeToneMessageSize - 1;
  }
  return out;
}

Samples play(const Tone& t, std::initializer_list<int> notes, int velocity, double held, double release = 0.5) {
  Engine e(Rate);
  send(e, wholeTone(t));
  for (int n : notes) send(e, noteOn(n, velocity));
  Samples x = render(e, held);
  for (int n : notes) send(e, noteOff(n));
  append(x, render(e, release));
  return x;
}

// The chord at VCA LEVEL v against v - 20 (or v + 20 when v is low), in dB of the chord.
double residualDb(Tone t, std::initializer_list<int> notes, int velocity) {
  const int v = t[tp::VCA_Level];
  if (v == 0) return -400;
  const int w = v >= 21 ? v - 20 : v + 20;
  const Samples a = play(t, notes, velocity, 2.0);
  t[tp::VCA_Level] = static_cast<std::uint8_t>(w);
  const Samples b = play(t, notes, velocity, 2.0);
  const double g = std::pow(10.0, (v - w) * 0.015);
  double diff = 0, sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = a[i] - g * b[i];
    diff += d * d;
    sum += static_cast<double>(a[i]) * a[i];
  }
  return 10 * std::log10(std::max(diff, 1e-300) / std::max(sum, 1e-300));
}

Tone with(std::initializer_list<std::pair<int, int>> values, Tone t = plainTone()) {
  for (auto [i, v] : values) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  return t;
}

double noteHz(double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

double held(const Tone& t, int note, double from, double seconds, double f0, double limit = 16000) {
  Engine e(Rate);
  send(e, wholeTone(t));
  send(e, noteOn(note, 100));
  render(e, from);
  return inharmonicDb(render(e, seconds), f0, limit);
}

// The resonant peak of noise through the VCF over its pass band (dB); passDb returns the pass
// band's level (dB of the mean power per bin).
double resonancePeak(int cutoff, int res, int level, double* passDb = nullptr) {
  Engine e(Rate);
  send(e, wholeTone(with({{tp::DCO1_Waveform, 0}, {tp::Mixer_DCO1, level}, {tp::VCF_Cutoff, cutoff}, {tp::VCF_Res, res}})));
  send(e, noteOn(60, 127));
  render(e, 0.05);
  const int n = 8192;
  const auto p = powerSpectrum(render(e, 6.0), n);
  const double bin = static_cast<double>(Rate) / n;
  double pass = 0;
  int c = 0;
  for (std::size_t k = static_cast<std::size_t>(40 / bin); k * bin <= 150; ++k, ++c) pass += p[k];
  pass /= c;
  if (passDb) *passDb = 10 * std::log10(pass);
  double top = 0;
  for (std::size_t k = 2; k < p.size(); ++k) {
    // A little smoothing (the peak is narrow).
    const double s = (p[k - 1] + p[k] + p[std::min(k + 1, p.size() - 1)]) / 3;
    top = std::max(top, s);
  }
  return 10 * std::log10(top / pass);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty())
    for (const char* f : {"bright.syx", "good-bass.syx", "stab-orch.syx", "bank-rom0.syx"})
      files.push_back(std::string(ZEPHYRA_FIXTURES) + "/tones/" + f);

  // The tones of the files, then the bank the built-in voice starts with.
  std::vector<std::vector<Named>> sets;
  for (const auto& file : files) sets.push_back(readTones(file));
  std::vector<Named> designed;
  for (const auto& t : ToneMemories::designedBank()) designed.push_back({std::string(t.begin(), t.begin() + ToneNameLength), t});
  for (std::size_t set = 0; set < 2; ++set) {
  std::vector<double> singles, residuals;
  int limited = 0, sixLimited = 0, count = 0;
  std::printf("%s%-12s %9s %9s %10s %9s\n", set ? "\nThe designed bank of a first start:\n" : "", "tone", "note dBFS",
              "CEG dBFS", "CEG resid", "6x127");
  std::vector<Named> all;
  if (set == 0) {
    for (const auto& v : sets) all.insert(all.end(), v.begin(), v.end());
  } else {
    all = designed;
  }
  {
    for (const auto& t : all) {
      const double one = db(peakOf(play(t.tone, {60}, 100, 2.0)));
      const double ceg = db(peakOf(play(t.tone, {60, 64, 67}, 100, 2.0)));
      const double res = residualDb(t.tone, {60, 64, 67}, 100);
      const double six = db(peakOf(play(t.tone, {48, 55, 60, 64, 67, 72}, 127, 2.0)));
      std::printf("%-12s %9.1f %9.1f %10.1f %9.1f\n", t.name.c_str(), one, ceg, res, six);
      if (t.tone[tp::VCA_Level] > 0) singles.push_back(one);
      residuals.push_back(res);
      limited += ceg > db(0.7);
      sixLimited += six > db(0.7);
      ++count;
    }
  }
  std::sort(singles.begin(), singles.end());
  std::sort(residuals.begin(), residuals.end());
  if (count > 0) {
    std::printf("\n%d tones: single-note peak median %.1f dBFS; C-E-G residual worst %.1f dB, median %.1f dB\n", count,
                singles.empty() ? 0.0 : singles[singles.size() / 2], residuals.back(), residuals[residuals.size() / 2]);
    std::printf("chords above 0.7 (-3.1 dBFS): C-E-G v100 %d, six notes v127 %d\n", limited, sixLimited);
  }
  }

  std::printf("\nInharmonic energy below 16 kHz (dB of the total), filter open:\n");
  const Tone xmod = with({{tp::DCO2_Crossmod, 96}, {tp::DCO2_Range, 64}, {tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  std::printf("  x-mod saw x saw 4' note 72        %6.1f\n", held(xmod, 72, 0.1, 1.5, noteHz(72)));
  const Tone xsq = with({{tp::DCO1_Waveform, 32}, {tp::DCO2_Waveform, 32}, {tp::DCO2_Crossmod, 96}, {tp::DCO2_Range, 64},
                         {tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  std::printf("  x-mod square x square 4' note 72, below 5 kHz %6.1f\n", held(xsq, 72, 0.1, 1.5, noteHz(72), 5000));
  std::printf("  saw 8' note 96                    %6.1f\n", held(plainTone(), 96, 0.1, 1.5, noteHz(96)));
  std::printf("  square 2' note 96                 %6.1f\n", held(with({{tp::DCO1_Waveform, 32}, {tp::DCO1_Range, 96}}), 96, 0.1, 1.5, noteHz(96) * 4));
  const Tone sync = with({{tp::DCO2_Crossmod, 32}, {tp::DCO2_Tune, 83}, {tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  std::printf("  sync 1 saw, DCO-2 +7 st, note 84  %6.1f\n", held(sync, 84, 0.1, 1.5, noteHz(84)));
  for (int range : {32, 64}) {
    // ENV-1 sweeps both DCOs 3137 cents down to note 60 over a slow decay (time constant 24 s).
    const Tone sweep = with({{tp::DCO1_Range, range}, {tp::DCO1_ENV, 127}, {tp::DCO_Mode, 96}, {tp::ENV1_Attack, 0},
                             {tp::ENV1_Decay, 127}, {tp::ENV1_Sustain, 0}});
    Engine e(Rate);
    send(e, wholeTone(sweep));
    send(e, noteOn(60, 100));
    render(e, 0.1);  // past the attack
    std::printf("  ENV sweep %s from note 60 +31 st  %6.1f (worst 0.34 s frame over 4 s)\n", range == 32 ? "8'" : "4'",
                sweepInharmonicDb(render(e, 4.0), 16384));
  }

  std::printf("\nResonance at cutoff 80, peak over the pass band (dB), noise into DCO-1:\n");
  for (int level : {127, 32, 16}) {
    double pass0 = 0, pass127 = 0;
    const double r0 = resonancePeak(80, 0, level, &pass0), r112 = resonancePeak(80, 112, level),
                 r127 = resonancePeak(80, 127, level, &pass127);
    std::printf("  mixer %3d: RES 112 %+5.1f, RES 127 %+5.1f (RES 0 %+5.1f); RES 127's peak above RES 0's pass band %+5.1f\n",
                level, r112 - r0, r127 - r0, r0, r127 + pass127 - pass0 - r0);
  }

  std::printf("\nUnison saw + saw (both 8', note 60): level of each of 6 successive notes on one voice (poly 2):\n  ");
  {
    const Tone two = with({{tp::Mixer_DCO2, 127}});
    Engine e(Rate);
    send(e, wholeTone(two));
    send(e, patchParam(pp::KeyMode, keymode::Poly2));
    double lo = 1e9, hi = -1e9;
    for (int k = 0; k < 6; ++k) {
      send(e, noteOn(60, 100));
      const Samples x = render(e, 0.3);
      send(e, noteOff(60));
      render(e, 0.2);
      const double l = db(rms(x, x.size() / 3, x.size()));
      lo = std::min(lo, l), hi = std::max(hi, l);
      std::printf("%.1f ", l);
    }
    std::printf(" (spread %.1f dB)\n", hi - lo);
  }

  std::printf("\nCutoff glide 127 -> 40 during a noise note: ms until the level above 3 kHz has gone 90 %% of its way, by block size:\n ");
  for (std::size_t block : {1u, 32u, 256u, 1000u}) {
    Engine e(Rate);
    send(e, wholeTone(with({{tp::DCO1_Waveform, 0}})));
    send(e, noteOn(60, 127));
    std::vector<float> l(Rate), r(Rate);
    auto run = [&](std::size_t frames, float* out) {
      for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(block, frames - done);
        e.render(out + done, r.data(), n);
        done += n;
      }
    };
    run(Rate / 5, l.data());
    send(e, toneParam(tp::VCF_Cutoff, 40));
    Samples x(Rate / 5);
    run(x.size(), x.data());
    const Samples hf = highPass(x, 3000.0);
    // Brightness per ms: settles when it reaches its final level.
    const double fin = rms(hf, x.size() - 2400, x.size()), start = rms(highPass(Samples(l.begin(), l.begin() + Rate / 5), 3000.0), 4800, 9600);
    std::size_t ms = 0;
    for (; ms < 150; ++ms)
      if (rms(hf, ms * 48, ms * 48 + 48) <= fin + 0.1 * (start - fin)) break;
    std::printf(" block %zu: %zu ms;", block, ms);
  }
  std::printf("\n");

  std::printf("\nChorus on a middle-C saw: level swing over 3 s (dB between the loudest and the quietest 20 ms):\n");
  for (int mode : {0, 32, 64}) {
    Engine e(Rate);
    send(e, wholeTone(with({{tp::Chorus_Mode, mode}})));
    send(e, noteOn(60, 100));
    std::vector<float> l(Rate / 5), r(Rate / 5);
    e.render(l.data(), r.data(), l.size());
    Samples L(3 * Rate), R(3 * Rate), S(3 * Rate);
    e.render(L.data(), R.data(), L.size());
    for (std::size_t i = 0; i < S.size(); ++i) S[i] = 0.5f * (L[i] + R[i]);
    auto swing = [](const Samples& x) {
      double lo = 1e9, hi = -1e9;
      for (std::size_t i = 0; i + 960 <= x.size(); i += 960) {
        const double v = db(rms(x, i, i + 960));
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
      return hi - lo;
    };
    std::printf("  chorus %s: left %.1f, right %.1f, left + right %.1f\n", mode == 0 ? "off" : mode == 32 ? "I  " : "II ",
                swing(L), swing(R), swing(S));
  }
  {
    // The wet path alone (left minus right is the difference of the two delayed copies): its
    // level above 10 kHz against 1-3 kHz, white noise in.
    Engine e(Rate);
    send(e, wholeTone(with({{tp::Chorus_Mode, 32}, {tp::DCO1_Waveform, 0}})));
    send(e, noteOn(60, 127));
    std::vector<float> l(Rate / 5), r(Rate / 5);
    e.render(l.data(), r.data(), l.size());
    Samples L(4 * Rate), R(4 * Rate), D(4 * Rate);
    e.render(L.data(), R.data(), L.size());
    for (std::size_t i = 0; i < D.size(); ++i) D[i] = L[i] - R[i];
    const auto p = powerSpectrum(D, 4096);
    const double bin = static_cast<double>(Rate) / 4096;
    auto band = [&](double lo, double hi) {
      double s2 = 0;
      int c = 0;
      for (std::size_t k = static_cast<std::size_t>(lo / bin); k * bin < hi; ++k, ++c) s2 += p[k];
      return 10 * std::log10(s2 / c);
    };
    std::printf("  wet path (chorus I, noise): 8 kHz %+.1f dB, 12 kHz %+.1f dB, 16 kHz %+.1f dB against 1-3 kHz\n",
                band(7500, 8500) - band(1000, 3000), band(11500, 12500) - band(1000, 3000), band(15500, 16500) - band(1000, 3000));
  }
  return 0;
}
