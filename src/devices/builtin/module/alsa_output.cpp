// The built-in voice on ALSA: a PCM opened without blocking (a device another program holds
// answers at once instead of holding up the open), filled by a thread of its own that waits for
// room at most 100 ms at a time, so that closing is quick whatever the device does. The devices
// listed are ALSA's named playback PCMs (as `aplay -L` shows them); "default" is the system
// default, which the list's own default entry stands for.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "module/outputs.h"

namespace zephyra::platform {

namespace {

using Clock = std::chrono::steady_clock;

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA's messages go to stderr by default; a device that cannot be opened is told in our own words.
void quietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&ignoreAlsaMessage); });
}

class AlsaStream final : public AudioStream {
 public:
  explicit AlsaStream(const StreamCallbacks& cb) : cb_(cb) {}
  ~AlsaStream() override {
    quit_ = true;
    if (thread_.joinable()) thread_.join();  // it waits at most 100 ms at a time
    if (pcm_) {
      snd_pcm_drop(pcm_);
      snd_pcm_close(pcm_);
    }
  }
  unsigned rate() const override { return rate_; }
  unsigned block() const override { return block_; }
  std::string api() const override { return "alsa"; }
  std::string device() const override { return device_; }

  bool open(const AudioChoice& choice, std::string& why) {
    quietAlsa();
    const std::string name = choice.device.empty() ? "default" : choice.device;
    device_ = name;
    int err = snd_pcm_open(&pcm_, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      pcm_ = nullptr;
      if (err == -EBUSY)
        why = "the audio device \"" + name + "\" is in use by another program";
      else if (err == -ENOENT && choice.device.empty())
        why = "ALSA has no sound card";
      else
        why = "the audio device \"" + name + "\" could not be opened (" + snd_strerror(err) + ")";
      return false;
    }
    if (!setUp(choice.blockFrames, why)) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

 private:
  bool setUp(unsigned blockFrames, std::string& why) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    const auto bad = [&](const char* what) {
      why = "the audio device \"" + device_ + "\" " + what;
      return false;
    };
    if (snd_pcm_hw_params_any(pcm_, hw) < 0) return bad("gives no settings");
    if (snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
      return bad("takes no interleaved audio");
    format_ = SND_PCM_FORMAT_UNKNOWN;
    for (snd_pcm_format_t f : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE})
      if (snd_pcm_hw_params_test_format(pcm_, hw, f) == 0) {
        format_ = f;
        break;
      }
    if (format_ == SND_PCM_FORMAT_UNKNOWN || snd_pcm_hw_params_set_format(pcm_, hw, format_) < 0)
      return bad("takes none of the sample formats the voice plays");
    channels_ = 2;
    if (snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels_) < 0 || channels_ == 0)
      return bad("has no channel to play on");
    unsigned rate = 48000;
    if (snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr) < 0) return bad("takes no sample rate");
    snd_pcm_uframes_t period = std::clamp(blockFrames, 64u, 1024u);
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = period * 3;
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    if (snd_pcm_hw_params(pcm_, hw) < 0) return bad("refused the voice's settings");
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    rate_ = rate;
    block_ = static_cast<unsigned>(std::max<snd_pcm_uframes_t>(period, 16));
    bufferFrames_ = static_cast<unsigned>(std::max<snd_pcm_uframes_t>(buffer, block_));

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm_, sw);
    snd_pcm_sw_params_set_avail_min(pcm_, sw, block_);
    snd_pcm_sw_params_set_start_threshold(pcm_, sw, block_);
    snd_pcm_sw_params(pcm_, sw);
    if (snd_pcm_prepare(pcm_) < 0) return bad("could not be started");
    const std::size_t n = static_cast<std::size_t>(block_) * channels_;
    left_.assign(block_, 0.0f);
    right_.assign(block_, 0.0f);
    bytes_.assign(n * 4, 0);
    return true;
  }

  void tellLost(const char* reason) {
    if (!lostTold_.exchange(true) && cb_.lost) cb_.lost(cb_.user, reason);
  }

  // One block rendered and converted to the device's format, in bytes_.
  void renderBlock() {
    cb_.render(cb_.user, left_.data(), right_.data(), block_);
    const unsigned ch = channels_;
    for (unsigned i = 0; i < block_; ++i) {
      for (unsigned c = 0; c < ch; ++c) {
        const float v = std::clamp(c == 0 ? left_[i] : (c == 1 ? right_[i] : 0.0f), -1.0f, 1.0f);
        const std::size_t at = static_cast<std::size_t>(i) * ch + c;
        if (format_ == SND_PCM_FORMAT_FLOAT_LE) {
          std::memcpy(&bytes_[at * 4], &v, 4);
        } else if (format_ == SND_PCM_FORMAT_S32_LE) {
          const auto s = static_cast<std::int32_t>(std::lrint(v * 2147483392.0));
          std::memcpy(&bytes_[at * 4], &s, 4);
        } else {
          const auto s = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
          std::memcpy(&bytes_[at * 2], &s, 2);
        }
      }
    }
  }

  // Writes blocks whenever the device has room. A device that takes audio faster than it plays
  // (ALSA's null device, a file) is held to the clock, one buffer ahead at most; the clock starts
  // again each time the device itself is full, so that a card whose clock runs a little fast is
  // never held back by ours.
  void run() {
    auto anchor = Clock::now();
    double written = 0;  // frames since the anchor, counting those queued at it
    while (!quit_) {
      const int ready = snd_pcm_wait(pcm_, 100);
      if (quit_) break;
      if (ready < 0 && !recover(ready)) return;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!recover(static_cast<int>(avail))) return;
        continue;
      }
      if (avail < static_cast<snd_pcm_sframes_t>(block_)) {
        anchor = Clock::now();
        written = static_cast<double>(bufferFrames_) - static_cast<double>(avail);
        continue;
      }
      while (!quit_ && avail >= static_cast<snd_pcm_sframes_t>(block_)) {
        const double played = std::chrono::duration<double>(Clock::now() - anchor).count() * rate_;
        const double ahead = written - played - bufferFrames_;
        if (ahead > 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(1e6 * ahead / rate_) + 200));
          break;
        }
        renderBlock();
        unsigned done = 0;
        while (done < block_ && !quit_) {
          const std::size_t at = static_cast<std::size_t>(done) * channels_ * snd_pcm_format_physical_width(format_) / 8;
          const snd_pcm_sframes_t w = snd_pcm_writei(pcm_, &bytes_[at], block_ - done);
          if (w == -EAGAIN) {
            snd_pcm_wait(pcm_, 100);
            continue;
          }
          if (w < 0) {
            if (!recover(static_cast<int>(w))) return;
            continue;
          }
          done += static_cast<unsigned>(w);
        }
        written += block_;
        avail -= block_;
      }
    }
  }

  // An underrun or a suspend is mended; anything else (the device went away) ends the stream.
  bool recover(int err) {
    if (err == -EAGAIN || err == -EINTR) return true;
    if (snd_pcm_recover(pcm_, err, 1) == 0) return true;
    tellLost(err == -ENODEV ? "the audio device went away" : "the audio device stopped");
    return false;
  }

  StreamCallbacks cb_;
  snd_pcm_t* pcm_ = nullptr;
  snd_pcm_format_t format_ = SND_PCM_FORMAT_UNKNOWN;
  unsigned channels_ = 2, rate_ = 48000, block_ = 256, bufferFrames_ = 768;
  std::string device_;
  std::vector<float> left_, right_;
  std::vector<unsigned char> bytes_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> lostTold_{false};
};

}  // namespace

std::vector<std::string> AlsaDevices() {
  quietAlsa();
  std::vector<std::string> names;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return names;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* io = snd_device_name_get_hint(*h, "IOID");
    // Playback PCMs (no IOID: both ways). "null" plays nowhere; "default" is the list's default
    // entry; the surround and digital outputs want more channels or a receiver.
    const bool playback = !io || std::strcmp(io, "Output") == 0;
    if (name && playback) {
      const std::string n = name;
      const bool skip = n == "null" || n == "default" || n.rfind("surround", 0) == 0 || n.rfind("iec958", 0) == 0 ||
                        n.rfind("usbstream", 0) == 0;
      if (!skip && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    free(name);
    free(io);
  }
  snd_device_name_free_hint(hints);
  return names;
}

std::unique_ptr<AudioStream> OpenAlsa(const AudioChoice& choice, const StreamCallbacks& callbacks,
                                      std::string& error) {
  auto s = std::make_unique<AlsaStream>(callbacks);
  if (!s->open(choice, error)) return nullptr;
  return s;
}

}  // namespace zephyra::platform
