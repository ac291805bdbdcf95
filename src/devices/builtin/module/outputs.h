#pragma once
// The audio module's outputs: PulseAudio (pulse_output.cpp) and ALSA (alsa_output.cpp). Each
// stream is opened, and destroyed, on the voice's audio worker thread; each waits on its system
// only with a time limit.
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/audio_stream.h"

namespace zephyra::platform {

// The sinks of the PulseAudio server by their descriptions (empty when none answers in time).
std::vector<std::string> PulseDevices();
// device: a sink's description or name, "" for the server's default sink.
std::unique_ptr<AudioStream> OpenPulse(const AudioChoice& choice, const StreamCallbacks& callbacks, std::string& error);

// ALSA's named playback PCMs, "default" left out (it is the system default).
std::vector<std::string> AlsaDevices();
// device: a PCM name ("hw:0,0", "front:CARD=PCH,DEV=0", "pulse"...), "" for "default".
std::unique_ptr<AudioStream> OpenAlsa(const AudioChoice& choice, const StreamCallbacks& callbacks, std::string& error);

}  // namespace zephyra::platform
