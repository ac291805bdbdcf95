#pragma once
// The engine's per-block globals and its voice (shared by the engine's MIDI and render code).
#include <array>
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
  std::uint32_t noise1 = 1, noise2 = 2;
  Env env1, env2;
  float gateLevel = 0;
  float hpfS = 0;
  std::array<float, 4> s{};  // ladder states
  float g = 0.1f;            // ladder coefficient, pole frequency
  float k = 0;
  float drive = 0.5f;
  float mix1 = 0, mix2 = 0;
  float vca = 0;             // gain at the end of the last block
  float lfoTime = 0;
  // Stealing: the voice fades out over a few blocks, then starts the waiting note.
  bool fading = false;
  float fadeGain = 1;
  int pendingNote = -1, pendingVelocity = 0;
  float pendingFrom = 60;

  void start(int n, int vel, float fromPitch, bool retrigger, std::uint64_t ord) {
    if (!active) {
      s = {};
      hpfS = 0;
      vca = 0;
      env1.kill();
      env2.kill();
      gateLevel = 0;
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
  }
};

}  // namespace zephyra::synth
