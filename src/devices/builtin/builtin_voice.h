#pragma once
// The built-in JX-8P voice on a real audio device: the synth engine rendered by an audio stream
// (JACK natively, PulseAudio - which PipeWire also serves - or ALSA; see audio_output.h) at the
// device's rate. MIDI bytes from the UI thread reach the audio thread through a lock-free
// single-producer queue; the audio thread neither allocates nor locks. Opening and closing the
// stream happen on a worker thread: the UI thread never waits on the audio system.
//
// The UI thread keeps a mirror of the tone the voice holds (decoded from the same bytes, in the
// same way), so the tone can be sent back as a JX-8P does when a tone button is pressed without
// asking the audio thread.
//
// When no audio device can be opened (or the device goes away) the voice says so through
// audioState() / audioError() and the problem handler (called on the UI thread through
// Host::post); MIDI bytes are then taken and dropped, never refused, so the program works on as a
// librarian. A JACK server is never started: JACK is used only when one answers already. A stream
// lost with its server plays again when the server is back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/audio_output.h"
#include "synth/memories.h"
#include "synth/midi_parser.h"
#include "synth/tone_state.h"

namespace zephyra::platform {

class Host;

class BuiltinVoice {
 public:
  enum class AudioState { Stopped, Starting, Running, Failed };

  explicit BuiltinVoice(Host* host);
  ~BuiltinVoice();
  BuiltinVoice(const BuiltinVoice&) = delete;
  BuiltinVoice& operator=(const BuiltinVoice&) = delete;

  // A new choice takes effect at once when audio runs (it restarts), else at the next start.
  void setAudioChoice(const AudioChoice& choice);
  const AudioChoice& audioChoice() const { return choice_; }

  // Asks for the chosen output to be opened and the voice started (on the worker thread): state
  // Starting, then Running, or Failed with audioError() in plain words and the problem handler
  // told once for this attempt. What is sent meanwhile plays once the stream runs.
  void startAudio();
  void stopAudio();
  AudioState audioState() const;
  std::string audioError() const { return out_.error(); }
  void setAudioProblemHandler(std::function<void(const std::string&)> handler) {
    out_.setProblemHandler(std::move(handler));
  }
  // Waits until the worker has carried out what was asked (tests): at most ms.
  bool waitAudioIdle(int ms) { return out_.waitIdle(ms); }

  // What runs (valid while Running).
  unsigned sampleRate() const { return out_.sampleRate(); }
  std::string apiName() const { return out_.apiName(); }
  std::string deviceName() const { return out_.deviceName(); }

  // MIDI bytes for the voice, whole messages (UI thread). False only when audio runs and the
  // queue is full (the audio thread stalled); dropped, and true, while audio does not run.
  bool send(const std::uint8_t* data, std::size_t size);
  // A clip of mono audio played through the audio output beside the voice (null stops it); the
  // output starts first when it is stopped (UI thread; see AudioOutput::playClip).
  bool playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate);
  // The tone and patch values the voice holds (UI thread).
  const synth::ToneState& tone() const { return mirror_; }

  // Its 64 tone memories and the selected one (UI thread; builtin_memories.cpp). Program changes
  // select, the bank program messages write them, in the mirror as in the engine.
  const synth::ToneMemories& memories() const { return memories_; }
  // Takes memories (kept from an earlier run) while no audio runs: the voice holds the tone of
  // the selected one.
  void setMemories(const synth::ToneMemories& memories);
  // Called on the UI thread after a message wrote or selected a memory.
  void setMemoriesChangedHandler(std::function<void()> handler) { memoriesChanged_ = std::move(handler); }
  // A press of the selected memory's tone button: the voice takes that memory's tone again (the
  // edits since are gone, as on a JX-8P) and the whole-tone message it sends is returned.
  std::array<std::uint8_t, synth::jx8p::WholeToneMessageSize> pressSelectedToneButton();

  // The audio systems that can be chosen ("jack", "pulse", "alsa") and the output devices of one
  // (sound cards and sinks).
  static std::vector<std::string> audioApis() { return AudioOutput::apis(); }
  static std::vector<std::string> audioDevices(const std::string& api) { return AudioOutput::devices(api); }

 private:
  struct Mirror : synth::MidiSink {
    BuiltinVoice* voice = nullptr;
    void channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override;
    void sysex(const std::uint8_t* data, std::size_t size) override;
  };
  // The messages that bring a voice to the tone and patch values of the mirror.
  Bytes toneMessages() const;

  AudioChoice choice_;
  synth::ToneState mirror_;
  synth::ToneMemories memories_ = synth::ToneMemories::factory();
  std::function<void()> memoriesChanged_;
  synth::MidiParser mirrorParser_;
  Mirror mirrorSink_;
  AudioOutput out_;
};

}  // namespace zephyra::platform
