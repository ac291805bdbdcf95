// The built-in voice measured by ear's proxies: rendered offline and deterministic, each figure
// against the JX-8P voice table (docs/synth.md) within its tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <string>

#include "sound.h"

namespace zephyra::synth::test {
namespace {

using namespace jx8p;
using Tone = std::array<std::uint8_t, ToneSize>;

// A fresh engine holding the tone.
struct Voice {
  Engine e{Rate};
  explicit Voice(const Tone& t) { send(e, wholeTone(t)); }
};

Tone with(std::initializer_list<std::pair<int, int>> values, Tone t = plainTone()) {
  for (auto [i, v] : values) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  return t;
}

double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

// ---- pitch -------------------------------------------------------------------------------------

struct PitchCase {
  const char* what;
  Tone tone;
  double hz;
};

TEST(SynthSound, PitchWithinOneCent) {
  const Tone dco2Only = with({{tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  const PitchCase cases[] = {
      {"DCO-1 saw 8' at note 69", plainTone(), 440.0},
      {"16' is half", with({{tp::DCO1_Range, 0}}), 220.0},
      {"4' is twice", with({{tp::DCO1_Range, 64}}), 880.0},
      {"2' is four times", with({{tp::DCO1_Range, 96}}), 1760.0},
      {"TUNE +7 semitones", with({{tp::DCO1_Tune, 96}}), 440.0 * std::pow(2.0, 7.0 / 12)},
      {"TUNE -12 semitones", with({{tp::DCO1_Tune, 0}}), 220.0},
      {"DCO-1 square", with({{tp::DCO1_Waveform, 32}}), 440.0},
      {"DCO-1 pulse", with({{tp::DCO1_Waveform, 64}}), 440.0},
      {"DCO-2 fine tune centre", dco2Only, 440.0},
      {"DCO-2 FINE +50 cents", with({{tp::DCO2_FTune, 127}}, dco2Only), 440.0 * std::pow(2.0, 50.0 / 1200)},
      {"DCO-2 FINE -50 cents", with({{tp::DCO2_FTune, 0}}, dco2Only), 440.0 * std::pow(2.0, -50.0 / 1200)},
  };
  for (const auto& c : cases) {
    Voice v(c.tone);
    send(v.e, noteOn(69, 100));
    render(v.e, 0.1);  // past the attack
    const double hz = pitchHz(render(v.e, 1.0));
    EXPECT_NEAR(cents(hz, c.hz), 0.0, 1.0) << c.what << ": " << hz << " Hz, expected " << c.hz;
  }
  // TUNE +7 is the ratio 1.498 of the tempered fifth.
  Voice up(with({{tp::DCO1_Tune, 96}}));
  send(up.e, noteOn(69, 100));
  render(up.e, 0.1);
  EXPECT_NEAR(pitchHz(render(up.e, 1.0)) / 440.0, 1.498, 0.001);
}

// ---- envelopes ---------------------------------------------------------------------------------

TEST(SynthSound, AttackTimesFollowTheTable) {
  struct Case {
    int value;
    double seconds;
  };
  for (const Case c : {Case{32, 0.098}, Case{64, 0.687}, Case{96, 5.0}}) {
    Voice v(with({{tp::ENV2_Attack, c.value}}));
    send(v.e, noteOn(69, 127));
    const Samples x = render(v.e, c.seconds * 1.3 + 0.05);
    const int window = 96;  // 2 ms
    const auto env = peakEnvelope(x, window);
    const float top = *std::max_element(env.begin(), env.end());
    // The attack rises linearly: it passes 90 % of the peak at 0.9 of its time.
    const auto at = std::find_if(env.begin(), env.end(), [top](float e) { return e >= 0.9f * top; }) - env.begin();
    const double t90 = (static_cast<double>(at) + 0.5) * window / Rate;
    EXPECT_NEAR(t90 / 0.9, c.seconds, 0.1 * c.seconds) << "attack " << c.value;
  }
}

TEST(SynthSound, ReleaseTimesFollowTheTable) {
  struct Case {
    int value;
    double tau;  // time constant; the level falls 20 dB in 2.3 of them
  };
  for (const Case c : {Case{64, 0.506}, Case{96, 3.6}}) {
    Voice v(with({{tp::ENV2_Release, c.value}}));
    send(v.e, noteOn(69, 127));
    render(v.e, 0.2);
    send(v.e, noteOff(69));
    const Samples x = render(v.e, c.tau * 2.303 * 1.3);
    const int window = 480;  // 10 ms
    const auto env = peakEnvelope(x, window);
    const float start = env.front();
    const auto at = std::find_if(env.begin(), env.end(), [start](float e) { return e <= 0.1f * start; }) - env.begin();
    ASSERT_LT(static_cast<std::size_t>(at), env.size()) << "release " << c.value << " never fell 20 dB";
    const double t20 = (static_cast<double>(at) + 0.5) * window / Rate;
    EXPECT_NEAR(t20 / 2.303, c.tau, 0.1 * c.tau) << "release " << c.value;
  }
}

// ---- the filter --------------------------------------------------------------------------------

// White noise (DCO-1 noise) through the VCF: the smoothed spectrum, relative to its pass band.
struct NoiseSpectrum {
  std::vector<double> p;  // dB
  double binHz;
};
// smooth: the half width of the smoothing, as a frequency ratio.
NoiseSpectrum noiseThroughVcf(int cutoff, int resonance, int level = 127, double smooth = 1.06, double seconds = 6.0) {
  Voice v(with({{tp::DCO1_Waveform, 0}, {tp::Mixer_DCO1, level}, {tp::VCF_Cutoff, cutoff}, {tp::VCF_Res, resonance}}));
  send(v.e, noteOn(60, 127));
  render(v.e, 0.05);
  const int n = 8192;
  const auto p = powerSpectrum(render(v.e, seconds), n);
  NoiseSpectrum s{std::vector<double>(p.size()), static_cast<double>(Rate) / n};
  for (std::size_t k = 1; k < p.size(); ++k) {
    const std::size_t lo = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(k) / smooth)),
                      hi = std::min(p.size() - 1, static_cast<std::size_t>(static_cast<double>(k) * smooth) + 1);
    double sum = 0;
    for (std::size_t j = lo; j <= hi; ++j) sum += p[j];
    s.p[k] = 10 * std::log10(sum / static_cast<double>(hi - lo + 1));
  }
  return s;
}
double passBand(const NoiseSpectrum& s, double belowHz) {
  // The mean level between 40 Hz and a quarter of the cutoff (in dB of the mean power).
  double sum = 0;
  int count = 0;
  for (std::size_t k = static_cast<std::size_t>(40 / s.binHz); k * s.binHz <= std::max(belowHz, 60.0); ++k, ++count)
    sum += std::pow(10.0, s.p[k] / 10);
  return 10 * std::log10(sum / count);
}

TEST(SynthSound, CutoffPutsTheMinus3dBPointOnTheTable) {
  struct Case {
    int value;
    double hz;
  };
  for (const Case c : {Case{64, 310.0}, Case{96, 3500.0}}) {
    // Smoothed over +-15 %: the slope near the cutoff is gentle, so the noise of the estimate
    // would move the crossing.
    const NoiseSpectrum s = noiseThroughVcf(c.value, 0, 127, 1.15, 24.0);
    const double ref = passBand(s, c.hz / 4);
    std::size_t k = static_cast<std::size_t>(40 / s.binHz);
    while (k + 1 < s.p.size() && s.p[k] > ref - 3.0) ++k;
    // Between bin k-1 (above -3 dB) and k (below).
    const double f = s.binHz * (static_cast<double>(k - 1) + (s.p[k - 1] - (ref - 3.0)) / (s.p[k - 1] - s.p[k]));
    EXPECT_NEAR(12 * std::log2(f / c.hz), 0.0, 1.0) << "cutoff " << c.value << ": -3 dB at " << f << " Hz";
  }
}

TEST(SynthSound, ResonanceRaisesThePeakAsTheTableSays) {
  struct Case {
    int value;
    double peakDb;  // the resonant peak over the pass band
  };
  for (const Case c : {Case{0, 0.0}, Case{64, 4.0}, Case{96, 16.0}, Case{112, 24.0}, Case{127, 31.0}}) {
    // At a moderate level (the ladder saturates on loud input), hardly smoothed (the peak is
    // narrow at high resonance).
    const NoiseSpectrum s = noiseThroughVcf(80, c.value, 32, 1.004);
    const double peak = *std::max_element(s.p.begin() + 2, s.p.end()) - passBand(s, 150);
    EXPECT_NEAR(peak, c.peakDb, 3.0) << "resonance " << c.value;
  }
}

TEST(SynthSound, CutoffMessageDuringAHeldNoteDarkensWithin20ms) {
  // White noise: its brightness can be read from a few milliseconds.
  Voice v(with({{tp::DCO1_Waveform, 0}}));
  send(v.e, noteOn(57, 127));
  Samples x = render(v.e, 0.2);
  const std::size_t at = x.size();
  send(v.e, toneParam(tp::VCF_Cutoff, 64));
  append(x, render(v.e, 0.1));
  // Brightness: the level above 2 kHz (a 12 dB/oct high-pass) against the whole level.
  const Samples hf = highPass(x, 2000.0);
  auto bright = [&](std::size_t from, std::size_t to) { return db(rms(hf, from, to) / rms(x, from, to)); };
  const std::size_t ms = Rate / 1000;
  const double before = bright(at - 20 * ms, at), after = bright(at + 20 * ms, at + 40 * ms);
  EXPECT_LT(after, before - 20.0) << "darker 20 ms after the message";
  // It glides (no zipper noise): in the first 3 ms it is on its way, not there.
  EXPECT_GT(bright(at + 1 * ms, at + 3 * ms), after + 10.0);
}

// ---- dynamics ----------------------------------------------------------------------------------

TEST(SynthSound, VelocityWithVcaDynamicsLowersTheLevelAsTheTableSays) {
  struct Case {
    int dynamics;
    double db40;  // velocity 40 against 127
  };
  for (const Case c : {Case{0, 0.0}, Case{32, -4.1}, Case{64, -10.2}, Case{96, -15.5}}) {
    double level[2];
    for (int k = 0; k < 2; ++k) {
      Voice v(with({{tp::VCA_Dynamics, c.dynamics}}));
      send(v.e, noteOn(69, k == 0 ? 127 : 40));
      level[k] = rms(render(v.e, 0.5), Rate / 10, Rate / 2);
    }
    EXPECT_NEAR(db(level[1] / level[0]), c.db40, 1.0) << "dynamics " << c.dynamics;
  }
}

// ---- notes -------------------------------------------------------------------------------------

TEST(SynthSound, AllNotesOffSilencesWithinTheRelease) {
  Voice v(with({{tp::ENV2_Release, 40}}));  // time constant about 0.15 s
  for (int n : {60, 64, 67}) send(v.e, noteOn(n, 100));
  const Samples held = render(v.e, 0.3);
  const double level = rms(held, held.size() / 2, held.size());
  send(v.e, allNotesOff());
  const Samples tail = render(v.e, 3.0);
  // -40 dB after 1 s, nothing at all (every voice done) after 3 s.
  EXPECT_LT(db(rms(tail, Rate, Rate + Rate / 10) / level), -40.0);
  EXPECT_EQ(v.e.soundingVoices(), 0);
  EXPECT_EQ(rms(tail, tail.size() - 4800, tail.size()), 0.0);
}

TEST(SynthSound, SeventhNoteStealsTheOldestVoice) {
  // A dark saw: little above the fundamentals, which all lie within one octave.
  Voice v(with({{tp::VCF_Cutoff, 70}, {tp::VCF_Keyfollow, 0}}));
  const int notes[] = {60, 61, 62, 63, 64, 65};
  for (int n : notes) {
    send(v.e, noteOn(n, 100));
    render(v.e, 0.01);
  }
  render(v.e, 0.2);
  EXPECT_EQ(v.e.soundingVoices(), 6);
  send(v.e, noteOn(66, 100));
  const Samples x = render(v.e, 0.6);
  auto hz = [](int n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); };
  const std::size_t from = Rate / 10, to = x.size();
  const double newest = toneLevel(x, hz(66), from, to);
  EXPECT_GT(newest, 0.0);
  EXPECT_LT(db(toneLevel(x, hz(60), from, to) / newest), -30.0) << "the oldest note gave its voice";
  for (int n : {61, 62, 63, 64, 65})
    EXPECT_NEAR(db(toneLevel(x, hz(n), from, to) / newest), 0.0, 6.0) << "note " << n << " still sounds";
  EXPECT_EQ(v.e.stats().steals, 1u);
}

// ---- clean output ------------------------------------------------------------------------------

TEST(SynthSound, NoClickAtNoteStartAndStop) {
  // A dark, steady tone with the fastest envelope: the largest step between two samples at the
  // start and the end of the note stays that of the steady tone.
  Voice v(with({{tp::VCF_Cutoff, 60}, {tp::VCF_Keyfollow, 0}}));
  Samples x;
  send(v.e, noteOn(45, 127));
  append(x, render(v.e, 0.3));
  send(v.e, noteOff(45));
  append(x, render(v.e, 0.1));
  auto maxStep = [&x](std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) m = std::max(m, std::fabs(x[i] - x[i - 1]));
    return m;
  };
  const std::size_t ms = Rate / 1000;
  const float steady = maxStep(100 * ms, 280 * ms);
  EXPECT_LE(maxStep(0, 5 * ms), 1.1f * steady);
  EXPECT_LE(maxStep(300 * ms, 310 * ms), 1.1f * steady);
}

TEST(SynthSound, SixLoudVoicesStayBelowFullScale) {
  Voice v(with({{tp::Mixer_DCO2, 127}, {tp::VCF_Res, 127}, {tp::VCF_Cutoff, 90}, {tp::VCF_HPF, 0}, {tp::Chorus_Mode, 64}}));
  for (int n : {36, 43, 48, 55, 60, 67}) send(v.e, noteOn(n, 127));
  const Samples x = render(v.e, 1.0);
  float peak = 0;
  for (float s : x) peak = std::max(peak, std::fabs(s));
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.5f);
}

TEST(SynthSound, RenderingIsDeterministic) {
  const Tone noisy = with({{tp::DCO1_Waveform, 0}, {tp::LFO_Waveform, 0}, {tp::VCF_LFO, 80}, {tp::Chorus_Mode, 127}});
  Samples a, b;
  for (Samples* out : {&a, &b}) {
    Voice v(noisy);
    send(v.e, noteOn(60, 90));
    *out = render(v.e, 0.5);
  }
  EXPECT_EQ(a, b);
}


// ---- headroom, aliasing, resonance at every level, block size, free-running DCOs ---------------

namespace staging {
std::vector<Tone> fixtureTones() {
  std::vector<Tone> tones;
  for (const char* name : {"bright.syx", "good-bass.syx", "stab-orch.syx", "bank-rom0.syx"}) {
    std::FILE* f = std::fopen((std::string(ZEPHYRA_FIXTURES) + "/tones/" + name).c_str(), "rb");
    if (!f) continue;
    Bytes b;
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    for (std::size_t i = 0; i + WholeToneMessageSize <= b.size(); ++i) {
      if (b[i] != 0xF0 || b[i + 2] != OpWholeTone) continue;
      Tone t{};
      for (std::size_t k = 0; k < ToneSize; ++k) t[k] = b[i + HeaderSize + k] & 0x7F;
      tones.push_back(t);
      i += WholeToneMessageSize - 1;
    }
  }
  return tones;
}
Samples play(const Tone& t, std::initializer_list<int> notes, int velocity, double seconds) {
  Voice v(t);
  for (int n : notes) send(v.e, noteOn(n, velocity));
  Samples x = render(v.e, seconds);
  for (int n : notes) send(v.e, noteOff(n));
  append(x, render(v.e, 0.3));
  return x;
}
}  // namespace staging

TEST(SynthSound, ChordsOfRealTonesStayLinearAndSingleNotesAreNotQuiet) {
  // The real tones of the fixtures, then the bank the voice's memories start with.
  const auto fixtures = staging::fixtureTones();
  ASSERT_EQ(fixtures.size(), 35u);
  const auto& bank = ToneMemories::designedBank();
  for (const std::vector<Tone>& tones : {fixtures, std::vector<Tone>(bank.begin(), bank.end())}) {
  std::vector<double> singles;
  for (const Tone& t : tones) {
    const std::string name(t.begin(), t.begin() + ToneNameLength);
    const int level = t[tp::VCA_Level];
    if (level == 0) continue;
    // VCA LEVEL 20 steps lower is 6 dB lower and nothing else: the chord stays linear.
    Tone lower = t;
    lower[tp::VCA_Level] = static_cast<std::uint8_t>(level >= 21 ? level - 20 : level + 20);
    const Samples a = staging::play(t, {60, 64, 67}, 100, 1.0), b = staging::play(lower, {60, 64, 67}, 100, 1.0);
    const double g = std::pow(10.0, (level - lower[tp::VCA_Level]) * 0.015);
    double diff = 0, sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      diff += (a[i] - g * b[i]) * (a[i] - g * b[i]);
      sum += static_cast<double>(a[i]) * a[i];
    }
    EXPECT_LT(10 * std::log10(diff / sum), -40.0) << name << ": the C-E-G chord is not linear";
    singles.push_back(db(peakOf(staging::play(t, {60}, 100, 1.0))));
  }
  std::sort(singles.begin(), singles.end());
  EXPECT_GE(singles[singles.size() / 2], -24.0) << "single notes too quiet at the median";
  }
}

TEST(SynthSound, OscillatorsCrossModSyncAndSweepsDoNotAlias) {
  auto hz = [](double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); };
  const Tone xmodSaw = with({{tp::DCO2_Crossmod, 96}, {tp::DCO2_Range, 64}, {tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  const Tone xmodSquare = with({{tp::DCO1_Waveform, 32}, {tp::DCO2_Waveform, 32}}, xmodSaw);
  const Tone sync = with({{tp::DCO2_Crossmod, 32}, {tp::DCO2_Tune, 83}, {tp::Mixer_DCO1, 0}, {tp::Mixer_DCO2, 127}});
  const Tone pulse2 = with({{tp::DCO1_Waveform, 64}, {tp::DCO1_Range, 96}});
  struct Case {
    const char* what;
    Tone tone;
    int note;
    double f0, limitHz;
  };
  const Case cases[] = {
      {"x-mod saw x saw 4' at note 72", xmodSaw, 72, hz(72), 16000},
      {"x-mod square x square 4' at note 72", xmodSquare, 72, hz(72), 16000},
      {"saw 8' at note 96", plainTone(), 96, hz(96), 16000},
      {"pulse 2' at note 96", pulse2, 96, 4 * hz(96), 16000},
      {"sync 1, DCO-2 saw a fifth up, at note 84", sync, 84, hz(84), 16000},
  };
  for (const Case& c : cases) {
    Voice v(c.tone);
    send(v.e, noteOn(c.note, 100));
    render(v.e, 0.1);
    EXPECT_LT(inharmonicDb(render(v.e, 1.0), c.f0, c.limitHz), -50.0) << c.what;
  }
  // ENV-1 sweeps the DCOs down 31 semitones (to note 60) over seconds: each third of a second
  // against its own fundamental.
  for (int range : {32, 64}) {
    Voice v(with({{tp::DCO1_Range, range}, {tp::DCO1_ENV, 127}, {tp::DCO_Mode, 96}, {tp::ENV1_Attack, 0},
                  {tp::ENV1_Decay, 127}, {tp::ENV1_Sustain, 0}}));
    send(v.e, noteOn(60, 100));
    render(v.e, 0.1);
    EXPECT_LT(sweepInharmonicDb(render(v.e, 2.0), 16384), -50.0) << "ENV sweep, range " << range;
  }
}

TEST(SynthSound, ResonanceKeepsItsPeakAtEveryMixerLevel) {
  for (int level : {127, 32}) {
    const NoiseSpectrum flat = noiseThroughVcf(80, 0, level, 1.004);
    const NoiseSpectrum res = noiseThroughVcf(80, 127, level, 1.004);
    const double peak = *std::max_element(res.p.begin() + 2, res.p.end());
    EXPECT_NEAR(peak - passBand(res, 150), 31.0, 3.0) << "over its pass band, mixer " << level;
    EXPECT_NEAR(peak - passBand(flat, 150), 31.0, 3.0) << "over RES 0, mixer " << level;
  }
}

TEST(SynthSound, TheSoundIsTheSameAtAnyBlockSize) {
  // A note, a cutoff glide and a stolen voice, each message at the same sample whatever the
  // block size.
  auto run = [](std::size_t block) {
    Engine e(Rate);
    send(e, wholeTone(with({{tp::Mixer_DCO2, 90}, {tp::DCO2_Crossmod, 96}, {tp::Chorus_Mode, 32}, {tp::VCF_Res, 100}})));
    Samples out(Rate / 2), right(Rate / 2);
    std::size_t done = 0;
    auto until = [&](std::size_t frame) {
      while (done < frame) {
        const std::size_t n = std::min(block, frame - done);
        e.render(out.data() + done, right.data() + done, n);
        done += n;
      }
    };
    for (int n : {48, 52, 55, 59, 62, 64}) send(e, noteOn(n, 100));
    until(8192);
    send(e, toneParam(tp::VCF_Cutoff, 50));
    send(e, noteOn(67, 100));  // steals the oldest voice
    until(out.size());
    return out;
  };
  const Samples ref = run(8192);
  for (std::size_t block : {1u, 7u, 256u, 1000u}) EXPECT_EQ(run(block), ref) << "block " << block;
}

TEST(SynthSound, EachNoteFindsTheDcosAtAPhaseOfItsOwn) {
  // Saw + saw at the same pitch on one voice (POLY 2 takes the lowest voice every time): the
  // level depends on the phase between the DCOs, which a free-running pair does not keep.
  Voice v(with({{tp::Mixer_DCO2, 127}}));
  send(v.e, patchParam(pp::KeyMode, keymode::Poly2));
  double lo = 1e9, hi = -1e9;
  for (int k = 0; k < 8; ++k) {
    send(v.e, noteOn(60, 100));
    const Samples x = render(v.e, 0.2);
    send(v.e, noteOff(60));
    render(v.e, 0.2);
    const double l = db(rms(x, x.size() / 2, x.size()));
    lo = std::min(lo, l);
    hi = std::max(hi, l);
  }
  EXPECT_GT(hi - lo, 2.0);
}


TEST(SynthSound, TheChorusWetPathIsBandLimitedAsABucketBrigadeIs) {
  // White noise with chorus I and II: left minus right leaves the two delayed copies alone.
  for (int mode : {32, 64}) {
    Voice v(with({{tp::DCO1_Waveform, 0}, {tp::Chorus_Mode, mode}}));
    send(v.e, noteOn(60, 127));
    render(v.e, 0.2);
    Samples l(4 * Rate), r(4 * Rate), d(4 * Rate);
    v.e.render(l.data(), r.data(), l.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = l[i] - r[i];
    const auto p = powerSpectrum(d, 4096);
    const double bin = static_cast<double>(Rate) / 4096;
    auto band = [&](double lo, double hi) {
      double sum = 0;
      int n = 0;
      for (auto k = static_cast<std::size_t>(lo / bin); static_cast<double>(k) * bin < hi; ++k, ++n) sum += p[k];
      return 10 * std::log10(sum / n);
    };
    EXPECT_GT(band(1000, 3000), 10 * std::log10(1e-12)) << "the chorus works";
    EXPECT_LT(band(15500, 16500) - band(1000, 3000), -30.0) << "mode " << mode;
  }
  // Off: both sides are the dry signal.
  Voice off(with({{tp::Chorus_Mode, 0}}));
  send(off.e, noteOn(60, 100));
  Samples l(Rate), r(Rate);
  off.e.render(l.data(), r.data(), l.size());
  EXPECT_EQ(l, r);
}

}  // namespace
}  // namespace zephyra::synth::test
