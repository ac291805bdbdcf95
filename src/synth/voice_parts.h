#pragma once
// The parts of a voice: the JX-8P's value-to-quantity curves, the envelope, the band-limited DCO,
// noise and the small helpers the engine shares between its control and audio code.
#include <array>
#include <cmath>
#include <cstdint>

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
// The naive waveform plus a two-sample polynomial BLEP at every step (the wrap, the pulse edge,
// a sync reset). Output runs one sample late, so a step between two samples corrects both.
struct Dco {
  float phase = 0;
  float pending = 0;  // the previous sample with its corrections
  float corrCur = 0;

  static float naive(int wave, float p) {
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
  static float edge(int wave) { return wave == Square ? 0.5f : PulseWidth; }
  static bool hasEdge(int wave) { return wave == Square || wave == Pulse; }

  // A step of height h, d samples before the current sample (0 <= d < 1).
  void blep(float h, float d) {
    pending += h * 0.5f * d * d;
    const float a = 1.0f - d;
    corrCur -= h * 0.5f * a * a;
  }

  // Edges and the wrap while the phase runs from p0 to p (p may pass 1 once); `late` is added
  // to every d (the time from the end of this run to the current sample).
  float run(int wave, float p0, float p, float inc, float late, float& wrapD) {
    wrapD = -1.0f;
    const bool e = hasEdge(wave);
    const float w = edge(wave);
    if (e && p0 < w && p >= w) blep(-2.0f, (p - w) / inc + late);
    if (p >= 1.0f) {
      p -= 1.0f;
      wrapD = p / inc + late;
      if (wave != Noise) blep(wave == Saw ? -2.0f : 2.0f, wrapD);
      if (e && p >= w) blep(-2.0f, (p - w) / inc + late);
    }
    return p;
  }

  // One sample; wrapD returns the time since this DCO wrapped (-1: no wrap), for a slave.
  float step(int wave, float inc, std::uint32_t& rng, float& wrapD) {
    corrCur = 0;
    phase = run(wave, phase, phase + inc, inc, 0.0f, wrapD);
    return finish(wave, rng);
  }

  // One sample of a slave reset by its master dR samples before the current sample.
  float stepReset(int wave, float inc, float dR, std::uint32_t& rng) {
    corrCur = 0;
    float unused;
    float pm = run(wave, phase, phase + inc * (1.0f - dR), inc, dR, unused);
    if (wave != Noise) blep(naive(wave, 0.0f) - naive(wave, pm), dR);
    const float p = inc * dR;
    if (hasEdge(wave) && p >= edge(wave)) blep(-2.0f, (p - edge(wave)) / inc);
    phase = p;
    return finish(wave, rng);
  }

  float finish(int wave, std::uint32_t& rng) {
    const float cur = (wave == Noise ? whiteNoise(rng) : naive(wave, phase)) + corrCur;
    const float out = pending;
    pending = cur;
    return out;
  }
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
