#pragma once
// The parts of a voice: the JX-8P's value-to-quantity curves, the envelope, the band-limited DCO,
// noise and the small helpers the engine shares between its control and audio code.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/jx8p_format.h"

namespace zephyra::synth::detail {

using namespace jx8p;

constexpr float Pi = 3.14159265358979f;

// ---- value -> quantity -----------------------------------------------------------------------

// Piecewise interpolation of log(quantity) over value: the times of the envelopes.
template <std::size_t N>
inline float logInterp(const std::array<float, N>& v, const std::array<float, N>& q, float x) {
  if (x <= v[0]) return q[0];
  for (std::size_t i = 1; i < N; ++i) {
    if (x <= v[i]) {
      const float t = (x - v[i - 1]) / (v[i] - v[i - 1]);
      return q[i - 1] * std::pow(q[i] / q[i - 1], t);
    }
  }
  return q[N - 1];
}

// Attack: the time to the peak, seconds (values 0..7 stay under 2 ms).
inline float attackSeconds(float v) {
  static constexpr std::array<float, 7> val{0, 7, 16, 32, 64, 96, 127};
  static constexpr std::array<float, 7> sec{0.0010f, 0.0019f, 0.029f, 0.098f, 0.687f, 5.0f, 34.2f};
  return logInterp(val, sec, v);
}

// Decay and release: the time constant of the exponential, seconds.
inline float decaySeconds(float v) {
  static constexpr std::array<float, 5> val{0, 16, 64, 96, 127};
  static constexpr std::array<float, 5> sec{0.0012f, 0.026f, 0.506f, 3.6f, 24.5f};
  return logInterp(val, sec, v);
}

// VCF cutoff in cents above MIDI note 0.
inline float cutoffCents(float k) { return 0.0988f * k * k + 115.03f * k - 1474.0f; }

// Resonance: the feedback k of the ladder (< 4: it never self-oscillates), chosen so that the
// peak of the response over its pass band is +4 / +8 / +16 / +24 / +31 dB at 64 / 80 / 96 / 112 /
// 127 (in between by straight lines; below 64 k falls linearly to 0). The peak of
// (1 + k) / |(1 + jw)^4 + k| is found numerically, once, into a table over the value.
inline double ladderPeakDb(double k) {
  double best = 0;
  for (double w = 0.0; w <= 1.2; w += 0.002) {
    const double re1 = 1.0 - w * w, im1 = 2.0 * w;  // (1 + jw)^2
    const double re = re1 * re1 - im1 * im1 + k, im = 2.0 * re1 * im1;
    best = std::max(best, (1.0 + k) / std::sqrt(re * re + im * im));
  }
  return 20.0 * std::log10(best);
}
inline double kForPeakDb(double db) {
  double lo = 0.0, hi = 3.999;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ladderPeakDb(mid) < db ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}
inline const std::array<float, 128>& resonanceTable() {
  static const std::array<float, 128> table = [] {
    std::array<float, 128> t{};
    static constexpr std::array<double, 5> val{64, 80, 96, 112, 127};
    static constexpr std::array<double, 5> db{4, 8, 16, 24, 31};
    const double k64 = kForPeakDb(4.0);
    for (int v = 0; v < 128; ++v) {
      if (v <= 64) {
        t[static_cast<std::size_t>(v)] = static_cast<float>(k64 * v / 64.0);
        continue;
      }
      std::size_t i = 1;
      while (v > val[i]) ++i;
      const double d = db[i - 1] + (db[i] - db[i - 1]) * (v - val[i - 1]) / (val[i] - val[i - 1]);
      t[static_cast<std::size_t>(v)] = static_cast<float>(kForPeakDb(d));
    }
    return t;
  }();
  return table;
}
inline float resonanceK(float v) {
  const auto& t = resonanceTable();
  v = std::clamp(v, 0.0f, 127.0f);
  const int i = std::min(static_cast<int>(v), 126);
  const float f = v - static_cast<float>(i);
  return t[static_cast<std::size_t>(i)] + f * (t[static_cast<std::size_t>(i + 1)] - t[static_cast<std::size_t>(i)]);
}
inline float maxK() { return resonanceTable()[127]; }

// LFO rate, Hz.
inline float lfoHz(float v) { return 0.537f * std::pow(2.664f, (v - 64.0f) / 16.0f); }
// LFO delay: the time until the modulation is full (half waiting, half fading in), seconds.
inline float lfoDelaySeconds(float v) { return 5.0f * (v / 127.0f) * (v / 127.0f); }
// Portamento: the time constant of the glide, seconds.
inline float portamentoSeconds(int v) { return v <= 0 ? 0.0f : 0.003f * std::pow(2.0f, static_cast<float>(v) / 14.5f); }
// Bend range in semitones by lever position.
constexpr std::array<float, 4> BendSemitones{2, 3, 4, 7};

// Velocity: the VCA at velocity 40 against 127 for dynamics 1 / 2 / 3 (dB), linear in dB over
// velocity. The same factor scales the envelope depths of the DCO, mixer and VCF.
inline float dynamicsGain(int position, int velocity) {
  static constexpr std::array<float, 4> dbAt40{0.0f, 4.1f, 10.2f, 15.5f};
  if (position <= 0) return 1.0f;
  const float db = -dbAt40[static_cast<std::size_t>(position)] * static_cast<float>(127 - velocity) / 87.0f;
  return std::pow(10.0f, db / 20.0f);
}

// Envelope source and sign for the ENV MODE levers: ENV-2 inverted, ENV-2, ENV-1 inverted, ENV-1.
struct EnvRoute {
  bool env1 = false;
  float sign = 1;
};
inline EnvRoute envRoute(int value) {
  const int pos = switch4(value);
  return {pos >= 2, (pos & 1) ? 1.0f : -1.0f};
}

enum Wave { Noise = 0, Square = 1, Pulse = 2, Saw = 3 };
constexpr float PulseWidth = 0.25f;

inline float softSat(float x) {
  x = std::clamp(x, -3.0f, 3.0f);
  return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

inline std::uint32_t xorshift(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
inline float whiteNoise(std::uint32_t& s) {
  return static_cast<float>(static_cast<std::int32_t>(xorshift(s))) * (1.0f / 2147483648.0f);
}

// ---- envelope ----------------------------------------------------------------------------------
struct Env {
  enum Stage { Idle, Attack, Decay, Release };
  Stage stage = Idle;
  float level = 0;

  void gateOn() { stage = Attack; }  // from the current level: a retrigger does not click
  void gateOff() {
    if (stage != Idle) stage = Release;
  }
  void kill() {
    stage = Idle;
    level = 0;
  }
  // dt seconds; times already scaled by key follow.
  void tick(float dt, float attack, float decayTau, float sustainLevel, float releaseTau) {
    switch (stage) {
      case Idle:
        level = 0;
        break;
      case Attack:
        level += dt / attack;
        if (level >= 1.0f) {
          level = 1.0f;
          stage = Decay;
        }
        break;
      case Decay:
        level = sustainLevel + (level - sustainLevel) * std::exp(-dt / decayTau);
        break;
      case Release:
        level *= std::exp(-dt / releaseTau);
        if (level < 1.0e-5f) kill();
        break;
    }
  }
};

// ---- band-limited DCO ------------------------------------------------------------------------
// The DCOs, their cross mod and the mixer run at twice the output rate. Every step of a waveform
// (the wrap, the pulse edge, a sync reset) is band-limited by a table BLEP: the residual of a
// Kaiser-windowed sinc step (cutoff 0.22 of the doubled rate, 32 taps, about 60 dB down from
// 0.28), so a DCO holds almost nothing above 27 kHz (at 48 kHz) and the product of two DCOs
// (x-mod) stays below the doubled rate's Nyquist frequency. A half-band decimator then brings
// the mix to the output rate. Output runs BlepHalf - 1 samples (of the doubled rate) late.
inline constexpr int BlepHalf = 16;                 // taps on each side
inline constexpr int BlepTaps = 2 * BlepHalf;
inline constexpr int BlepPhases = 64;               // table steps per sample (linear in between)
inline constexpr int DcoRing = 64;                  // > BlepTaps, a power of two

struct BlepTable {
  // r[phase][j]: the residual (band-limited step minus the ideal step) at sample j - BlepHalf + 1
  // + phase / BlepPhases after the step; one more phase row for the interpolation.
  std::array<std::array<float, BlepTaps>, BlepPhases + 1> r{};
};

inline double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

inline const BlepTable& blepTable() {
  static const BlepTable table = [] {
    BlepTable t;
    constexpr double Cutoff = 0.22, Beta = 5.65;  // of the sample rate; Kaiser (60 dB)
    constexpr double W = BlepHalf - 1;            // the kernel's half width, samples
    constexpr int Fine = 256;                     // integration steps per sample
    // The band-limited step as a fine running integral of the kernel over [-W, W].
    const int n = static_cast<int>(2 * W * Fine);
    std::vector<double> integ(static_cast<std::size_t>(n + 1), 0.0);
    double acc = 0;
    auto kernel = [&](double x) {
      const double wx = x / W;
      if (wx * wx >= 1) return 0.0;
      const double sinc = x == 0 ? 2 * Cutoff : std::sin(2 * M_PI * Cutoff * x) / (M_PI * x);
      return sinc * besselI0(Beta * std::sqrt(1 - wx * wx)) / besselI0(Beta);
    };
    for (int i = 0; i < n; ++i) {
      const double x0 = -W + static_cast<double>(i) / Fine, x1 = x0 + 1.0 / Fine;
      acc += 0.5 * (kernel(x0) + kernel(x1)) / Fine;
      integ[static_cast<std::size_t>(i + 1)] = acc;
    }
    for (double& v : integ) v /= acc;  // the step ends at exactly 1
    auto step = [&](double x) {        // the band-limited step at x samples after the edge
      if (x <= -W) return 0.0;
      if (x >= W) return 1.0;
      const double pos = (x + W) * Fine;
      const auto i = static_cast<std::size_t>(pos);
      const double f = pos - static_cast<double>(i);
      return integ[i] + f * (integ[std::min(i + 1, integ.size() - 1)] - integ[i]);
    };
    for (int ph = 0; ph <= BlepPhases; ++ph) {
      const double d = static_cast<double>(ph) / BlepPhases;
      for (int j = 0; j < BlepTaps; ++j) {
        const double x = static_cast<double>(j - BlepHalf + 1) + d;
        // The ideal step is in from the current sample on (j = BlepHalf - 1), also in the row
        // d = 1 that only the interpolation reads.
        const double ideal = j >= BlepHalf - 1 ? 1.0 : 0.0;
        t.r[static_cast<std::size_t>(ph)][static_cast<std::size_t>(j)] = static_cast<float>(step(x) - ideal);
      }
    }
    return t;
  }();
  return table;
}

// One DCO at the doubled rate: the naive waveform into a ring of future samples, each step's
// residual added around it; step() returns the finished sample BlepHalf - 1 samples back.
struct Dco {
  double phase = 0;  // double: a float phase jitters by its rounding (lines at -60 dB)
  int pos = 0;
  std::array<float, DcoRing> ring{};

  static float naive(int wave, double pd) {
    const auto p = static_cast<float>(pd);
    switch (wave) {
      case Saw:
        return 2.0f * p - 1.0f;
      case Square:
        return p < 0.5f ? 1.0f : -1.0f;
      case Pulse:
        return (p < PulseWidth ? 1.0f : -1.0f) - (2.0f * PulseWidth - 1.0f);
      default:
        return 0.0f;
    }
  }
  static double edge(int wave) { return wave == Square ? 0.5 : PulseWidth; }
  static bool hasEdge(int wave) { return wave == Square || wave == Pulse; }

  // A step of height h, d samples before the current sample (0 <= d < 1).
  void blep(float h, float d) {
    const BlepTable& t = blepTable();
    const float fp = std::clamp(d, 0.0f, 0.99999f) * static_cast<float>(BlepPhases);
    const int ph = static_cast<int>(fp);
    const float f = fp - static_cast<float>(ph);
    const auto& a = t.r[static_cast<std::size_t>(ph)];
    const auto& b = t.r[static_cast<std::size_t>(ph + 1)];
    const int first = pos - BlepHalf + 1;
    for (int j = 0; j < BlepTaps; ++j) {
      const auto k = static_cast<std::size_t>(j);
      ring[static_cast<std::size_t>((first + j) & (DcoRing - 1))] += h * (a[k] + f * (b[k] - a[k]));
    }
  }

  // Edges and the wrap while the phase runs from p0 to p (p may pass 1 once); `late` is added
  // to every d (the time from the end of this run to the current sample).
  double run(int wave, double p0, double p, double inc, double late, float& wrapD) {
    wrapD = -1.0f;
    const bool e = hasEdge(wave);
    const double w = edge(wave);
    if (e && p0 < w && p >= w) blep(-2.0f, static_cast<float>((p - w) / inc + late));
    if (p >= 1.0) {
      p -= 1.0;
      wrapD = std::min(static_cast<float>(p / inc + late), 0.99999f);
      if (wave != Noise) blep(wave == Saw ? -2.0f : 2.0f, wrapD);
      if (e && p >= w) blep(-2.0f, static_cast<float>((p - w) / inc + late));
    }
    return p;
  }

  // One sample; wrapD returns the time since this DCO wrapped (-1: no wrap), for a slave.
  float step(int wave, double inc, std::uint32_t& rng, float& wrapD) {
    phase = run(wave, phase, phase + inc, inc, 0.0f, wrapD);
    return finish(wave, rng);
  }

  // One sample of a slave reset by its master dR samples before the current sample.
  float stepReset(int wave, double inc, float dR, std::uint32_t& rng) {
    float unused;
    const double pm = run(wave, phase, phase + inc * (1.0 - dR), inc, dR, unused);
    if (wave != Noise) blep(naive(wave, 0.0) - naive(wave, pm), dR);
    const double p = inc * dR;
    if (hasEdge(wave) && p >= edge(wave)) blep(-2.0f, static_cast<float>((p - edge(wave)) / inc));
    phase = p;
    return finish(wave, rng);
  }

  float finish(int wave, std::uint32_t& rng) {
    // Noise at the doubled rate loses half its power in the decimator: sqrt 2 keeps its level.
    ring[static_cast<std::size_t>(pos)] += wave == Noise ? 1.41421356f * whiteNoise(rng) : naive(wave, phase);
    const auto out = static_cast<std::size_t>((pos - BlepHalf + 1) & (DcoRing - 1));
    const float y = ring[out];
    ring[out] = 0.0f;
    pos = (pos + 1) & (DcoRing - 1);
    return y;
  }
  void clear() { ring.fill(0.0f); }
};

// The half-band decimator from the doubled rate: a Kaiser-windowed half-band FIR of 39 taps
// (pass band to 0.2, stop band from 0.3 of the doubled rate, about 60 dB).
inline constexpr int HalfbandTaps = 39;
inline constexpr int HalfbandPairs = (HalfbandTaps + 1) / 4;  // odd offsets 1, 3 .. 19
struct Halfband {
  float centre = 0.5f;
  std::array<float, HalfbandPairs> h{};
};
inline const Halfband& halfbandCoefs() {
  static const Halfband c = [] {
    Halfband hb;
    auto& h = hb.h;
    constexpr double Beta = 5.65, M = (HalfbandTaps - 1) / 2.0;
    double sum = 0.5;
    for (int i = 0; i < HalfbandPairs; ++i) {
      const int k = 2 * i + 1;
      const double sinc = std::sin(M_PI * k / 2.0) / (M_PI * k);
      const double w = besselI0(Beta * std::sqrt(1.0 - (k / M) * (k / M))) / besselI0(Beta);
      h[static_cast<std::size_t>(i)] = static_cast<float>(sinc * w);
      sum += 2 * sinc * w;
    }
    for (float& v : h) v = static_cast<float>(v / sum);  // unity gain at DC
    hb.centre = static_cast<float>(0.5 / sum);
    return hb;
  }();
  return c;
}

struct Decimator {
  static constexpr int Size = 64;  // doubled: a window of taps is always contiguous
  std::array<float, 2 * Size> buf{};
  int pos = 0;
  // Two samples of the doubled rate in, one out (HalfbandTaps / 2 samples late).
  float push(float a, float b) {
    buf[static_cast<std::size_t>(pos)] = buf[static_cast<std::size_t>(pos + Size)] = a;
    pos = (pos + 1) & (Size - 1);
    buf[static_cast<std::size_t>(pos)] = buf[static_cast<std::size_t>(pos + Size)] = b;
    pos = (pos + 1) & (Size - 1);
    // The newest sample sits at pos - 1; the centre tap is HalfbandTaps / 2 before it.
    const float* x = buf.data() + pos + Size - HalfbandTaps;  // oldest tap
    const Halfband& hb = halfbandCoefs();
    const auto& h = hb.h;
    constexpr int C = HalfbandTaps / 2;
    float y = hb.centre * x[C];
    for (int i = 0; i < HalfbandPairs; ++i) {
      const int k = 2 * i + 1;
      y += h[static_cast<std::size_t>(i)] * (x[C - k] + x[C + k]);
    }
    return y;
  }
  void clear() { buf.fill(0.0f); }
};

// One zero-delay-feedback one-pole low-pass stage with the gain onePoleG gives: its output for
// `in`, its state `s` carried on.
inline float onePoleStep(float in, float& s, float g) {
  const float v = (in - s) * g;
  const float y = v + s;
  s = y + v;
  return y;
}

inline float onePoleG(float fc, float fs) {
  const float g = std::tan(Pi * std::min(fc, 0.45f * fs) / fs);
  return g / (1.0f + g);
}

}  // namespace zephyra::synth::detail
