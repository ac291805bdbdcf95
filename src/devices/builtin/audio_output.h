#pragma once
// The built-in voice's audio output: the synth engine on an audio stream, with every stream
// operation (open, start, stop, close, and finding the sound card) on a worker thread of its own.
// The window thread only hands over requests and reads the state; it never waits on the audio
// system (a JACK server that froze, a PulseAudio that does not answer). A request that finds the
// worker stuck in the system for more than StuckMs leaves that worker behind and starts a new one.
//
// The order of choice (automatic): JACK natively when a server answers, else PulseAudio (which
// PipeWire serves too), else ALSA; the latter two through the audio module (audio_module.h),
// loaded at their first use. A stream that is lost (the JACK server went away, the device was
// unplugged) is told once, and the worker opens it again as soon as the system answers again.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/audio_stream.h"
#include "platform/types.h"
#include "synth/memories.h"

namespace zephyra::platform {

class Host;

class AudioOutput {
 public:
  enum class State { Stopped, Starting, Running, Failed };
  static constexpr int StuckMs = 2000;
  static constexpr int ListWaitMs = 250;

  explicit AudioOutput(Host* host);
  // Stops the stream; waits for the worker at most 300 ms (a stuck one is left to end on its own).
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts the stream with that choice; tone: the messages that set the voice to the tone it holds
  // now (a whole tone and the patch values), memories: its memories. What send() queues from now
  // on plays after them. Does nothing while Starting or Running with the same choice.
  void start(const AudioChoice& choice, Bytes tone, const synth::ToneMemories& memories);
  void stop();
  State state() const { return state_; }
  // Why the last start failed or the stream was lost (plain words).
  std::string error() const { return error_; }
  // Told on the UI thread: a start failed, or a running stream was lost (each once).
  void setProblemHandler(std::function<void(const std::string&)> handler) { onProblem_ = std::move(handler); }
  // Called when a stream runs again after it was lost (with the tone to bring the voice to).
  void setToneSource(std::function<Bytes()> tone) { toneSource_ = std::move(tone); }

  // For the voice's audio thread: MIDI bytes, whole messages (UI thread). False when the queue is
  // full; true and dropped while not Starting or Running.
  bool send(const std::uint8_t* data, std::size_t size);

  // A clip of mono audio (`rate` frames a second) played from its start beside the voice, added
  // to both channels; a clip that still plays stops; null stops it (UI thread). False while not
  // Starting or Running.
  bool playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate);

  // What runs (valid while Running).
  unsigned sampleRate() const;
  std::string apiName() const { return api_; }
  std::string deviceName() const { return device_; }

  // Tests and the end: waits until the worker has carried out every request (at most ms).
  bool waitIdle(int ms);

  // The systems that can be chosen ("jack" natively; "pulse", "alsa" through the module) and the
  // output devices of one: the sound cards or sinks, never another program's ports. Asks the
  // system (call it when a list is shown) beside the caller, who waits at most ListWaitMs (a
  // second for a system's first list): a system that does not answer by then gives the list it
  // gave last (empty the first time), and the answer, when it comes, is kept for the next call.
  static std::vector<std::string> apis();
  static std::vector<std::string> devices(const std::string& api);

 private:
  struct Shared;
  struct Command;
  void post(Command command);
  void ensureWorker();
  void onResult(int generation, int kind, const std::string& text, const std::string& api,
                const std::string& device);  // UI thread

  Host* host_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<bool> alive_;  // posted results check it
  State state_ = State::Stopped;
  AudioChoice choice_;
  int generation_ = 0;
  int stopsPending_ = 0;       // stops handed over, not yet carried out
  bool startDeferred_ = false;  // a start waits for them
  Bytes deferredTone_;
  synth::ToneMemories memories_ = synth::ToneMemories::factory();
  bool dropped_ = false;  // messages were dropped since the tone the stream started with
  std::string error_, api_, device_;
  std::function<void(const std::string&)> onProblem_;
  std::function<Bytes()> toneSource_;
};

}  // namespace zephyra::platform
