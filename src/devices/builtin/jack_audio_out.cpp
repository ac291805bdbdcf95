/*
 * Plays the voice through two output ports on a JACK client and picks the playback ports they
 * connect to. Opening joins the process cycles first, then registers and publishes the ports, then
 * connects them; until the ports are published the process callback returns without rendering. The
 * ports and the shutdown flag are atomics, as JACK's threads and the opening thread share them.
 * The free functions at the end open a stream or answer queries through a short-lived helper.
 */
#include "devices/builtin/jack_audio_out.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>

#include "devices/rtmidi/jack_ports.h"

namespace zephyra::platform {

namespace {

using rtmidi::JackHelper;

// "system:playback_1" gives "system"; a name without a colon comes back whole.
std::string clientOf(const std::string& port) { return port.substr(0, port.find(':')); }

class JackAudioStream final : public AudioStream, rtmidi::JackProcessor {
 public:
  explicit JackAudioStream(const StreamCallbacks& cb) : cb_(cb) {}
  ~JackAudioStream() override {
    // Leaves the cycles before the ports are unregistered, because process() takes its buffers
    // from them.
    jack_.removeProcessor(*this);
    for (std::atomic<jack_port_t*>* p : {&left_, &right_}) {
      if (!gone_) jack_.unregisterPort(p->load());
      p->store(nullptr);
    }
    jack_.close();
  }
  unsigned rate() const override { return rate_; }
  unsigned block() const override { return block_.load(); }
  std::string api() const override { return "jack"; }
  std::string device() const override { return device_; }

  bool open(const AudioChoice& choice, const std::string& defaultSink, std::string& error) {
    jack_.open(JackHelper::KeptClientName);
    if (!jack_.isOpen()) {
      error = "no JACK server runs";
      return false;
    }
    // (Activated with the voice's processor below, in one step.)
    jack_.watchShutdown(gone_, {}, [this] { tellLost("the JACK server went away"); }, false);
    // The server can end between the open and the watch, so the flag is looked at before the
    // client is used further.
    if (gone_) {
      error = "the JACK server went away";
      return false;
    }
    rate_ = jack_.sampleRate();
    block_ = jack_.bufferSize();
    // In the cycles first (the client is active from then on), then the ports: a port of an
    // inactive client could not be connected by anyone who sees it appear.
    if (!jack_.addProcessor(*this)) {
      error = "the JACK server does not run the built-in JX-8P";
      return false;
    }
    const char* names[2] = {"JX-8P L", "JX-8P R"};
    jack_port_t* made[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
      made[i] = jack_.registerPort(names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
      if (!made[i]) {
        // left_ and right_ are not set yet, so the destructor would not know of a first port whose
        // partner failed; it is given back here.
        if (made[0]) jack_.unregisterPort(made[0]);
        error = "the JACK server gave the built-in JX-8P no audio port";
        return false;
      }
    }
    // Right is stored before left, and process() reads left first: once it sees a left port, the
    // right one is visible too.
    right_.store(made[1], std::memory_order_release);
    left_.store(made[0], std::memory_order_release);
    // Left unconnected on request, the stream still counts as open, and device() stays empty.
    if (!choice.connectPorts) return true;
    const std::vector<std::string> playback = ChoosePlaybackPorts(jack_.playbackPorts(), choice.device, defaultSink);
    if (playback.empty()) {
      error = choice.device.empty() ? "the JACK server has no playback ports"
                                    : "the audio device \"" + choice.device + "\" is not there";
      return false;
    }
    device_ = clientOf(playback.front());
    jack_port_t* ours[2] = {left_.load(), right_.load()};
    // With a single playback port both sides go to it (index min(1, 0) = 0); with more, the first
    // two are used.
    for (int i = 0; i < 2; ++i)
      jack_.connect(jack_port_name(ours[i]),
                    playback[std::min<std::size_t>(static_cast<std::size_t>(i), playback.size() - 1)]);
    return true;
  }

 private:
  // Renders straight into JACK's own port buffers, which are valid for this cycle only and so are
  // fetched anew each time.
  void process(std::uint32_t frames) override {
    jack_port_t* const lp = left_.load(std::memory_order_acquire);
    if (!lp) return;  // not registered yet (or any more)
    jack_port_t* const rp = right_.load(std::memory_order_acquire);
    auto* l = static_cast<float*>(jack_port_get_buffer(lp, frames));
    auto* r = rp ? static_cast<float*>(jack_port_get_buffer(rp, frames)) : nullptr;
    cb_.render(cb_.user, l, r, frames);
  }
  void bufferSizeChanged(std::uint32_t frames) override { block_ = frames; }
  void sampleRateChanged(std::uint32_t rate) override {
    // A notice of the rate already in use is ignored; rate_ itself keeps the value from open().
    if (rate != rate_ && cb_.rateChanged) cb_.rateChanged(cb_.user, rate);
  }
  void tellLost(const char* why) {
    // The exchange lets only the first call through, whichever thread it comes from.
    if (!lostTold_.exchange(true) && cb_.lost) cb_.lost(cb_.user, why);
  }

  StreamCallbacks cb_;
  JackHelper jack_;
  std::atomic<jack_port_t*> left_{nullptr}, right_{nullptr};  // set after the client is in the cycles
  std::atomic<bool> gone_{false};
  std::atomic<bool> lostTold_{false};
  unsigned rate_ = 0;
  std::atomic<unsigned> block_{0};
  std::string device_;
};

}  // namespace

// Given system:playback_1, system:playback_2 and hdmi:playback_1, with no device and no default
// sink, the client becomes "system" and its two ports are returned in order. A named device that
// is absent gives an empty list instead of falling back to another card, and open() turns that
// into an error.
std::vector<std::string> ChoosePlaybackPorts(const std::vector<std::string>& physical, const std::string& device,
                                             const std::string& pipewireDefaultSink) {
  std::string client = device;
  if (client.empty()) {
    for (const std::string& p : physical)
      if (!pipewireDefaultSink.empty() && clientOf(p) == pipewireDefaultSink) client = pipewireDefaultSink;
    if (client.empty() && !physical.empty()) client = clientOf(physical.front());
  }
  std::vector<std::string> out;
  for (const std::string& p : physical)
    if (clientOf(p) == client) out.push_back(p);
  return out;
}

std::unique_ptr<AudioStream> OpenJackAudio(const AudioChoice& choice, const StreamCallbacks& callbacks,
                                           const std::string& pipewireDefaultSink, std::string& error) {
  auto s = std::make_unique<JackAudioStream>(callbacks);
  // On failure the stream is destroyed here, and its destructor undoes whatever open() had got
  // done.
  if (!s->open(choice, pipewireDefaultSink, error)) return nullptr;
  return s;
}

bool JackAudioAvailable() {
  JackHelper jack;
  jack.open(JackHelper::KeptClientName);
  return jack.isOpen() && !jack.serverGone();
}

std::vector<std::string> JackAudioDevices() {
  JackHelper jack;
  jack.open(JackHelper::KeptClientName);
  std::vector<std::string> out;
  for (const std::string& p : jack.playbackPorts()) {
    const std::string c = clientOf(p);
    // A card has one port per channel, so its client name turns up repeatedly; it is kept once, in
    // the server's order.
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

}  // namespace zephyra::platform
