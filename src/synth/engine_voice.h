#pragma once
// The engine's per-block globals and its voice (shared by the engine's MIDI and render code).
#include <array>
#include <cmath>
#include <cstdint>

#include "synth/engine.h"
#include "synth/voice_parts.h"

namespace zephyra::synth {

using namespace jx8p;
using namespace detail;

// ---- what every voice reads, once per control block --------------------------------------------
struct Engine::Globals {
  int wave1 = Saw, wave2 = Saw, xmod = 0;
  float semis1 = 0, semis2 = 0;            // range + tune (+ fine tune)
  float lfoCents1 = 0, lfoCents2 = 0, envCents1 = 0, envCents2 = 0;
  int dcoDyn = 0;
  EnvRoute dcoEnv, mixEnv, vcfEnv;
  float mix1 = 0, mix2 = 0, mixEnvDepth = 0;
  int mixDyn = 0;
  int hpf = 1;
  float hpfG = 0;
  float cutoff = 0, k = 0, poleRatio = 1, vcfLfoCents = 0, vcfEnvCents = 0, vcfKey = 0;
  int vcfDyn = 0;
  float vcaGain = 0;
  int vcaDyn = 0;
  bool vcaGate = false;
  float a1 = 0, d1 = 0, s1 = 0, r1 = 0, a2 = 0, d2 = 0, s2 = 0, r2 = 0;
  float kf1 = 0, kf2 = 0;
  float lfoDelay = 0;
  float perfVibCents = 0;   // mod wheel x bend LFO depth, after touch vibrato
  float brilliance = 0;     // after touch, cents
  float volume = 1;         // after touch
  float bendSemis = 0;
  float portaTau = 0;
  float unisonGain = 1;
};

// ---- one voice ---------------------------------------------------------------------------------
struct Engine::Voice {
  int note = -1;
  int velocity = 100;
  bool active = false;
  bool gate = false;        // key held (or kept by the pedal)
  bool keyDown = false;
  bool sustained = false;
  std::uint64_t order = 0;
  float pitch = 60;         // current note with portamento, semitones
  float detune = 0;         // unison spread, cents
  Dco dco1, dco2;
  Decimator dec;
  std::uint32_t noise1 = 1, noise2 = 2;
  std::uint32_t skew = 3;    // the phase between the DCOs at a new note
  // What the audio loop reads in this control block (set when the block starts).
  bool live = false;         // has this block's values (a voice started since waits for the next)
  double inc1 = 0, inc2 = 0;  // phase per sample of the doubled rate
  double inc1Step = 0, inc2Step = 0;
  float G = 0, inv = 1, fbDiv = 1, drive = 0.5f;
  float vcaNow = 0, vcaStep = 0, mx1 = 0, mx2 = 0, m1Step = 0, m2Step = 0;
  std::uint64_t runClock = 0;  // the sample the DCO phases were last brought up to
  Env env1, env2;
  float gateLevel = 0;
  float hpfS = 0;
  std::array<float, 4> s{};  // ladder states
  float g = 0.1f;            // ladder coefficient, pole frequency
  float k = 0;
  float mix1 = 0, mix2 = 0;
  float vca = 0;             // gain at the end of the last block
  float lfoTime = 0;
  // Stealing: the voice fades out over a few blocks, then starts the waiting note.
  bool fading = false;
  float fadeGain = 1;
  int pendingNote = -1, pendingVelocity = 0;
  float pendingFrom = 60;

  void start(int n, int vel, float fromPitch, bool retrigger, std::uint64_t ord, std::uint64_t now) {
    if (!active) {
      s = {};
      hpfS = 0;
      vca = 0;
      vcaNow = 0;
      env1.kill();
      env2.kill();
      gateLevel = 0;
      dco1.clear();
      dco2.clear();
      dec.clear();
      live = false;
      // The DCOs run free while the voice is silent: each has gone on at its last pitch. The two
      // timers are set one after the other, so each note finds its own phase between them.
      const double elapsed = 2.0 * static_cast<double>(now - runClock);
      auto advance = [elapsed](double& p, double inc) {
        const double q = p + elapsed * inc;
        p = q - std::floor(q);
      };
      advance(dco1.phase, inc1);
      advance(dco2.phase, inc2);
      dco2.phase += static_cast<double>(xorshift(skew) >> 8) * (1.0 / 16777216.0);
      if (dco2.phase >= 1.0) dco2.phase -= 1.0;
      runClock = now;
    }
    if (!active || retrigger) lfoTime = 0;
    note = n;
    velocity = vel;
    active = true;
    gate = true;
    keyDown = true;
    sustained = false;
    fading = false;
    fadeGain = 1;
    order = ord;
    pitch = fromPitch;
    if (retrigger || env2.stage == Env::Idle) {
      env1.gateOn();
      env2.gateOn();
    }
  }
  void release() {
    gate = false;
    keyDown = false;
    sustained = false;
    env1.gateOff();
    env2.gateOff();
  }
  void silence() {
    active = false;
    note = -1;
    gate = false;
    keyDown = false;
    sustained = false;
    fading = false;
    fadeGain = 1;
    pendingNote = -1;
    env1.kill();
    env2.kill();
    gateLevel = 0;
    vca = 0;
    vcaNow = 0;
    live = false;
  }
};

}  // namespace zephyra::synth
