#include "synth/engine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ZEPHYRA_SYNTH_FTZ 1
#endif

namespace zephyra::synth {

using namespace jx8p;

namespace {

constexpr float Pi = 3.14159265358979f;

// ---- value -> quantity -----------------------------------------------------------------------

// Piecewise interpolation of log(quantity) over value: the times of the envelopes.
template <std::size_t N>
float logInterp(const std::array<float, N>& v, const std::array<float, N>& q, float x) {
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
float attackSeconds(float v) {
  static constexpr std::array<float, 7> val{0, 7, 16, 32, 64, 96, 127};
  static constexpr std::array<float, 7> sec{0.0010f, 0.0019f, 0.029f, 0.098f, 0.687f, 5.0f, 34.2f};
  return logInterp(val, sec, v);
}

// Decay and release: the time constant of the exponential, seconds.
float decaySeconds(float v) {
  static constexpr std::array<float, 5> val{0, 16, 64, 96, 127};
  static constexpr std::array<float, 5> sec{0.0012f, 0.026f, 0.506f, 3.6f, 24.5f};
  return logInterp(val, sec, v);
}

// VCF cutoff in cents above MIDI note 0.
float cutoffCents(float k) { return 0.0988f * k * k + 115.03f * k - 1474.0f; }

// Resonance: the feedback k of the ladder (< 4: it never self-oscillates), chosen so that the
// peak of the response over its pass band is +4 / +8 / +16 / +24 / +31 dB at 64 / 80 / 96 / 112 /
// 127 (in between by straight lines; below 64 k falls linearly to 0). The peak of
// (1 + k) / |(1 + jw)^4 + k| is found numerically, once, into a table over the value.
double ladderPeakDb(double k) {
  double best = 0;
  for (double w = 0.0; w <= 1.2; w += 0.002) {
    const double re1 = 1.0 - w * w, im1 = 2.0 * w;  // (1 + jw)^2
    const double re = re1 * re1 - im1 * im1 + k, im = 2.0 * re1 * im1;
    best = std::max(best, (1.0 + k) / std::sqrt(re * re + im * im));
  }
  return 20.0 * std::log10(best);
}
double kForPeakDb(double db) {
  double lo = 0.0, hi = 3.999;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ladderPeakDb(mid) < db ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}
const std::array<float, 128>& resonanceTable() {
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
float resonanceK(float v) {
  const auto& t = resonanceTable();
  v = std::clamp(v, 0.0f, 127.0f);
  const int i = std::min(static_cast<int>(v), 126);
  const float f = v - static_cast<float>(i);
  return t[static_cast<std::size_t>(i)] + f * (t[static_cast<std::size_t>(i + 1)] - t[static_cast<std::size_t>(i)]);
}
float maxK() { return resonanceTable()[127]; }

// LFO rate, Hz.
float lfoHz(float v) { return 0.537f * std::pow(2.664f, (v - 64.0f) / 16.0f); }
// LFO delay: the time until the modulation is full (half waiting, half fading in), seconds.
float lfoDelaySeconds(float v) { return 5.0f * (v / 127.0f) * (v / 127.0f); }
// Portamento: the time constant of the glide, seconds.
float portamentoSeconds(int v) { return v <= 0 ? 0.0f : 0.003f * std::pow(2.0f, static_cast<float>(v) / 14.5f); }
// Bend range in semitones by lever position.
constexpr std::array<float, 4> BendSemitones{2, 3, 4, 7};

// Velocity: the VCA at velocity 40 against 127 for dynamics 1 / 2 / 3 (dB), linear in dB over
// velocity. The same factor scales the envelope depths of the DCO, mixer and VCF.
float dynamicsGain(int position, int velocity) {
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
EnvRoute envRoute(int value) {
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

inline float onePoleG(float fc, float fs) {
  const float g = std::tan(Pi * std::min(fc, 0.45f * fs) / fs);
  return g / (1.0f + g);
}

}  // namespace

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

// ---- construction ------------------------------------------------------------------------------

Engine::Engine(double sampleRate)
    : fs_(std::clamp(sampleRate, 8000.0, 384000.0)), invFs_(static_cast<float>(1.0 / fs_)) {
  voices_ = new Voice[Voices];
  g_ = new Globals;
  chorusBuf_ = new float[ChorusSize]();
  bus_ = new float[ControlBlock]();
  for (int i : {tp::DCO1_LFO, tp::DCO1_ENV, tp::DCO2_FTune, tp::DCO2_LFO, tp::DCO2_ENV, tp::Mixer_DCO1,
                tp::Mixer_DCO2, tp::Mixer_ENV, tp::VCF_Cutoff, tp::VCF_Res, tp::VCF_LFO, tp::VCF_ENV,
                tp::VCF_Keyfollow, tp::VCA_Level, tp::LFO_Delay, tp::LFO_Rate, tp::ENV1_Attack, tp::ENV1_Decay,
                tp::ENV1_Sustain, tp::ENV1_Release, tp::ENV2_Attack, tp::ENV2_Decay, tp::ENV2_Sustain,
                tp::ENV2_Release})
    smoothed_[static_cast<std::size_t>(i)] = true;
  resonanceTable();  // computed here, not on the audio thread
  // Parameter changes glide: about 16 ms to settle (three time constants).
  smoothCoef_ = static_cast<float>(1.0 - std::exp(-static_cast<double>(ControlBlock) / (fs_ * 0.0053)));
  reset();
}

Engine::~Engine() {
  delete[] voices_;
  delete g_;
  delete[] chorusBuf_;
  delete[] bus_;
}

void Engine::reset() {
  parser_.reset();
  state_ = ToneState::initial();
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    v = Voice{};
    v.noise1 = 0x9E3779B9u + 2u * static_cast<std::uint32_t>(i) * 7919u;
    v.noise2 = 0x7F4A7C15u + (2u * static_cast<std::uint32_t>(i) + 1u) * 104729u;
    // Free-running DCOs: each voice starts at its own phase.
    v.dco1.phase = 0.13f * static_cast<float>(i);
    v.dco2.phase = 0.37f * static_cast<float>(i) - std::floor(0.37f * static_cast<float>(i));
  }
  for (std::size_t i = 0; i < smooth_.size(); ++i) smooth_[i] = state_.tone[i];
  order_ = 0;
  bend_ = bendSmooth_ = modWheel_ = pressure_ = pressureSmooth_ = 0;
  sustainPedal_ = false;
  lastNote_ = -1;
  keyMode_ = state_.patch[pp::KeyMode];
  monoCount_ = 0;
  lfoPhase_ = 0;
  lfoValue_ = 0;
  lfoRandom_ = 0;
  lfoRng_ = 0x1234567u;
  std::fill(chorusBuf_, chorusBuf_ + ChorusSize, 0.0f);
  chorusPos_ = 0;
  chorusPhase_ = 0;
  chorusWet_ = switch3(state_.tone[tp::Chorus_Mode]) > 0 ? 1.0f : 0.0f;
  chorusRate_ = chorusDepth_ = 0;
  wetLpL_ = wetLpR_ = dcL_ = dcR_ = 0;
}

int Engine::soundingVoices() const {
  int n = 0;
  for (int i = 0; i < Voices; ++i) n += voices_[i].active;
  return n;
}

int Engine::voiceNote(int i) const {
  if (i < 0 || i >= Voices || !voices_[i].active) return -1;
  return voices_[i].pendingNote >= 0 ? voices_[i].pendingNote : voices_[i].note;
}

// ---- MIDI --------------------------------------------------------------------------------------

void Engine::midi(const std::uint8_t* data, std::size_t size) {
  parser_.feed(data, size, *this);
  stats_.droppedSysex = parser_.droppedSysex();
}

void Engine::channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  if (channel_ >= 0 && (status & 0x0F) != channel_) return;
  switch (status & 0xF0) {
    case 0x80:
      noteOff(d1);
      break;
    case 0x90:
      if (d2 == 0) {
        noteOff(d1);
      } else {
        noteOn(d1, d2);
      }
      break;
    case 0xB0:
      switch (d1) {
        case 1:
          modWheel_ = static_cast<float>(d2) / 127.0f;
          break;
        case 64:
          sustain(d2 >= 64);
          break;
        case 120:
          allSoundOff();
          break;
        case 121:
          bend_ = 0;
          modWheel_ = 0;
          pressure_ = 0;
          sustain(false);
          break;
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
          allNotesOff();
          break;
        default:
          break;
      }
      break;
    case 0xD0:
      pressure_ = static_cast<float>(d1) / 127.0f;
      break;
    case 0xE0:
      bend_ = static_cast<float>((d2 << 7 | d1) - 8192) / 8192.0f;
      break;
    default:
      // Program change: the voice has no tone memories. Polyphonic pressure: not received.
      break;
  }
}

void Engine::sysex(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t oldKeyMode = state_.patch[pp::KeyMode];
  switch (state_.apply(data, size, channel_)) {
    case SysexKind::WholeTone:
      ++stats_.wholeTones;
      toneChanged();
      break;
    case SysexKind::ToneParams:
      ++stats_.toneParams;
      toneChanged();
      break;
    case SysexKind::PatchParams:
      ++stats_.patchParams;
      if (state_.patch[pp::KeyMode] != oldKeyMode) keyModeChanged();
      break;
    case SysexKind::Program:
      ++stats_.programs;
      break;
    case SysexKind::Ignored:
      ++stats_.ignoredSysex;
      break;
  }
}

void Engine::toneChanged() {
  // While nothing sounds a new value takes effect at once (a note right after a tone starts
  // with that tone); while a note sounds it glides.
  if (soundingVoices() == 0) {
    for (std::size_t i = 0; i < smooth_.size(); ++i) smooth_[i] = state_.tone[i];
    chorusWet_ = switch3(state_.tone[tp::Chorus_Mode] & 0x7F) > 0 ? 1.0f : 0.0f;
  }
}

void Engine::keyModeChanged() {
  allNotesOff();
  monoCount_ = 0;
  keyMode_ = state_.patch[pp::KeyMode];
}

bool Engine::polyMode() const {
  return keyMode_ != keymode::Unison1 && keyMode_ != keymode::Unison2 && keyMode_ != keymode::Mono1 &&
         keyMode_ != keymode::Mono2;
}
bool Engine::legatoMode() const { return keyMode_ == keymode::Unison2 || keyMode_ == keymode::Mono2; }

void Engine::noteOn(int note, int velocity) {
  const bool porta = state_.patch[pp::PortamentoSwitch] >= 64 && state_.patch[pp::PortamentoTime] > 0;
  if (!polyMode()) {
    // Unison and mono: the newest held note sounds.
    int at = -1;
    for (int i = 0; i < monoCount_; ++i)
      if (monoStack_[static_cast<std::size_t>(i)] == note) at = i;
    if (at >= 0) {
      for (int i = at; i + 1 < monoCount_; ++i) {
        monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
        monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
      }
      --monoCount_;
    }
    if (monoCount_ == static_cast<int>(monoStack_.size())) {
      for (int i = 0; i + 1 < monoCount_; ++i) {
        monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
        monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
      }
      --monoCount_;
    }
    const bool wasHeld = monoCount_ > 0;
    monoStack_[static_cast<std::size_t>(monoCount_)] = static_cast<std::uint8_t>(note);
    monoVel_[static_cast<std::size_t>(monoCount_)] = static_cast<std::uint8_t>(velocity);
    ++monoCount_;
    monoGoTo(note, velocity, !(legatoMode() && wasHeld));
    return;
  }

  const float from = porta && lastNote_ >= 0 ? static_cast<float>(lastNote_) : static_cast<float>(note);
  lastNote_ = note;
  ++order_;

  // 1. The voice that plays this note already (held or in its release) strikes it again.
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    if (v.active && !v.fading && v.note == note) {
      v.detune = 0;
      v.start(note, velocity, v.pitch, true, order_);
      return;
    }
  }
  // 2. A silent voice: Poly 1 takes the one silent longest (voices rotate), Poly 2 the lowest.
  int pick = -1;
  for (int i = 0; i < Voices; ++i) {
    const Voice& v = voices_[i];
    if (v.active) continue;
    if (pick < 0 || (keyMode_ != keymode::Poly2 && v.order < voices_[pick].order)) pick = i;
  }
  if (pick >= 0) {
    voices_[pick].detune = 0;
    voices_[pick].start(note, velocity, from, true, order_);
    return;
  }
  // 3. Steal: the oldest voice in its release, else the oldest held one. It fades out in a few
  // milliseconds and then takes the note.
  for (int pass = 0; pass < 2 && pick < 0; ++pass) {
    for (int i = 0; i < Voices; ++i) {
      const Voice& v = voices_[i];
      if (v.fading) continue;
      if (pass == 0 && v.gate) continue;
      if (pick < 0 || v.order < voices_[pick].order) pick = i;
    }
  }
  if (pick < 0) {
    // Every voice is fading already: the youngest waiting note gives way.
    for (int i = 0; i < Voices; ++i)
      if (pick < 0 || voices_[i].order < voices_[pick].order) pick = i;
  }
  Voice& v = voices_[pick];
  v.fading = true;
  v.pendingNote = note;
  v.pendingVelocity = velocity;
  v.pendingFrom = from;
  v.order = order_;
  ++stats_.steals;
}

void Engine::monoGoTo(int note, int velocity, bool retrigger) {
  const bool porta = state_.patch[pp::PortamentoSwitch] >= 64 && state_.patch[pp::PortamentoTime] > 0;
  const int count = keyMode_ == keymode::Mono1 || keyMode_ == keymode::Mono2 ? 1 : Voices;
  ++order_;
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    if (i >= count) {
      if (v.active && v.gate) v.release();
      continue;
    }
    const float from = v.active ? v.pitch : (porta && lastNote_ >= 0 ? static_cast<float>(lastNote_) : static_cast<float>(note));
    v.pendingNote = -1;
    v.detune = count > 1 ? static_cast<float>(fineTuneCents(state_.patch[pp::UDTune] & 0x7F)) * (static_cast<float>(i) - 2.5f) / 2.5f : 0.0f;
    v.start(note, velocity, porta || !v.active ? from : static_cast<float>(note), retrigger, order_);
  }
  lastNote_ = note;
}

void Engine::noteOff(int note) {
  if (!polyMode()) {
    int at = -1;
    for (int i = 0; i < monoCount_; ++i)
      if (monoStack_[static_cast<std::size_t>(i)] == note) at = i;
    if (at < 0) return;
    const bool current = at == monoCount_ - 1;
    for (int i = at; i + 1 < monoCount_; ++i) {
      monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
      monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
    }
    --monoCount_;
    if (!current) return;
    if (monoCount_ > 0) {
      // Back to the previous held note, without a new attack.
      monoGoTo(monoStack_[static_cast<std::size_t>(monoCount_ - 1)], monoVel_[static_cast<std::size_t>(monoCount_ - 1)], false);
      return;
    }
    for (int i = 0; i < Voices; ++i) {
      Voice& v = voices_[i];
      if (!v.active || !v.gate) continue;
      if (sustainPedal_) {
        v.keyDown = false;
        v.sustained = true;
      } else {
        v.release();
      }
    }
    return;
  }
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    if (v.pendingNote == note) {
      // A note released before its stolen voice was free: it never sounds.
      v.pendingNote = -1;
      continue;
    }
    if (!v.active || v.fading || v.note != note || !v.keyDown) continue;
    if (sustainPedal_) {
      v.keyDown = false;
      v.sustained = true;
    } else {
      v.release();
    }
  }
}

void Engine::sustain(bool on) {
  sustainPedal_ = on;
  if (on) return;
  for (int i = 0; i < Voices; ++i)
    if (voices_[i].active && voices_[i].sustained) voices_[i].release();
}

void Engine::allNotesOff() {
  sustainPedal_ = false;
  monoCount_ = 0;
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    v.pendingNote = -1;
    if (v.active && v.gate) v.release();
  }
}

void Engine::allSoundOff() {
  allNotesOff();
  // A quick fade rather than a cut: no click.
  for (int i = 0; i < Voices; ++i)
    if (voices_[i].active) voices_[i].fading = true;
}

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

  // The chorus: I = 0.68 Hz, II = 1.1 Hz and deeper.
  const int chorus = switch3(raw(tp::Chorus_Mode));
  const float wetTarget = chorus > 0 ? 1.0f : 0.0f;
  const float rateTarget = chorus == 2 ? 1.1f : 0.68f;
  const float depthTarget = chorus == 2 ? 0.0024f : 0.0016f;
  const float cc = std::min(1.0f, dt / 0.02f);
  chorusWet_ += (wetTarget - chorusWet_) * cc;
  chorusRate_ += (rateTarget - chorusRate_) * cc;
  chorusDepth_ += (depthTarget - chorusDepth_) * cc;
}

void Engine::renderChunk(float* left, float* right, int n) {
  const float dt = static_cast<float>(n) * invFs_;
  controlUpdate(dt);
  const Globals& g = *g_;
  const float fs = static_cast<float>(fs_);
  std::fill(bus_, bus_ + n, 0.0f);

  for (int vi = 0; vi < Voices; ++vi) {
    Voice& v = voices_[vi];
    if (!v.active) continue;

    // A stolen voice that has faded out takes its waiting note.
    if (v.fading && v.fadeGain <= 0.0f && v.vca <= 0.0f) {
      const int pn = v.pendingNote, pv = v.pendingVelocity;
      const float from = g.portaTau > 0.0f ? v.pendingFrom : static_cast<float>(pn);
      const std::uint64_t ord = v.order;
      v.silence();
      if (pn < 0) continue;
      v.detune = 0;
      v.start(pn, pv, from, true, ord);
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
    const float inc1 = std::min(440.0f * std::exp2(p1 / 12.0f) * invFs_, 0.45f);
    const float inc2 = std::min(440.0f * std::exp2(p2 / 12.0f) * invFs_, 0.45f);

    // Mixer: the env depth moves the DCO-2 level.
    const float mixEnv = envOf(g.mixEnv) * dynamicsGain(g.mixDyn, v.velocity);
    const float m1 = g.mix1, m2 = std::clamp(g.mix2 + g.mixEnvDepth * mixEnv, 0.0f, 1.0f);
    const float m1From = v.mix1, m2From = v.mix2;
    v.mix1 = m1;
    v.mix2 = m2;

    // VCF.
    const float vcfEnv = envOf(g.vcfEnv) * dynamicsGain(g.vcfDyn, v.velocity);
    const float cents = g.cutoff + g.vcfKey * (v.pitch - 36.0f) * 100.0f + lfo * lfoAmt * g.vcfLfoCents +
                        vcfEnv * g.vcfEnvCents + g.brilliance;
    const float fc = 8.1758f * std::exp2(std::clamp(cents, -2400.0f, 15600.0f) / 1200.0f);
    const float gw = std::tan(Pi * std::min(fc, 0.45f * fs) / fs) * g.poleRatio;
    v.g = gw;
    v.k = g.k;
    const float G = gw / (1.0f + gw);
    const float G2 = G * G, G3 = G2 * G, G4 = G3 * G;
    const float inv = 1.0f / (1.0f + gw);
    const float kk = g.k;
    const float fbDiv = 1.0f / (1.0f + kk * G4);
    const float drive = 0.5f * (1.0f + 0.5f * kk);

    // VCA.
    const float src = g.vcaGate ? v.gateLevel : v.env2.level;
    float vcaTarget = g.vcaGain * src * dynamicsGain(g.vcaDyn, v.velocity) * g.volume * g.unisonGain;
    if (v.fading) {
      v.fadeGain = std::max(0.0f, v.fadeGain - 0.25f);  // about 3 ms to silence
      vcaTarget *= v.fadeGain;
    }
    const float vcaFrom = v.vca;
    const float invN = 1.0f / static_cast<float>(n);
    const float vcaStep = (vcaTarget - vcaFrom) * invN;
    const float m1Step = (m1 - m1From) * invN, m2Step = (m2 - m2From) * invN;

    const int w1 = g.wave1, w2 = g.wave2, xm = g.xmod;
    const int hpf = g.hpf;
    const float hG = g.hpfG;
    float s0 = v.s[0], s1 = v.s[1], s2 = v.s[2], s3 = v.s[3], hs = v.hpfS;
    float vca = vcaFrom, mx1 = m1From, mx2 = m2From;
    for (int i = 0; i < n; ++i) {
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
      mx1 += m1Step;
      mx2 += m2Step;
      float x = o1 * mx1 + o2 * mx2;
      // HPF: 0 = bass boost (low shelf), 1 = flat, 2 and 3 = one-pole high-pass.
      if (hpf != 1) {
        const float hv = (x - hs) * hG;
        const float lp = hv + hs;
        hs = lp + hv;
        x = hpf == 0 ? x + 1.2f * lp : x - lp;
      }
      // 24 dB/oct ladder (zero-delay feedback), saturating at its input.
      x *= drive;
      const float S = G3 * s0 * inv + G2 * s1 * inv + G * s2 * inv + s3 * inv;
      const float y4est = (G4 * x + S) * fbDiv;
      const float u = 4.0f * softSat(0.25f * (x - kk * y4est));
      float vv = (u - s0) * G;
      const float y1 = vv + s0;
      s0 = y1 + vv;
      vv = (y1 - s1) * G;
      const float y2 = vv + s1;
      s1 = y2 + vv;
      vv = (y2 - s2) * G;
      const float y3 = vv + s2;
      s2 = y3 + vv;
      vv = (y3 - s3) * G;
      const float y4 = vv + s3;
      s3 = y4 + vv;
      vca += vcaStep;
      bus_[i] += y4 * vca;
    }
    v.s = {s0, s1, s2, s3};
    v.hpfS = hs;
    v.vca = vcaTarget;
  }

  // Chorus (BBD-like: a modulated delay, dry + wet, the two sides in opposite phase), then a DC
  // blocker and a soft limiter that keeps every sample below 0 dBFS.
  const float wet = chorusWet_;
  const float dryGain = 1.0f - 0.45f * wet, wetGain = 0.55f * wet;
  const float center = 0.0035f * fs, depth = chorusDepth_ * fs;
  const float phInc = chorusRate_ * invFs_;
  const float wetLpG = onePoleG(9000.0f, fs);
  const float dcCoef = 1.0f - 2.0f * Pi * 5.0f * invFs_;
  constexpr int Mask = ChorusSize - 1;
  auto limit = [](float x) {
    constexpr float T = 0.7f, Ceiling = 0.98f;
    const float a = std::fabs(x);
    if (a <= T) return x;
    const float y = T + (Ceiling - T) * std::tanh((a - T) / (Ceiling - T));
    return x < 0 ? -y : y;
  };
  for (int i = 0; i < n; ++i) {
    const float dry = bus_[i];
    float l = dry, r = dry;
    chorusBuf_[chorusPos_] = dry;
    if (wet > 1.0e-4f) {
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
      const float wl = tap(center + depth * tri), wr = tap(center - depth * tri);
      float hv = (wl - wetLpL_) * wetLpG;
      const float lpL = hv + wetLpL_;
      wetLpL_ = lpL + hv;
      hv = (wr - wetLpR_) * wetLpG;
      const float lpR = hv + wetLpR_;
      wetLpR_ = lpR + hv;
      l = dry * dryGain + lpL * wetGain;
      r = dry * dryGain + lpR * wetGain;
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
  for (float* st : {&dcL_, &dcR_, &wetLpL_, &wetLpR_})
    if (std::fabs(*st) < 1.0e-15f) *st = 0.0f;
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
    const int n = static_cast<int>(std::min<std::size_t>(ControlBlock, frames - done));
    renderChunk(left + done, right ? right + done : nullptr, n);
    done += static_cast<std::size_t>(n);
  }
#ifdef ZEPHYRA_SYNTH_FTZ
  _mm_setcsr(csr);
#endif
}

}  // namespace zephyra::synth
