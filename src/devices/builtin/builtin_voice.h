#pragma once
// The built-in JX-8P voice on a real audio device: the synth engine rendered by an RtAudio
// stream (JACK, PulseAudio - which PipeWire also serves - or ALSA) at the device's rate, in blocks
// of at most 256 frames. MIDI bytes from the UI thread reach the audio thread through a lock-free
// single-producer queue; the audio thread neither allocates nor locks.
//
// The UI thread keeps a mirror of the tone the voice holds (decoded from the same bytes, in the
// same way), so the tone can be sent back as a JX-8P does when a tone button is pressed without
// asking the audio thread.
//
// When no audio device can be opened (or the device goes away) the voice says so through
// audioState() / audioError() and the problem handler (called on the UI thread through
// Host::post); MIDI bytes are then taken and dropped, never refused, so the program works on as a
// librarian. A JACK server is never started: JACK is used only when one answers already.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/spsc_queue.h"
#include "synth/engine.h"
#include "synth/memories.h"
#include "synth/midi_parser.h"
#include "synth/tone_state.h"

class RtAudio;

namespace zephyra::platform {

class Host;

// Which audio output the voice plays through (kept in the settings by the program).
struct AudioChoice {
  // "" (automatic: JACK when a server runs, else PulseAudio, else ALSA), "jack", "pulse" or "alsa".
  std::string api;
  // The output device by its name as audioDevices() lists it; "" = the system's default output.
  std::string device;
  // Frames per block asked of the device (at most 256).
  unsigned blockFrames = 256;
  // JACK: the client name, and whether its ports connect to the system's playback ports.
  std::string clientName = "Zephyra JX-8P";
  bool connectPorts = true;
};

class BuiltinVoice {
 public:
  enum class AudioState { Stopped, Running, Failed };

  explicit BuiltinVoice(Host* host);
  ~BuiltinVoice();
  BuiltinVoice(const BuiltinVoice&) = delete;
  BuiltinVoice& operator=(const BuiltinVoice&) = delete;

  // A new choice takes effect at once when audio runs (it restarts), else at the next start.
  void setAudioChoice(const AudioChoice& choice);
  const AudioChoice& audioChoice() const { return choice_; }

  // Opens the chosen output and starts the voice. True when it runs (also when it ran already);
  // false when no audio device could be opened: state Failed, audioError() in plain words, and
  // the problem handler is told once for this attempt.
  bool startAudio();
  void stopAudio();
  AudioState audioState() const;
  std::string audioError() const { return error_; }
  void setAudioProblemHandler(std::function<void(const std::string&)> handler) { onProblem_ = std::move(handler); }

  // What runs (valid while Running).
  unsigned sampleRate() const { return rate_; }
  unsigned blockFrames() const { return block_; }
  std::string apiName() const { return apiName_; }
  std::string deviceName() const { return deviceName_; }
  // Blocks the device reported as late (under- or overflows) since the start.
  std::uint64_t xruns() const { return xruns_.load(); }

  // MIDI bytes for the voice, whole messages (UI thread). False only when audio runs and the
  // queue is full (the audio thread stalled); dropped, and true, while audio does not run.
  bool send(const std::uint8_t* data, std::size_t size);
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

  // The audio systems compiled in ("jack", "pulse", "alsa") and the output devices of one.
  static std::vector<std::string> audioApis();
  static std::vector<std::string> audioDevices(const std::string& api);

 private:
  struct Mirror : synth::MidiSink {
    BuiltinVoice* voice = nullptr;
    void channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override;
    void sysex(const std::uint8_t* data, std::size_t size) override;
  };

  friend struct AudioCallbacks;
  int render(float* out, unsigned frames, unsigned status);
  void noticeProblem(const std::string& text);  // any thread
  bool open(std::string& error);
  void close();
  void fail(const std::string& error);

  Host* host_;
  AudioChoice choice_;
  std::unique_ptr<RtAudio> audio_;
  std::unique_ptr<synth::Engine> engine_;
  SpscByteQueue<65536> queue_;
  std::array<std::uint8_t, 1024> scratch_{};  // audio thread: bytes taken from the queue
  synth::ToneState mirror_;
  synth::ToneMemories memories_ = synth::ToneMemories::factory();
  std::function<void()> memoriesChanged_;
  synth::MidiParser mirrorParser_;
  Mirror mirrorSink_;
  std::atomic<bool> running_{false};
  std::atomic<bool> deviceLost_{false};
  std::atomic<std::uint64_t> xruns_{0};
  bool failed_ = false;
  std::string error_;
  unsigned rate_ = 0, block_ = 0, channels_ = 2;
  std::string apiName_, deviceName_;
  std::function<void(const std::string&)> onProblem_;
  std::shared_ptr<bool> alive_;  // posted work checks it before touching this object
};

}  // namespace zephyra::platform
