#pragma once
// The built-in JX-8P on a headless host, and a JACK client that listens to one of the voice's
// audio ports: it records what arrives, and finds the first frame above a level after it is armed
// (as a frame of JACK's clock). Shared by the collection's preview test and benchmark.
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"

namespace zephyra::e2e {

// A headless host whose MIDI devices are the built-in ones.
class BuiltinVoiceHost : public platform::HeadlessHost {
 public:
  platform::MidiDevices& midi() override { return *devices; }
  std::unique_ptr<platform::BuiltinMidiDevices> devices;
};

class VoiceRecorder {
 public:
  explicit VoiceRecorder(const char* name, float threshold = 1e-4f) : threshold_(threshold) {
    jack_status_t st{};
    client_ = jack_client_open(name, JackNoStartServer, &st);
    if (!client_) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ring_ = jack_ringbuffer_create(sizeof(float) * 48000 * 4);
    jack_set_process_callback(client_, &VoiceRecorder::process, this);
    if (!port_ || jack_activate(client_) != 0) port_ = nullptr;
  }
  ~VoiceRecorder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    if (ring_) jack_ringbuffer_free(ring_);
  }
  VoiceRecorder(const VoiceRecorder&) = delete;
  VoiceRecorder& operator=(const VoiceRecorder&) = delete;

  bool ok() const { return client_ && port_; }
  // Connects the first audio output whose name matches the pattern (the voice: "^Zephyra:JX-8P ").
  bool connect(const char* pattern) {
    const char** p = jack_get_ports(client_, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const bool done = p && p[0] && jack_connect(client_, p[0], jack_port_name(port_)) == 0;
    if (p) jack_free(p);
    return done;
  }
  unsigned rate() const { return jack_get_sample_rate(client_); }
  unsigned period() const { return jack_get_buffer_size(client_); }
  jack_nframes_t now() const { return jack_frame_time(client_); }

  // Recording: from start() on, what take() returns (and recording stops).
  void start() { recording_ = true; }
  std::vector<float> take() {
    recording_ = false;
    std::vector<float> out(jack_ringbuffer_read_space(ring_) / sizeof(float));
    jack_ringbuffer_read(ring_, reinterpret_cast<char*>(out.data()), out.size() * sizeof(float));
    return out;
  }

  // The first frame above the threshold after arm() (-1 until one came).
  void arm() {
    found_ = -1;
    armed_ = true;
  }
  std::int64_t found() const { return found_.load(); }
  // Nothing above the threshold for two whole cycles from now.
  bool quiet() {
    loud_ = false;
    const auto cycles = cycles_.load();
    while (cycles_.load() < cycles + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !loud_.load();
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<VoiceRecorder*>(arg);
    const auto* x = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
    if (self->recording_) jack_ringbuffer_write(self->ring_, reinterpret_cast<const char*>(x), frames * sizeof(float));
    const jack_nframes_t start = jack_last_frame_time(self->client_);
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (std::fabs(x[i]) <= self->threshold_) continue;
      self->loud_ = true;
      if (self->armed_.exchange(false)) self->found_ = static_cast<std::int64_t>(start) + i;
      break;
    }
    ++self->cycles_;
    return 0;
  }
  float threshold_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_ringbuffer_t* ring_ = nullptr;
  std::atomic<bool> recording_{false}, armed_{false}, loud_{false};
  std::atomic<std::int64_t> found_{-1};
  std::atomic<std::uint64_t> cycles_{0};
};

}  // namespace zephyra::e2e
