#pragma once
// The built-in JX-8P voice: six voices of two DCOs, mixer, HPF, 24 dB/oct resonant low-pass, VCA,
// two ADSR envelopes, one LFO and the chorus, driven by the MIDI bytes the editor sends.
//
// Real-time safe: after construction nothing allocates, locks or calls the system. midi() and
// render() are called from one thread (the audio thread, or an offline renderer); MIDI bytes that
// arrive between two render() calls take effect at the start of the next block.
//
// Offline rendering is deterministic: the noise and the random LFO come from fixed seeds, and
// the same bytes and block sizes give the same samples.
#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/memories.h"
#include "synth/midi_parser.h"
#include "synth/tone_state.h"

namespace zephyra::synth {

struct EngineStats {
  std::uint32_t wholeTones = 0;
  std::uint32_t toneParams = 0;
  std::uint32_t patchParams = 0;
  std::uint32_t programs = 0;      // memories selected (program changes) or written (bank program messages)
  std::uint32_t ignoredSysex = 0;  // complete SysEx messages not for this voice
  std::uint32_t droppedSysex = 0;  // cut short or too long
  std::uint32_t steals = 0;        // notes that took a sounding voice
};

class Engine final : private MidiSink {
 public:
  static constexpr int Voices = 6;
  static constexpr int ControlBlock = 32;  // samples between two updates of envelopes and LFO

  explicit Engine(double sampleRate = 48000.0);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  double sampleRate() const { return fs_; }
  // MIDI channel 0..15 the voice listens to; -1 (the default) takes every channel.
  void setReceiveChannel(int channel) { channel_ = channel < 0 || channel > 15 ? -1 : channel; }

  // MIDI bytes, in pieces of any size.
  void midi(const std::uint8_t* data, std::size_t size);
  // Renders frames of stereo audio. right may equal nullptr: the left channel alone.
  void render(float* left, float* right, std::size_t frames);
  // Every voice silent at once, the initial tone, controllers and parser reset.
  void reset();

  // The tone and patch values the voice holds now.
  const ToneState& state() const { return state_; }
  // The 64 tone memories and the selected one. A program change selects a memory and plays its
  // tone; the bank program message writes the tone held into a memory (see synth/memories.h).
  const ToneMemories& memories() const { return memories_; }
  // Replaces the memories (the tone held stays): before rendering, or from the render thread.
  void setMemories(const ToneMemories& m) { memories_ = m; }
  const EngineStats& stats() const { return stats_; }
  // Voices that sound now (held, sustained or in their release).
  int soundingVoices() const;
  // The note of voice i, or -1 when it is silent.
  int voiceNote(int i) const;

 private:
  struct Voice;
  struct Globals;

  // MidiSink
  void channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override;
  void sysex(const std::uint8_t* data, std::size_t size) override;

  void noteOn(int note, int velocity);
  void noteOff(int note);
  void allNotesOff();
  void allSoundOff();
  void sustain(bool on);
  void toneChanged();
  void keyModeChanged();
  bool polyMode() const;
  bool legatoMode() const;
  void monoGoTo(int note, int velocity, bool retrigger);

  void controlUpdate(float dt);
  void controlTick();
  void renderSamples(float* left, float* right, int n);

  double fs_;
  float invFs_;
  int channel_ = -1;
  MidiParser parser_;
  ToneState state_;
  ToneMemories memories_ = ToneMemories::factory();
  EngineStats stats_;

  // Parameter smoothing: what the voices read (targets = state_.tone).
  std::array<float, jx8p::ToneSize> smooth_{};
  std::array<bool, jx8p::ToneSize> smoothed_{};
  float smoothCoef_ = 0;

  Voice* voices_ = nullptr;  // Voices, allocated once
  Globals* g_ = nullptr;
  std::uint64_t order_ = 0;  // note-on counter: the age of a voice for stealing
  std::uint64_t clock_ = 0;  // samples rendered since the reset
  int tickLeft_ = 0;         // samples left in the current control block

  // Performance state.
  float bend_ = 0;          // -1..1
  float bendSmooth_ = 0;
  float modWheel_ = 0;      // 0..1
  float pressure_ = 0;      // 0..1
  float pressureSmooth_ = 0;
  bool sustainPedal_ = false;
  int lastNote_ = -1;       // the last note started (portamento starts from it)
  int keyMode_ = 0;
  std::array<std::uint8_t, 16> monoStack_{};  // held notes in unison and mono modes, oldest first
  std::array<std::uint8_t, 16> monoVel_{};
  int monoCount_ = 0;

  // LFO (one for all voices).
  float lfoPhase_ = 0;
  float lfoValue_ = 0;
  float lfoRandom_ = 0;
  std::uint32_t lfoRng_ = 0x1234567u;

  // Chorus, DC blocker and limiter.
  static constexpr int ChorusSize = 8192;  // samples; > 2 x the longest delay at 192 kHz
  float* chorusBuf_ = nullptr;
  int chorusPos_ = 0;
  float chorusPhase_ = 0;
  float chorusWet_ = 0;     // 0..1, glides when the mode changes
  float chorusRate_ = 0;
  struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    static Biquad lowPass(double hz, double fs);
  };
  struct BiquadState {
    float z1 = 0, z2 = 0;
  };
  static constexpr double ChorusWetHz = 8000.0;  // the BBD's input and output filters
  static constexpr float ChorusWetGain = 0.55f, ChorusDryDip = 0.1f;
  // The voices' sum to the output: staged so that chords of real tones stay linear.
  static constexpr float OutputGain = 0.13f;  // the BBD's input and output filters
  Biquad chorusLp_;
  BiquadState chorusIn_, chorusOutL_, chorusOutR_;
  float dcL_ = 0, dcR_ = 0;
  float* bus_ = nullptr;    // one control block of the summed voices
};

}  // namespace zephyra::synth
