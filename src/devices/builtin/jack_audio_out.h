#pragma once
// The built-in voice on JACK, natively: two audio ports on the program's kept JACK client (the
// one that lists the MIDI ports and carries our MIDI output), rendered in JACK's process thread at
// whatever period the server runs (a period change needs nothing; a rate change makes the voice
// anew through rateChanged), connected to the sound card's playback ports: jackd's physical
// playback ports, on PipeWire the default sink's (never another program's ports). The server's end
// is told once through lost.
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/audio_stream.h"

namespace zephyra::platform {

// Opens and starts the stream; null and the reason in plain words when no server answers or the
// ports cannot be made. pipewireDefaultSink: the default sink's JACK client name on PipeWire
// ("" when not known: the first sink then).
std::unique_ptr<AudioStream> OpenJackAudio(const AudioChoice& choice, const StreamCallbacks& callbacks,
                                           const std::string& pipewireDefaultSink, std::string& error);

// Whether a JACK server answers now (never starts one).
bool JackAudioAvailable();
// The sound cards a JACK stream can play to, by the client name of their playback ports ("system";
// on PipeWire the sinks).
std::vector<std::string> JackAudioDevices();

// The playback ports for a device ("" = the default: the one named pipewireDefaultSink when it is
// there, else the first card), out of the server's physical playback ports in order.
std::vector<std::string> ChoosePlaybackPorts(const std::vector<std::string>& physical, const std::string& device,
                                             const std::string& pipewireDefaultSink);

}  // namespace zephyra::platform
