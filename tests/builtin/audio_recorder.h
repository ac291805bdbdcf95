#pragma once
// What the built-in JX-8P's end-to-end tests share: a JACK client that records the voice's audio
// ports, and a playback device on a private PipeWire.
#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace zephyra::test {

// A JACK client with two audio inputs that records what reaches them.
class AudioRecorder {
 public:
  AudioRecorder() {
    jack_status_t status{};
    client_ = jack_client_open("zephyra-audio-rec", JackNoStartServer, &status);
    if (!client_) return;
    for (int i = 0; i < 2; ++i) {
      ports_[i] = jack_port_register(client_, i == 0 ? "left" : "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      rings_[i] = jack_ringbuffer_create(sizeof(float) * 48000 * 8);
    }
    jack_set_process_callback(client_, &AudioRecorder::process, this);
    jack_activate(client_);
  }
  ~AudioRecorder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    for (auto* r : rings_)
      if (r) jack_ringbuffer_free(r);
  }
  bool ok() const { return client_ != nullptr; }
  jack_client_t* client() const { return client_; }
  std::uint32_t rate() const { return jack_get_sample_rate(client_); }
  // Audio output ports whose names match the pattern.
  std::vector<std::string> outputs(const std::string& pattern) const {
    std::vector<std::string> names;
    if (const char** p = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
      for (const char** q = p; *q; ++q) names.emplace_back(*q);
      jack_free(p);
    }
    return names;
  }
  bool connect(const std::string& from, int input) {
    return jack_connect(client_, from.c_str(), jack_port_name(ports_[input])) == 0;
  }
  void start() { recording_ = true; }
  // What was recorded on one input so far.
  std::vector<float> take(int input) {
    std::vector<float> out(jack_ringbuffer_read_space(rings_[input]) / sizeof(float));
    jack_ringbuffer_read(rings_[input], reinterpret_cast<char*>(out.data()), out.size() * sizeof(float));
    return out;
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<AudioRecorder*>(arg);
    if (!self->recording_.load()) return 0;
    for (int i = 0; i < 2; ++i) {
      const auto* buf = static_cast<const float*>(jack_port_get_buffer(self->ports_[i], frames));
      jack_ringbuffer_write(self->rings_[i], reinterpret_cast<const char*>(buf), frames * sizeof(float));
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  jack_ringbuffer_t* rings_[2] = {nullptr, nullptr};
  std::atomic<bool> recording_{false};
};

// A playback device as a sound card gives one: jackd's dummy driver has its system:playback
// ports, a private PipeWire with only its dummy driver has none, so there a null sink is made
// (zephyra-test-sink), as a desktop's sound card would appear. Empty when there
// is a place to play to, else the reason.
inline std::string providePlaybackDevice() {
  if (!e2e::onPipeWire()) return {};
  AudioRecorder probe;
  if (!probe.ok()) return "no JACK client on PipeWire";
  // (Our own sink, not any playback port: PipeWire's PulseAudio server makes a stand-in sink while
  // there is none, and takes it away when one comes.)
  auto playback = [&probe] {
    const char** p = jack_get_ports(probe.client(), "^zephyra-test-sink:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (p) jack_free(p);
    return p != nullptr;
  };
  if (playback()) return {};
  const char* argv[] = {"pw-cli", "create-node", "adapter",
                        "{ factory.name=support.null-audio-sink node.name=zephyra-test-sink "
                        "node.description=zephyra-test-sink media.class=Audio/Sink object.linger=true "
                        "audio.position=[FL FR] }",
                        nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "pw-cli", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return "pw-cli could not be started";
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "pw-cli could not make a null sink";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!playback()) {
    if (std::chrono::steady_clock::now() > end) return "the null sink's ports did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace zephyra::test
