#pragma once
// The audio module: what only the built-in voice needs on PulseAudio, ALSA and PipeWire (libpulse,
// libasound and libpipewire), in a shared module of its own (zephyra-audio.so) that is loaded
// the first time such a stream or list is wanted, so that a start-up that never plays the voice
// through them loads none of those libraries. Built from the same sources by the same build as the
// program; the module's entry point hands out the one AudioModule it holds.
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/audio_stream.h"

namespace zephyra::platform {

class AudioModule {
 public:
  virtual ~AudioModule() = default;
  // The systems it plays on: "pulse" and "alsa".
  virtual std::vector<std::string> apis() = 0;
  // The output devices of one ("pulse": the sinks by description, "alsa": the cards' devices).
  virtual std::vector<std::string> devices(const std::string& api) = 0;
  // Opens and starts a stream (null and the reason in plain words when it cannot).
  virtual std::unique_ptr<AudioStream> open(const std::string& api, const AudioChoice& choice,
                                            const StreamCallbacks& callbacks, std::string& error) = 0;
  // PipeWire: the description of the default sink (as PipeWire's JACK names its client), ""
  // when no PipeWire answers within timeoutMs.
  virtual std::string pipewireDefaultSink(int timeoutMs) = 0;
};

// The module's entry point (extern "C", looked up by this name).
using AudioModuleEntry = AudioModule* (*)();
constexpr const char* AudioModuleEntryName = "zephyra_audio_module";

// Loads the module once (thread-safe) and gives it; null when it cannot be loaded (reason in
// `why`). The program looks beside itself in the build tree, else in its installed library folder.
AudioModule* LoadAudioModule(std::string* why = nullptr);

}  // namespace zephyra::platform
