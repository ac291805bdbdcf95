#pragma once
// An open audio stream of the built-in voice, whatever system plays it: JACK natively (on the
// kept client, jack_audio_out.h) or PulseAudio / ALSA (libpulse, libasound) in the audio module that is
// loaded when such a stream is first wanted (audio_module.h). Made and destroyed on the voice's
// audio worker thread only (audio_output.h), never on the window thread: a stuck system holds up
// the worker, not the program.
#include <memory>
#include <string>
#include <vector>

namespace zephyra::platform {

// Which audio output the voice plays through (kept in the settings by the program).
struct AudioChoice {
  // "" (automatic: JACK when a server runs, else PulseAudio, else ALSA), "jack", "pulse" or "alsa".
  std::string api;
  // The output device by its name as audioDevices() lists it; "" = the system's default output.
  std::string device;
  // Frames per block asked of the device (at most 256; JACK plays at the server's period).
  unsigned blockFrames = 256;
  // JACK: whether the voice's ports connect to the sound card's playback ports.
  bool connectPorts = true;
};

// What a stream calls. render: on the audio thread, frames of the left and right channel;
// lost: from any thread, once, when the stream stopped for good (the server went away, the device
// was unplugged); rateChanged: from the system's thread, the stream now runs at another rate (the
// voice is made again for it).
struct StreamCallbacks {
  void (*render)(void* user, float* left, float* right, unsigned frames) = nullptr;
  void (*lost)(void* user, const char* reason) = nullptr;
  void (*rateChanged)(void* user, unsigned rate) = nullptr;
  void* user = nullptr;
};

class AudioStream {
 public:
  // Stops the stream and closes it; no callback runs after it returns.
  virtual ~AudioStream() = default;
  // The rate and the block size it runs at, the system's name ("jack", "pulse", "alsa") and the
  // device it plays to.
  virtual unsigned rate() const = 0;
  virtual unsigned block() const = 0;
  virtual std::string api() const = 0;
  virtual std::string device() const = 0;
};

}  // namespace zephyra::platform
