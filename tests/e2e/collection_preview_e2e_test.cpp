// A preview from the collection's cache on a real JACK server: the clip handed to the built-in
// JX-8P's audio output (through the devices' public BuiltinSynth interface, as the collection
// window does) sounds on the voice's ports as the clip is, at the server's rate whatever rate it
// was made at, and a stop silences it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"
#include "jack_support.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

class BuiltinHost : public platform::HeadlessHost {
 public:
  platform::MidiDevices& midi() override { return *devices; }
  std::unique_ptr<platform::BuiltinMidiDevices> devices;
};

// Records the voice's left port.
class Recorder {
 public:
  Recorder() {
    jack_status_t st{};
    client_ = jack_client_open("zephyra-preview-e2e", JackNoStartServer, &st);
    if (!client_) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ring_ = jack_ringbuffer_create(sizeof(float) * 48000 * 4);
    jack_set_process_callback(client_, &Recorder::process, this);
    jack_activate(client_);
  }
  ~Recorder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    if (ring_) jack_ringbuffer_free(ring_);
  }
  bool connect(const char* pattern) {
    const char** p = jack_get_ports(client_, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const bool ok = p && p[0] && jack_connect(client_, p[0], jack_port_name(port_)) == 0;
    if (p) jack_free(p);
    return ok;
  }
  bool ok() const { return client_ && port_; }
  unsigned rate() const { return jack_get_sample_rate(client_); }
  void start() { on_ = true; }
  std::vector<float> take() {
    on_ = false;
    std::vector<float> out(jack_ringbuffer_read_space(ring_) / sizeof(float));
    jack_ringbuffer_read(ring_, reinterpret_cast<char*>(out.data()), out.size() * sizeof(float));
    return out;
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Recorder*>(arg);
    if (!self->on_) return 0;
    jack_ringbuffer_write(self->ring_, static_cast<const char*>(jack_port_get_buffer(self->port_, frames)),
                          frames * sizeof(float));
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_ringbuffer_t* ring_ = nullptr;
  std::atomic<bool> on_{false};
};

TEST(CollectionPreviewE2E, AClipPlaysOnTheVoicesPortsAtTheServersRateAndAStopSilencesIt) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;
  BuiltinHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  platform::BuiltinSynth& synth = *host.devices->builtinSynth();
  EXPECT_EQ(synth.audioRate(), 0u);

  // A clip made at half the server's rate: 1 s of 500 Hz at 0.25, then silence. The first clip
  // starts the audio output (nothing else was sent to the voice).
  Recorder rec;
  ASSERT_TRUE(rec.ok());
  const unsigned clipRate = rec.rate() / 2;
  auto clip = std::make_shared<std::vector<float>>(clipRate);
  for (std::size_t i = 0; i < clip->size(); ++i)
    (*clip)[i] = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 500.0 * static_cast<double>(i) / clipRate));
  ASSERT_TRUE(synth.playClip(clip, clipRate));
  ASSERT_TRUE(host.devices->voice().waitAudioIdle(5000));
  host.doEvents();
  ASSERT_EQ(synth.audioRate(), rec.rate()) << host.devices->voice().audioError();
  ASSERT_TRUE(rec.connect("^Zephyra:JX-8P "));

  // Played again from its start, recorded whole.
  rec.start();
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(synth.playClip(clip, clipRate));
  std::this_thread::sleep_for(1300ms);
  const std::vector<float> x = rec.take();
  ASSERT_GT(x.size(), rec.rate());
  std::size_t first = 0;
  while (first < x.size() && std::fabs(x[first]) < 1e-3f) ++first;
  ASSERT_LT(first + rec.rate(), x.size());
  // One second long at the server's rate, 500 Hz, the clip's level (0.25 peak: RMS 0.177).
  double sum = 0;
  int crossings = 0;
  for (std::size_t i = first; i < first + rec.rate(); ++i) {
    sum += static_cast<double>(x[i]) * x[i];
    if (i > first && (x[i - 1] < 0) != (x[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(std::sqrt(sum / rec.rate()), 0.177, 0.01);
  EXPECT_NEAR(crossings, 1000, 4);
  double after = 0;
  for (std::size_t i = first + rec.rate() + 64; i < x.size(); ++i) after = std::max(after, static_cast<double>(std::fabs(x[i])));
  EXPECT_LT(after, 1e-4) << "the clip ends where it ends";

  // A stop in the middle: silence from the next cycle on.
  rec.start();
  ASSERT_TRUE(synth.playClip(clip, clipRate));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(synth.playClip(nullptr, 0));
  std::this_thread::sleep_for(200ms);
  const std::vector<float> y = rec.take();
  ASSERT_GT(y.size(), rec.rate() / 4);
  double early = 0, late = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (i < rec.rate() / 5) early = std::max(early, static_cast<double>(std::fabs(y[i])));
    if (i + rec.rate() / 10 > y.size()) late = std::max(late, static_cast<double>(std::fabs(y[i])));
  }
  EXPECT_GT(early, 0.2);
  EXPECT_LT(late, 1e-4);
}

}  // namespace
}  // namespace zephyra
