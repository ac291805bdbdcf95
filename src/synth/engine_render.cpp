#include "synth/engine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Set only where the SSE control register exists; on other targets render() leaves the
// floating-point mode untouched.
#define ZEPHYRA_SYNTH_FTZ 1
#endif

#include "synth/engine_voice.h"

namespace zephyra::synth {

// ---- control rate ------------------------------------------------------------------------------

void Engine::controlUpdate(float dt) {
  for (std::size_t i = 0; i < smooth_.size(); ++i) {
    const float target = state_.tone[i];
    if (smoothed_[i]) {
      smooth_[i] += (target - smooth_[i]) * smoothCoef_;
    } else {
      smooth_[i] = target;
    }
  }
  auto raw = [this](int i) { return static_cast<int>(state_.tone[static_cast<std::size_t>(i)] & 0x7F); };
  auto sm = [this](int i) { return std::min(smooth_[static_cast<std::size_t>(i)], 127.0f); };
  auto patch = [this](int i) { return static_cast<int>(state_.patch[static_cast<std::size_t>(i)] & 0x7F); };
  Globals& g = *g_;
  const float fs = static_cast<float>(fs_);

  g.wave1 = switch4(raw(tp::DCO1_Waveform));
  g.wave2 = switch4(raw(tp::DCO2_Waveform));
  g.xmod = switch4(raw(tp::DCO2_Crossmod));
  g.semis1 = 12.0f * static_cast<float>(switch4(raw(tp::DCO1_Range)) - 1) + static_cast<float>(tuneSemitones(raw(tp::DCO1_Tune)));
  // The fine tune glides: the table's cents at the smoothed value.
  const float ft = sm(tp::DCO2_FTune);
  const int ftLo = static_cast<int>(ft);
  const float ftCents = static_cast<float>(fineTuneCents(ftLo)) +
                        (ft - static_cast<float>(ftLo)) * static_cast<float>(fineTuneCents(std::min(ftLo + 1, 127)) - fineTuneCents(ftLo));
  g.semis2 = 12.0f * static_cast<float>(switch4(raw(tp::DCO2_Range)) - 1) + static_cast<float>(tuneSemitones(raw(tp::DCO2_Tune))) + ftCents / 100.0f;
  g.lfoCents1 = 4.5f * sm(tp::DCO1_LFO);
  g.lfoCents2 = 4.5f * sm(tp::DCO2_LFO);
  g.envCents1 = 24.8f * sm(tp::DCO1_ENV);
  g.envCents2 = 24.8f * sm(tp::DCO2_ENV);
  g.dcoDyn = switch4(raw(tp::DCO_Dynamics));
  g.dcoEnv = envRoute(raw(tp::DCO_Mode));
  g.mix1 = sm(tp::Mixer_DCO1) / 127.0f;
  g.mix2 = sm(tp::Mixer_DCO2) / 127.0f;
  g.mixEnvDepth = sm(tp::Mixer_ENV) / 127.0f;
  g.mixDyn = switch4(raw(tp::Mixer_Dynamics));
  g.mixEnv = envRoute(raw(tp::Mixer_Mode));
  g.hpf = switch4(raw(tp::VCF_HPF));
  static constexpr std::array<float, 4> hpfHz{80.0f, 0.0f, 215.0f, 719.0f};
  g.hpfG = g.hpf == 1 ? 0.0f : onePoleG(hpfHz[static_cast<std::size_t>(g.hpf)], fs);
  g.cutoff = cutoffCents(sm(tp::VCF_Cutoff));
  g.k = resonanceK(sm(tp::VCF_Res));
  // With no resonance the -3 dB point of the four poles lies at the cutoff value (poles 2.3 x
  // higher); as the resonance rises the poles move down until the peak sits 2.3 semitones below.
  const float r = std::min(g.k / maxK(), 1.0f);
  g.poleRatio = std::exp2(1.2009f - r * (1.2009f + 2.3f / 12.0f));
  g.vcfLfoCents = 30.0f * sm(tp::VCF_LFO);
  g.vcfEnvCents = 129.0f * sm(tp::VCF_ENV);
  g.vcfKey = 1.29f * sm(tp::VCF_Keyfollow) / 127.0f;
  g.vcfDyn = switch4(raw(tp::VCF_Dynamics));
  g.vcfEnv = envRoute(raw(tp::VCF_Mode));
  const float level = sm(tp::VCA_Level);
  // 0.30 dB per step; the last step down to 0 is silence.
  g.vcaGain = std::min(level, 1.0f) * std::pow(10.0f, (level - 127.0f) * 0.015f);
  g.vcaDyn = switch4(raw(tp::VCA_Dynamics));
  g.vcaGate = toggle2(raw(tp::VCA_Mode)) == 0;
  g.a1 = attackSeconds(sm(tp::ENV1_Attack));
  g.d1 = decaySeconds(sm(tp::ENV1_Decay));
  g.s1 = sm(tp::ENV1_Sustain) / 127.0f;
  g.r1 = decaySeconds(sm(tp::ENV1_Release));
  g.a2 = attackSeconds(sm(tp::ENV2_Attack));
  g.d2 = decaySeconds(sm(tp::ENV2_Decay));
  g.s2 = sm(tp::ENV2_Sustain) / 127.0f;
  g.r2 = decaySeconds(sm(tp::ENV2_Release));
  static constexpr std::array<float, 4> kf{0.0f, 0.27f, 0.52f, 0.77f};
  g.kf1 = kf[static_cast<std::size_t>(switch4(raw(tp::ENV1_Keyfollow)))];
  g.kf2 = kf[static_cast<std::size_t>(switch4(raw(tp::ENV2_Keyfollow)))];
  g.lfoDelay = lfoDelaySeconds(sm(tp::LFO_Delay));

  // Performance controls.
  const float perfCoef = std::min(1.0f, dt / 0.004f);
  bendSmooth_ += (bend_ - bendSmooth_) * perfCoef;
  pressureSmooth_ += (pressure_ - pressureSmooth_) * perfCoef;
  g.bendSemis = bendSmooth_ * BendSemitones[static_cast<std::size_t>(switch4(patch(pp::BendRange)))];
  const int at = patch(pp::AfterTouch);
  g.perfVibCents = modWheel_ * 4.5f * static_cast<float>(patch(pp::BendLFO)) + (at == aftertouch::Vibrato ? pressureSmooth_ * 60.0f : 0.0f);
  g.brilliance = at == aftertouch::Brilliance ? pressureSmooth_ * 2400.0f : 0.0f;
  g.volume = at == aftertouch::Volume ? 1.0f + pressureSmooth_ : 1.0f;
  g.portaTau = patch(pp::PortamentoSwitch) >= 64 ? portamentoSeconds(patch(pp::PortamentoTime)) : 0.0f;
  const bool unison = keyMode_ == keymode::Unison1 || keyMode_ == keymode::Unison2;
  g.unisonGain = unison ? 0.41f : 1.0f;

  // The LFO.
  const int lfoWave = switch3(raw(tp::LFO_Waveform));
  lfoPhase_ += lfoHz(sm(tp::LFO_Rate)) * dt;
  if (lfoPhase_ >= 1.0f) {
    lfoPhase_ -= std::floor(lfoPhase_);
    lfoRandom_ = whiteNoise(lfoRng_);
  }
  float lfoTarget;
  if (lfoWave == 0) {
    lfoTarget = lfoRandom_;
  } else if (lfoWave == 1) {
    lfoTarget = lfoPhase_ < 0.5f ? 1.0f : -1.0f;
  } else {
    lfoTarget = lfoPhase_ < 0.5f ? 4.0f * lfoPhase_ - 1.0f : 3.0f - 4.0f * lfoPhase_;
  }
  // The steps of the square and random waves are rounded off over about a millisecond.
  lfoValue_ += (lfoTarget - lfoValue_) * std::min(1.0f, dt / 0.0012f);

  // The chorus: I = 0.68 Hz, II = 1.1 Hz, over the same delay range.
  const int chorus = switch3(raw(tp::Chorus_Mode));
  const float wetTarget = chorus > 0 ? 1.0f : 0.0f;
  const float rateTarget = chorus == 2 ? 1.1f : 0.68f;
  const float cc = std::min(1.0f, dt / 0.02f);
  chorusWet_ += (wetTarget - chorusWet_) * cc;
  chorusRate_ += (rateTarget - chorusRate_) * cc;
}

// Every voice's values for the next control block (ControlBlock samples at the output rate): the
// envelopes, the LFO, pitch, filter and levels, with the steps the audio loop takes per sample.
// Blocks are counted in samples, never in render calls: the sound is the same at any block size.
void Engine::controlTick() {
  constexpr int N = ControlBlock;
  const float dt = static_cast<float>(N) * invFs_;
  controlUpdate(dt);
  const Globals& g = *g_;
  const float fs = static_cast<float>(fs_);
  constexpr float invN = 1.0f / static_cast<float>(N);

  for (int vi = 0; vi < Voices; ++vi) {
    Voice& v = voices_[vi];
    if (!v.active) continue;

    // A stolen voice that has faded out takes its waiting note.
    if (v.fading && v.fadeGain <= 0.0f && v.vcaNow <= 0.0f) {
      const int pn = v.pendingNote, pv = v.pendingVelocity;
      const float from = g.portaTau > 0.0f ? v.pendingFrom : static_cast<float>(pn);
      const std::uint64_t ord = v.order;
      v.silence();
      if (pn < 0) continue;
      v.detune = 0;
      v.start(pn, pv, from, true, ord, clock_);
    }

    // Envelopes, key-followed around middle C.
    const float keyOct = (static_cast<float>(v.note) - 60.0f) / 12.0f;
    const float t1 = std::exp2(-g.kf1 * keyOct), t2 = std::exp2(-g.kf2 * keyOct);
    v.env1.tick(dt, g.a1 * t1, g.d1 * t1, g.s1, g.r1 * t1);
    v.env2.tick(dt, g.a2 * t2, g.d2 * t2, g.s2, g.r2 * t2);
    const float gateTarget = v.gate ? 1.0f : 0.0f;
    const float gateStep = dt / (v.gate ? 0.0015f : 0.004f);
    v.gateLevel = v.gateLevel < gateTarget ? std::min(gateTarget, v.gateLevel + gateStep)
                                           : std::max(gateTarget, v.gateLevel - gateStep);
    const bool done = g.vcaGate ? (!v.gate && v.gateLevel <= 0.0f) : v.env2.stage == Env::Idle;
    if (done && !v.fading) {
      v.silence();
      continue;
    }
    auto envOf = [&v](const EnvRoute& r) { return r.sign * (r.env1 ? v.env1.level : v.env2.level); };

    // LFO with its delay (half waiting, half fading in).
    v.lfoTime += dt;
    float lfoAmt = 1.0f;
    if (g.lfoDelay > 0.0f) lfoAmt = std::clamp((v.lfoTime - 0.5f * g.lfoDelay) / (0.5f * g.lfoDelay), 0.0f, 1.0f);
    const float lfo = lfoValue_;

    // Pitch.
    const float target = static_cast<float>(v.note);
    if (g.portaTau > 0.0f) {
      v.pitch += (target - v.pitch) * (1.0f - std::exp(-dt / g.portaTau));
    } else {
      v.pitch = target;
    }
    const float dcoEnv = envOf(g.dcoEnv) * dynamicsGain(g.dcoDyn, v.velocity);
    const float base = v.pitch + g.bendSemis + v.detune / 100.0f - 69.0f;
    const float p1 = base + g.semis1 + (lfo * (lfoAmt * g.lfoCents1 + g.perfVibCents) + dcoEnv * g.envCents1) / 100.0f;
    const float p2 = base + g.semis2 + (lfo * (lfoAmt * g.lfoCents2 + g.perfVibCents) + dcoEnv * g.envCents2) / 100.0f;
    // Per sample of the doubled rate; above 0.45 of it (0.9 x the output rate) nothing is heard.
    // The pitch moves in straight lines between two blocks (no steps in a sweep).
    const double half = 0.5 / fs_;
    const double i1 = std::min(440.0 * std::exp2(static_cast<double>(p1) / 12.0) * half, 0.45);
    const double i2 = std::min(440.0 * std::exp2(static_cast<double>(p2) / 12.0) * half, 0.45);
    if (!v.live) {
      v.inc1 = i1;
      v.inc2 = i2;
    }
    v.inc1Step = (i1 - v.inc1) / (2.0 * N);
    v.inc2Step = (i2 - v.inc2) / (2.0 * N);

    // Mixer: the env depth moves the DCO-2 level.
    const float mixEnv = envOf(g.mixEnv) * dynamicsGain(g.mixDyn, v.velocity);
    const float m1 = g.mix1, m2 = std::clamp(g.mix2 + g.mixEnvDepth * mixEnv, 0.0f, 1.0f);
    if (!v.live) {  // a new note starts at its levels
      v.mx1 = m1;
      v.mx2 = m2;
    }
    v.m1Step = (m1 - v.mx1) * invN;
    v.m2Step = (m2 - v.mx2) * invN;

    // VCF: a linear ladder, so the resonance keeps its peak at every input level.
    const float vcfEnv = envOf(g.vcfEnv) * dynamicsGain(g.vcfDyn, v.velocity);
    const float cents = g.cutoff + g.vcfKey * (v.pitch - 36.0f) * 100.0f + lfo * lfoAmt * g.vcfLfoCents +
                        vcfEnv * g.vcfEnvCents + g.brilliance;
    const float fc = 8.1758f * std::exp2(std::clamp(cents, -2400.0f, 15600.0f) / 1200.0f);
    const float gw = std::tan(Pi * std::min(fc, 0.45f * fs) / fs) * g.poleRatio;
    v.g = gw;
    v.k = g.k;
    v.G = gw / (1.0f + gw);
    v.inv = 1.0f / (1.0f + gw);
    const float G4 = v.G * v.G * v.G * v.G;
    v.fbDiv = 1.0f / (1.0f + g.k * G4);
    // The feedback takes 1 / (1 + k) from the pass band: the input makes it up, so resonance
    // raises the peak and leaves the pass band.
    v.drive = 0.5f * (1.0f + g.k);

    // VCA.
    const float src = g.vcaGate ? v.gateLevel : v.env2.level;
    float vcaTarget = g.vcaGain * src * dynamicsGain(g.vcaDyn, v.velocity) * g.volume * g.unisonGain;
    if (v.fading) {
      v.fadeGain = std::max(0.0f, v.fadeGain - dt / 0.003f);  // 3 ms to silence
      vcaTarget *= v.fadeGain;
    }
    v.vcaStep = (vcaTarget - v.vcaNow) * invN;
    v.vca = vcaTarget;
    v.live = true;
    v.runClock = clock_ + N;
  }
}

void Engine::renderSamples(float* left, float* right, int n) {
  const Globals& g = *g_;
  std::fill(bus_, bus_ + n, 0.0f);

  const int w1 = g.wave1, w2 = g.wave2, xm = g.xmod;
  const int hpf = g.hpf;
  const float hG = g.hpfG, kk = g.k;
  for (int vi = 0; vi < Voices; ++vi) {
    Voice& v = voices_[vi];
    if (!v.active || !v.live) continue;
    double inc1 = v.inc1, inc2 = v.inc2;
    const double inc1Step = v.inc1Step, inc2Step = v.inc2Step;
    const float G = v.G, inv = v.inv, fbDiv = v.fbDiv, drive = v.drive;
    const float G2 = G * G, G3 = G2 * G, G4 = G3 * G;
    float s0 = v.s[0], s1 = v.s[1], s2 = v.s[2], s3 = v.s[3], hs = v.hpfS;
    float vca = v.vcaNow, mx1 = v.mx1, mx2 = v.mx2;
    const float vcaStep = v.vcaStep, m1Step = v.m1Step, m2Step = v.m2Step;
    for (int i = 0; i < n; ++i) {
      mx1 += m1Step;
      mx2 += m2Step;
      // Two samples of the DCOs, the cross mod and the mixer at the doubled rate.
      float mix[2];
      for (float& out : mix) {
        inc1 += inc1Step;
        inc2 += inc2Step;
        float o1, o2, wrap;
        if (xm == 1) {  // sync 1: DCO-2 restarts with DCO-1
          o1 = v.dco1.step(w1, inc1, v.noise1, wrap);
          o2 = wrap >= 0.0f ? v.dco2.stepReset(w2, inc2, wrap, v.noise2) : v.dco2.step(w2, inc2, v.noise2, wrap);
        } else if (xm == 2) {  // sync 2: DCO-1 restarts with DCO-2
          o2 = v.dco2.step(w2, inc2, v.noise2, wrap);
          o1 = wrap >= 0.0f ? v.dco1.stepReset(w1, inc1, wrap, v.noise1) : v.dco1.step(w1, inc1, v.noise1, wrap);
        } else {
          o1 = v.dco1.step(w1, inc1, v.noise1, wrap);
          o2 = v.dco2.step(w2, inc2, v.noise2, wrap);
          if (xm == 3) o2 *= o1;  // x-mod: DCO-2 ring-modulated by DCO-1
        }
        out = o1 * mx1 + o2 * mx2;
      }
      float x = v.dec.push(mix[0], mix[1]);
      // HPF: 0 = bass boost (low shelf), 1 = flat, 2 and 3 = one-pole high-pass.
      if (hpf != 1) {
        const float lp = onePoleStep(x, hs, hG);
        x = hpf == 0 ? x + 1.2f * lp : x - lp;
      }
      // 24 dB/oct ladder (zero-delay feedback, solved exactly: it is linear).
      x *= drive;
      const float S = (G3 * s0 + G2 * s1 + G * s2 + s3) * inv;
      const float y4est = (G4 * x + S) * fbDiv;
      const float u = x - kk * y4est;
      const float y1 = onePoleStep(u, s0, G);
      const float y2 = onePoleStep(y1, s1, G);
      const float y3 = onePoleStep(y2, s2, G);
      const float y4 = onePoleStep(y3, s3, G);
      vca += vcaStep;
      bus_[i] += y4 * vca;
    }
    v.s = {s0, s1, s2, s3};
    v.hpfS = hs;
    v.vcaNow = vca;
    v.mx1 = mx1;
    v.mx2 = mx2;
    v.inc1 = inc1;
    v.inc2 = inc2;
  }

  // Chorus: a bucket-brigade delay, band-limited before and after (the BBD's filters), its delay
  // swept by a triangle between 1.66 and 5.35 ms, left and right in opposite phase, each side the
  // dry signal plus its delayed copy. Then a DC blocker and a limiter, only a safety: the voices
  // are staged to stay far below it.
  const float wet = chorusWet_;
  const float fs = static_cast<float>(fs_);
  const float wetGain = ChorusWetGain * wet, dryGain = 1.0f - ChorusDryDip * wet;
  const float center = 0.003505f * fs, depth = 0.001845f * fs;
  const float phInc = chorusRate_ * invFs_;
  const float dcCoef = 1.0f - 2.0f * Pi * 5.0f * invFs_;
  constexpr int Mask = ChorusSize - 1;
  const Biquad lp = chorusLp_;
  auto biquad = [&lp](float x, BiquadState& st) {  // transposed direct form II
    const float y = lp.b0 * x + st.z1;
    st.z1 = lp.b1 * x - lp.a1 * y + st.z2;
    st.z2 = lp.b2 * x - lp.a2 * y;
    return y;
  };
  auto limit = [](float x) {
    constexpr float T = 0.9f, Ceiling = 0.98f;
    const float a = std::fabs(x);
    if (a <= T) return x;
    const float y = T + (Ceiling - T) * std::tanh((a - T) / (Ceiling - T));
    return x < 0 ? -y : y;
  };
  for (int i = 0; i < n; ++i) {
    const float dry = bus_[i] * OutputGain;
    float l = dry, r = dry;
    if (wet > 1.0e-4f) {
      chorusBuf_[chorusPos_] = biquad(dry, chorusIn_);
      chorusPhase_ += phInc;
      if (chorusPhase_ >= 1.0f) chorusPhase_ -= 1.0f;
      const float tri = chorusPhase_ < 0.5f ? 4.0f * chorusPhase_ - 1.0f : 3.0f - 4.0f * chorusPhase_;
      auto tap = [this](float delay) {
        const float pos = static_cast<float>(chorusPos_) - delay;
        const float fl = std::floor(pos);
        const float fr = pos - fl;
        const int i0 = static_cast<int>(fl) & Mask, i1 = (i0 + 1) & Mask;
        return chorusBuf_[i0] + (chorusBuf_[i1] - chorusBuf_[i0]) * fr;
      };
      const float wl = biquad(tap(center + depth * tri), chorusOutL_);
      const float wr = biquad(tap(center - depth * tri), chorusOutR_);
      l = dry * dryGain + wl * wetGain;
      r = dry * dryGain + wr * wetGain;
    } else {
      chorusBuf_[chorusPos_] = 0.0f;
    }
    chorusPos_ = (chorusPos_ + 1) & Mask;
    // DC blocker: y = x - x1 + c * y1 (x1 kept in the state as x - y).
    const float yl = l - dcL_;
    dcL_ = l - yl * dcCoef;
    const float yr = r - dcR_;
    dcR_ = r - yr * dcCoef;
    left[i] = limit(yl);
    if (right) right[i] = limit(yr);
  }
  // Silent tails end in exact zeros.
  for (float* st : {&dcL_, &dcR_, &chorusIn_.z1, &chorusIn_.z2, &chorusOutL_.z1, &chorusOutL_.z2, &chorusOutR_.z1,
                    &chorusOutR_.z2})
    if (std::fabs(*st) < 1.0e-15f) *st = 0.0f;
}

Engine::Biquad Engine::Biquad::lowPass(double hz, double fs) {
  // Butterworth (Q = 0.7071) by the bilinear transform.
  const double w0 = 2 * M_PI * std::min(hz, 0.45 * fs) / fs, alpha = std::sin(w0) / (2 * std::sqrt(0.5)), c = std::cos(w0);
  const double a0 = 1 + alpha;
  Biquad b;
  b.b0 = static_cast<float>((1 - c) / 2 / a0);
  b.b1 = static_cast<float>((1 - c) / a0);
  b.b2 = b.b0;
  b.a1 = static_cast<float>(-2 * c / a0);
  b.a2 = static_cast<float>((1 - alpha) / a0);
  return b;
}

void Engine::render(float* left, float* right, std::size_t frames) {
  if (left == nullptr) return;
#ifdef ZEPHYRA_SYNTH_FTZ
  // Flush denormals to zero while rendering (silent tails of filters and envelopes); the
  // caller's floating-point mode is restored afterwards.
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // FTZ | DAZ
#endif
  std::size_t done = 0;
  while (done < frames) {
    if (tickLeft_ == 0) {
      controlTick();
      tickLeft_ = ControlBlock;
    }
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(tickLeft_), frames - done));
    renderSamples(left + done, right ? right + done : nullptr, n);
    done += static_cast<std::size_t>(n);
    tickLeft_ -= n;
    clock_ += static_cast<std::uint64_t>(n);
  }
#ifdef ZEPHYRA_SYNTH_FTZ
  _mm_setcsr(csr);
#endif
}

}  // namespace zephyra::synth
