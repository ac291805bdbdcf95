// The built-in voice on a PulseAudio server (PulseAudio itself, or PipeWire's pipewire-pulse):
// libpulse's threaded main loop, a playback stream to the chosen sink with a short buffer, filled
// from the server's write requests. Nothing here waits on the server without a time limit:
// connecting and asking are bounded, and closing only tells the server (its loop thread is ours).
#include "module/outputs.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace zephyra::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ConnectMs = 2000;  // to reach the server, and for each question asked of it
constexpr unsigned MaxChunk = 4096;

struct Sink {
  std::string name, description;
};

// A connection to the server on a loop thread of its own.
class Connection {
 public:
  ~Connection() { close(); }

  // Connects to the server the environment names (PULSE_SERVER, else the user's); false with the
  // reason when it does not answer in time.
  bool connect(const char* clientName, std::string& why) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return fail(why, "PulseAudio could not be started");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (!context_) return fail(why, "PulseAudio could not be started");
    pa_context_set_state_callback(context_, &Connection::onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return fail(why, "no PulseAudio server runs");
    if (pa_threaded_mainloop_start(loop_) < 0) return fail(why, "PulseAudio could not be started");
    running_ = true;
    const bool ready = waitFor([this] {
      const pa_context_state_t s = pa_context_get_state(context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    lock();
    const bool ok = ready && pa_context_get_state(context_) == PA_CONTEXT_READY;
    unlock();
    if (!ok) return fail(why, ready ? "no PulseAudio server runs" : "the PulseAudio server does not answer");
    return true;
  }

  // Waits (unlocked) until done() holds, at most ConnectMs; false on time-out. done() is called
  // under the loop's lock.
  template <typename F>
  bool waitFor(F done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ConnectMs);
    for (;;) {
      lock();
      const bool d = done();
      unlock();
      if (d) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Runs the operation (made under the lock) and waits until it is done, at most ConnectMs.
  bool await(pa_operation* op) {
    if (!op) return false;
    const bool done = waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    lock();
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    unlock();
    return done;
  }

  std::vector<Sink> sinks(bool* answered = nullptr) {
    struct Acc {
      std::vector<Sink> list;
    } acc;
    lock();
    pa_operation* op = pa_context_get_sink_info_list(
        context_,
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
          if (eol || !info) return;
          static_cast<Acc*>(user)->list.push_back({info->name ? info->name : "",
                                                   info->description ? info->description : ""});
        },
        &acc);
    unlock();
    const bool ok = await(op);
    if (answered) *answered = ok;
    return acc.list;
  }

  // The server's rate and default sink.
  bool serverInfo(unsigned& rate, std::string& defaultSink) {
    struct Acc {
      unsigned rate = 0;
      std::string sink;
    } acc;
    lock();
    pa_operation* op = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* user) {
          auto& a = *static_cast<Acc*>(user);
          if (!info) return;
          a.rate = info->sample_spec.rate;
          a.sink = info->default_sink_name ? info->default_sink_name : "";
        },
        &acc);
    unlock();
    if (!await(op)) return false;
    rate = acc.rate;
    defaultSink = acc.sink;
    return true;
  }

  void lock() { pa_threaded_mainloop_lock(loop_); }
  void unlock() { pa_threaded_mainloop_unlock(loop_); }
  pa_context* context() const { return context_; }
  pa_threaded_mainloop* loop() const { return loop_; }

  // Tells the server nothing more is wanted and ends the loop thread (it never waits on the server).
  void close() {
    if (context_) {
      if (running_) lock();
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
      if (running_) unlock();
    }
    if (loop_) {
      if (running_) pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
    }
    running_ = false;
  }

  // Called on the loop thread when the connection breaks for good.
  std::function<void()> onBroken;

 private:
  bool fail(std::string& why, const char* text) {
    why = text;
    close();
    return false;
  }
  static void onContextState(pa_context* c, void* user) {
    auto* self = static_cast<Connection*>(user);
    const pa_context_state_t s = pa_context_get_state(c);
    if ((s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) && self->onBroken) self->onBroken();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
};

// The sink the user chose, by its description (as the list shows it) or its name.
const Sink* findSink(const std::vector<Sink>& sinks, const std::string& device) {
  for (const Sink& s : sinks)
    if (s.description == device) return &s;
  for (const Sink& s : sinks)
    if (s.name == device) return &s;
  return nullptr;
}

class PulseStream final : public AudioStream {
 public:
  explicit PulseStream(const StreamCallbacks& cb) : cb_(cb) {}
  ~PulseStream() override {
    if (stream_) {
      conn_.lock();
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
      conn_.unlock();
    }
    conn_.close();  // the loop thread has ended: no callback runs after this
  }
  unsigned rate() const override { return rate_; }
  unsigned block() const override { return block_; }
  std::string api() const override { return "pulse"; }
  std::string device() const override { return device_; }

  bool open(const AudioChoice& choice, std::string& why) {
    if (!conn_.connect("Zephyra", why)) return false;
    unsigned serverRate = 0;
    std::string defaultSink;
    if (!conn_.serverInfo(serverRate, defaultSink)) {
      why = "the PulseAudio server does not answer";
      return false;
    }
    bool answered = false;
    const std::vector<Sink> sinks = conn_.sinks(&answered);
    if (!answered) {
      why = "the PulseAudio server does not answer";
      return false;
    }
    std::string sinkName;
    if (!choice.device.empty()) {
      const Sink* s = findSink(sinks, choice.device);
      if (!s) {
        why = "the audio device \"" + choice.device + "\" is not there";
        return false;
      }
      sinkName = s->name;
      device_ = s->description.empty() ? s->name : s->description;
    } else {
      if (sinks.empty()) {
        why = "the PulseAudio server has no sound card";
        return false;
      }
      const Sink* s = findSink(sinks, defaultSink);
      device_ = s ? (s->description.empty() ? s->name : s->description) : defaultSink;
    }
    rate_ = serverRate >= 8000 && serverRate <= 192000 ? serverRate : 48000;
    block_ = std::clamp(choice.blockFrames, 64u, 1024u);
    left_.resize(MaxChunk);
    right_.resize(MaxChunk);

    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_FLOAT32NE;
    sample.rate = rate_;
    sample.channels = 2;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    // A short buffer: the server asks for a block at a time and holds about three.
    pa_buffer_attr attr{};
    const std::uint32_t blockBytes = block_ * 2 * sizeof(float);
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = blockBytes * 3;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = blockBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);

    conn_.lock();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zephyra");
    stream_ = pa_stream_new_with_proplist(conn_.context(), "JX-8P", &sample, &map, props);
    pa_proplist_free(props);
    bool ok = stream_ != nullptr;
    if (ok) {
      pa_stream_set_state_callback(stream_, &PulseStream::onState, this);
      pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this);
      const auto flags =
          static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
      ok = pa_stream_connect_playback(stream_, sinkName.empty() ? nullptr : sinkName.c_str(), &attr, flags, nullptr,
                                      nullptr) == 0;
    }
    conn_.unlock();
    if (!ok) {
      why = "the PulseAudio server gave the built-in JX-8P no stream";
      return false;
    }
    const bool settled = conn_.waitFor([this] {
      const pa_stream_state_t s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    conn_.lock();
    const bool ready = settled && pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (ready) {
      if (const pa_sample_spec* s = pa_stream_get_sample_spec(stream_)) rate_ = s->rate;
      if (const pa_buffer_attr* a = pa_stream_get_buffer_attr(stream_))
        block_ = std::max(1u, static_cast<unsigned>(a->minreq / (2 * sizeof(float))));
    }
    conn_.unlock();
    if (!ready) {
      why = settled ? "the PulseAudio server refused the built-in JX-8P's stream"
                    : "the PulseAudio server does not answer";
      return false;
    }
    // From now on a broken connection is a lost stream (told once).
    conn_.lock();
    conn_.onBroken = [this] { tellLost("the PulseAudio server went away"); };
    conn_.unlock();
    return true;
  }

 private:
  void tellLost(const char* reason) {
    if (!lostTold_.exchange(true) && cb_.lost) cb_.lost(cb_.user, reason);
  }
  static void onState(pa_stream* s, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) self->tellLost("the PulseAudio stream ended");
  }
  // The server wants `bytes` more: rendered in chunks and written interleaved.
  static void onWrite(pa_stream* s, size_t bytes, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    while (bytes >= 2 * sizeof(float)) {
      void* data = nullptr;
      size_t n = bytes;
      if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
      unsigned frames = static_cast<unsigned>(std::min<size_t>(n / (2 * sizeof(float)), MaxChunk));
      if (frames == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      self->cb_.render(self->cb_.user, self->left_.data(), self->right_.data(), frames);
      auto* out = static_cast<float*>(data);
      for (unsigned i = 0; i < frames; ++i) {
        out[2 * i] = self->left_[i];
        out[2 * i + 1] = self->right_[i];
      }
      const size_t written = frames * 2 * sizeof(float);
      if (pa_stream_write(s, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      bytes -= std::min(bytes, written);
    }
  }

  StreamCallbacks cb_;
  Connection conn_;
  pa_stream* stream_ = nullptr;
  unsigned rate_ = 48000, block_ = 256;
  std::string device_;
  std::vector<float> left_, right_;
  std::atomic<bool> lostTold_{false};
};

}  // namespace

std::vector<std::string> PulseDevices() {
  Connection conn;
  std::string why;
  std::vector<std::string> names;
  if (!conn.connect("Zephyra", why)) return names;
  for (const Sink& s : conn.sinks()) names.push_back(s.description.empty() ? s.name : s.description);
  return names;
}

std::unique_ptr<AudioStream> OpenPulse(const AudioChoice& choice, const StreamCallbacks& callbacks,
                                       std::string& error) {
  auto s = std::make_unique<PulseStream>(callbacks);
  if (!s->open(choice, error)) return nullptr;
  return s;
}

}  // namespace zephyra::platform
