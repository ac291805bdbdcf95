// The audio module (zephyra-audio.so): RtAudio's PulseAudio and ALSA outputs, and PipeWire's
// default sink. Loaded by the program only when the built-in voice plays through them (see
// devices/builtin/audio_module.h).
#include "devices/builtin/audio_module.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

namespace zephyra::platform {

namespace {

unsigned chooseRate(const RtAudio::DeviceInfo& info) {
  if (info.preferredSampleRate > 0) return info.preferredSampleRate;
  for (unsigned r : {48000u, 44100u})
    if (std::find(info.sampleRates.begin(), info.sampleRates.end(), r) != info.sampleRates.end()) return r;
  return info.sampleRates.empty() ? 48000u : info.sampleRates.front();
}

// RtAudio's error callback carries no user pointer: it reaches the stream that is open (one at a
// time) through this pointer.
class RtStream;
std::atomic<RtStream*> g_open{nullptr};

class RtStream final : public AudioStream {
 public:
  RtStream(const std::string& api, const StreamCallbacks& cb) : api_(api), cb_(cb) {}
  ~RtStream() override {
    if (rt_) {
      try {
        if (rt_->isStreamRunning()) rt_->stopStream();
      } catch (...) {
      }
      try {
        if (rt_->isStreamOpen()) rt_->closeStream();
      } catch (...) {
      }
    }
    RtStream* self = this;
    g_open.compare_exchange_strong(self, nullptr);
  }
  unsigned rate() const override { return rate_; }
  unsigned block() const override { return block_; }
  std::string api() const override { return api_; }
  std::string device() const override { return device_; }

  bool open(const AudioChoice& choice, std::string& why) {
    const RtAudio::Api id = RtAudio::getCompiledApiByName(api_);
    if (id == RtAudio::UNSPECIFIED) {
      why = "the audio system \"" + api_ + "\" is not available";
      return false;
    }
    try {
      rt_ = std::make_unique<RtAudio>(id);
      rt_->showWarnings(false);
      const unsigned count = rt_->getDeviceCount();
      if (count == 0) {
        why = "no audio output device was found";
        return false;
      }
      unsigned index = count;
      if (choice.device.empty()) {
        index = rt_->getDefaultOutputDevice();
      } else {
        for (unsigned i = 0; i < count; ++i)
          if (rt_->getDeviceInfo(i).name == choice.device) index = i;
      }
      if (index >= count) {
        why = choice.device.empty() ? "there is no default audio output" : "the audio device \"" + choice.device + "\" is not there";
        return false;
      }
      const RtAudio::DeviceInfo info = rt_->getDeviceInfo(index);
      if (!info.probed || info.outputChannels == 0) {
        why = "the audio device \"" + info.name + "\" has no output";
        return false;
      }
      const unsigned rate = chooseRate(info);
      RtAudio::StreamParameters params;
      params.deviceId = index;
      params.nChannels = std::min(2u, info.outputChannels);
      channels_ = params.nChannels;
      RtAudio::StreamOptions options;
      options.flags = RTAUDIO_NONINTERLEAVED;
      options.streamName = "Zephyra JX-8P";
      unsigned frames = choice.blockFrames;
      g_open = this;
      rt_->openStream(&params, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtStream::audio, this, &options,
                      &RtStream::error);
      if (!rt_->isStreamOpen()) {
        why = "the audio device \"" + info.name + "\" could not be opened";
        return false;
      }
      rate_ = rt_->getStreamSampleRate();
      block_ = frames;
      rt_->startStream();
      if (!rt_->isStreamRunning()) {
        why = "the audio device \"" + info.name + "\" could not be started";
        return false;
      }
      device_ = info.name;
      return true;
    } catch (const RtAudioError& e) {
      why = e.getMessage();
    } catch (const std::exception& e) {
      why = e.what();
    }
    return false;
  }

 private:
  static int audio(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<RtStream*>(user);
    auto* o = static_cast<float*>(out);
    self->cb_.render(self->cb_.user, o, self->channels_ > 1 ? o + frames : nullptr, frames);
    return 0;
  }
  static void error(RtAudioError::Type type, const std::string& text) {
    RtStream* s = g_open.load();
    if (!s || type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    if (!s->lostTold_.exchange(true) && s->cb_.lost) s->cb_.lost(s->cb_.user, text.c_str());
  }

  std::string api_;
  StreamCallbacks cb_;
  std::unique_ptr<RtAudio> rt_;
  unsigned rate_ = 0, block_ = 0, channels_ = 2;
  std::string device_;
  std::atomic<bool> lostTold_{false};
};

// ---- PipeWire's default sink ---------------------------------------------------------------------

struct SinkQuery {
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_proxy* metadata = nullptr;
  spa_hook registryHook{}, coreHook{}, metadataHook{};
  // (pw_main_loop_quit from a timer: the answer did not come in time.)
  std::map<std::string, std::string> descriptionByName;
  std::string defaultName;
  int pending = 0;
  bool metadataBound = false;
  bool secondRound = false;
};

// {"name":"alsa_output.pci-0000_00_1f.3.analog-stereo"} -> the name.
std::string jsonName(const char* value) {
  if (!value) return {};
  const char* at = std::strstr(value, "\"name\"");
  if (!at) return {};
  at = std::strchr(at + 6, '"');
  if (!at) return {};
  const char* end = std::strchr(at + 1, '"');
  return end ? std::string(at + 1, end) : std::string();
}

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
  auto& q = *static_cast<SinkQuery*>(data);
  if (subject == PW_ID_CORE && key && std::strcmp(key, "default.audio.sink") == 0) q.defaultName = jsonName(value);
  return 0;
}

const pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, onMetadataProperty};

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto& q = *static_cast<SinkQuery*>(data);
  if (!props) return;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (!cls || !name || std::strcmp(cls, "Audio/Sink") != 0) return;
    const char* desc = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
    q.descriptionByName[name] = desc ? desc : name;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !q.metadataBound) {
    const char* mname = spa_dict_lookup(props, "metadata.name");
    if (!mname || std::strcmp(mname, "default") != 0) return;
    q.metadataBound = true;
    q.metadata = static_cast<pw_proxy*>(pw_registry_bind(q.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (q.metadata)
      pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(q.metadata), &q.metadataHook, &kMetadataEvents, &q);
  }
}

const pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, onGlobal, nullptr};

void onDone(void* data, uint32_t id, int seq) {
  auto& q = *static_cast<SinkQuery*>(data);
  if (id != PW_ID_CORE || seq != q.pending) return;
  // The first round lists the objects (and binds the metadata); a second one brings its values.
  if (q.metadata && !q.secondRound) {
    q.secondRound = true;
    q.pending = pw_core_sync(q.core, PW_ID_CORE, 0);
    return;
  }
  pw_main_loop_quit(q.loop);
}

void onCoreError(void* data, uint32_t, int, int, const char*) { pw_main_loop_quit(static_cast<SinkQuery*>(data)->loop); }

void onTimeout(void* data, uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); }

class Module final : public AudioModule {
 public:
  std::vector<std::string> apis() override {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<std::string> names;
    for (RtAudio::Api a : compiled)
      if (a == RtAudio::LINUX_PULSE || a == RtAudio::LINUX_ALSA) names.push_back(RtAudio::getApiName(a));
    return names;
  }

  std::vector<std::string> devices(const std::string& api) override {
    std::vector<std::string> names;
    const RtAudio::Api id = RtAudio::getCompiledApiByName(api);
    if (id != RtAudio::LINUX_PULSE && id != RtAudio::LINUX_ALSA) return names;
    try {
      RtAudio rt(id);
      rt.showWarnings(false);
      const unsigned count = rt.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
        if (info.probed && info.outputChannels > 0) names.push_back(info.name);
      }
    } catch (...) {
    }
    return names;
  }

  std::unique_ptr<AudioStream> open(const std::string& api, const AudioChoice& choice, const StreamCallbacks& cb,
                                    std::string& error) override {
    auto s = std::make_unique<RtStream>(api, cb);
    if (!s->open(choice, error)) return nullptr;
    return s;
  }

  std::string pipewireDefaultSink(int timeoutMs) override {
    static std::once_flag init;
    std::call_once(init, [] { pw_init(nullptr, nullptr); });
    SinkQuery q;
    q.loop = pw_main_loop_new(nullptr);
    if (!q.loop) return {};
    pw_context* context = pw_context_new(pw_main_loop_get_loop(q.loop), nullptr, 0);
    if (context) q.core = pw_context_connect(context, nullptr, 0);
    std::string result;
    if (q.core) {
      static const pw_core_events coreEvents = {PW_VERSION_CORE_EVENTS, nullptr, onDone, nullptr, onCoreError,
                                                nullptr, nullptr, nullptr, nullptr};
      pw_core_add_listener(q.core, &q.coreHook, &coreEvents, &q);
      q.registry = pw_core_get_registry(q.core, PW_VERSION_REGISTRY, 0);
      if (q.registry) {
        pw_registry_add_listener(q.registry, &q.registryHook, &kRegistryEvents, &q);
        q.pending = pw_core_sync(q.core, PW_ID_CORE, 0);
        spa_source* timer = pw_loop_add_timer(pw_main_loop_get_loop(q.loop), onTimeout, q.loop);
        timespec value{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1'000'000};
        pw_loop_update_timer(pw_main_loop_get_loop(q.loop), timer, &value, nullptr, false);
        pw_main_loop_run(q.loop);
        const auto it = q.descriptionByName.find(q.defaultName);
        if (it != q.descriptionByName.end()) result = it->second;
        if (q.metadata) pw_proxy_destroy(q.metadata);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(q.registry));
      }
      pw_core_disconnect(q.core);
    }
    if (context) pw_context_destroy(context);
    pw_main_loop_destroy(q.loop);
    return result;
  }
};

}  // namespace

}  // namespace zephyra::platform

extern "C" __attribute__((visibility("default"))) zephyra::platform::AudioModule* zephyra_audio_module() {
  static zephyra::platform::Module module;
  return &module;
}
