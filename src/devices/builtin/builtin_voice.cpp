#include "devices/builtin/builtin_voice.h"

#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/host.h"

namespace zephyra::platform {

namespace {

// RtAudio's error callback carries no user pointer: it reaches the voice whose stream is open
// (one at a time) through this pointer.
std::atomic<BuiltinVoice*> g_streamOwner{nullptr};

// True when a JACK server answers now; never starts one.
bool jackAnswers() {
  jack_status_t status{};
  jack_client_t* c = jack_client_open("Zephyra probe", JackNoStartServer, &status);
  if (!c) return false;
  jack_client_close(c);
  return true;
}

// On PipeWire's JACK the block size is the graph's quantum (1024 frames by default), not a
// server setting: a client asks for its latency when it opens (PIPEWIRE_LATENCY, read by
// PipeWire's libjack; jackd's ignores it). Asked once, unless the user set it; the program's other
// JACK clients open with it too (short blocks suit the MIDI ports as well).
void askPipeWireForShortBlocks(unsigned frames) {
  static const bool asked = [frames] {
    const std::string latency = std::to_string(frames) + "/48000";
    return ::setenv("PIPEWIRE_LATENCY", latency.c_str(), 0) == 0;
  }();
  (void)asked;
}

RtAudio::Api apiByName(const std::string& name) { return RtAudio::getCompiledApiByName(name); }

// The automatic order: JACK (low latency, and what a JACK user runs), PulseAudio (PipeWire serves
// it too), ALSA.
std::vector<std::string> candidates(const std::string& api) {
  if (!api.empty()) return {api};
  return {"jack", "pulse", "alsa"};
}

unsigned chooseRate(const RtAudio::DeviceInfo& info) {
  if (info.preferredSampleRate > 0) return info.preferredSampleRate;
  for (unsigned r : {48000u, 44100u})
    if (std::find(info.sampleRates.begin(), info.sampleRates.end(), r) != info.sampleRates.end()) return r;
  return info.sampleRates.empty() ? 48000u : info.sampleRates.front();
}

}  // namespace

struct AudioCallbacks {
  static int audio(void* out, void*, unsigned frames, double, RtAudioStreamStatus status, void* user) {
    return static_cast<BuiltinVoice*>(user)->render(static_cast<float*>(out), frames, status);
  }
  static void error(RtAudioError::Type type, const std::string& text) {
    if (BuiltinVoice* v = g_streamOwner.load()) v->noticeProblem(text);
    (void)type;
  }
};

BuiltinVoice::BuiltinVoice(Host* host) : host_(host), alive_(std::make_shared<bool>(true)) {
  mirror_ = synth::ToneState::initial();
  mirrorSink_.voice = this;
}

BuiltinVoice::~BuiltinVoice() {
  close();
  alive_.reset();
}

void BuiltinVoice::setAudioChoice(const AudioChoice& choice) {
  choice_ = choice;
  choice_.blockFrames = std::clamp(choice_.blockFrames, 16u, 256u);
  if (running_.load()) {
    close();
    startAudio();
  }
}

BuiltinVoice::AudioState BuiltinVoice::audioState() const {
  if (running_.load()) {
    if (deviceLost_.load() || !audio_ || !audio_->isStreamRunning()) return AudioState::Failed;
    return AudioState::Running;
  }
  return failed_ ? AudioState::Failed : AudioState::Stopped;
}

bool BuiltinVoice::startAudio() {
  if (running_.load() && audioState() == AudioState::Running) return true;
  close();
  std::string error;
  if (open(error)) {
    failed_ = false;
    error_.clear();
    return true;
  }
  fail(error);
  return false;
}

void BuiltinVoice::stopAudio() {
  close();
  failed_ = false;
}

void BuiltinVoice::fail(const std::string& error) {
  failed_ = true;
  error_ = error;
  if (!host_) return;
  std::weak_ptr<bool> alive = alive_;
  host_->post([this, alive, error] {
    if (alive.expired()) return;
    if (onProblem_) onProblem_(error);
  });
}

void BuiltinVoice::noticeProblem(const std::string& text) {
  // From RtAudio, on its own thread or inside a call of ours: look on the UI thread whether the
  // stream still runs.
  if (!host_) return;
  std::weak_ptr<bool> alive = alive_;
  host_->post([this, alive, text] {
    if (alive.expired() || !running_.load() || deviceLost_.load()) return;
    if (audio_ && audio_->isStreamRunning()) return;  // a passing warning
    deviceLost_ = true;
    close();
    fail("The audio output stopped (" + text + "). The built-in JX-8P is silent until audio is started again.");
  });
}

bool BuiltinVoice::open(std::string& error) {
  deviceLost_ = false;
  std::string why;
  for (const std::string& api : candidates(choice_.api)) {
    const RtAudio::Api id = apiByName(api);
    if (id == RtAudio::UNSPECIFIED) {
      why = "the audio system \"" + api + "\" is not available";
      continue;
    }
    if (id == RtAudio::UNIX_JACK) askPipeWireForShortBlocks(choice_.blockFrames);
    if (id == RtAudio::UNIX_JACK && !jackAnswers()) {
      why = "no JACK server runs";
      continue;
    }
    try {
      auto rt = std::make_unique<RtAudio>(id);
      rt->showWarnings(false);
      const unsigned count = rt->getDeviceCount();
      if (count == 0) {
        why = "no audio output device was found";
        continue;
      }
      unsigned index = count;
      if (choice_.device.empty()) {
        index = rt->getDefaultOutputDevice();
      } else {
        for (unsigned i = 0; i < count; ++i)
          if (rt->getDeviceInfo(i).name == choice_.device) index = i;
      }
      if (index >= count) {
        why = choice_.device.empty() ? "there is no default audio output" : "the audio device \"" + choice_.device + "\" is not there";
        continue;
      }
      const RtAudio::DeviceInfo info = rt->getDeviceInfo(index);
      if (!info.probed || info.outputChannels == 0) {
        why = "the audio device \"" + info.name + "\" has no output";
        continue;
      }
      const unsigned rate = chooseRate(info);
      RtAudio::StreamParameters params;
      params.deviceId = index;
      params.nChannels = std::min(2u, info.outputChannels);
      params.firstChannel = 0;
      RtAudio::StreamOptions options;
      options.flags = RTAUDIO_NONINTERLEAVED | (choice_.connectPorts ? 0 : RTAUDIO_JACK_DONT_CONNECT);
      options.streamName = choice_.clientName;
      unsigned frames = choice_.blockFrames;

      // Everything the audio thread touches exists before the stream starts.
      engine_ = std::make_unique<synth::Engine>(rate);
      engine_->setMemories(memories_);
      const auto tone = mirror_.wholeToneMessage(mirror_.lastChannel);
      engine_->midi(tone.data(), tone.size());
      std::uint8_t patch[7 + 2 * synth::jx8p::PatchSize + 1] = {0xF0, 0x41, 0x36, mirror_.lastChannel, 0x21, 0x30, 0x01};
      for (int k = 0; k < synth::jx8p::PatchSize; ++k) {
        patch[7 + 2 * k] = static_cast<std::uint8_t>(k);
        patch[8 + 2 * k] = mirror_.patch[static_cast<std::size_t>(k)] & 0x7F;
      }
      patch[sizeof patch - 1] = 0xF7;
      engine_->midi(patch, sizeof patch);
      std::uint8_t stale[256];
      while (queue_.pop(stale, sizeof stale) > 0) {
      }
      channels_ = params.nChannels;

      g_streamOwner = this;
      rt->openStream(&params, nullptr, RTAUDIO_FLOAT32, rate, &frames, &AudioCallbacks::audio, this, &options,
                     &AudioCallbacks::error);
      if (!rt->isStreamOpen()) {
        why = "the audio device \"" + info.name + "\" could not be opened";
        continue;
      }
      rate_ = rt->getStreamSampleRate();
      if (rate_ != rate) {
        rt->closeStream();
        why = "the audio device \"" + info.name + "\" did not take the sample rate";
        continue;
      }
      block_ = frames;
      running_ = true;
      rt->startStream();
      if (!rt->isStreamRunning()) {
        running_ = false;
        rt->closeStream();
        why = "the audio device \"" + info.name + "\" could not be started";
        continue;
      }
      apiName_ = api;
      deviceName_ = info.name;
      audio_ = std::move(rt);
      return true;
    } catch (const RtAudioError& e) {
      running_ = false;
      why = e.getMessage();
    } catch (const std::exception& e) {
      running_ = false;
      why = e.what();
    }
  }
  error = "No audio output could be opened for the built-in JX-8P: " + why + ".";
  return false;
}

void BuiltinVoice::close() {
  if (audio_) {
    try {
      if (audio_->isStreamRunning()) audio_->stopStream();
    } catch (...) {
    }
    try {
      if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (...) {
    }
    audio_.reset();
  }
  running_ = false;
  BuiltinVoice* self = this;
  g_streamOwner.compare_exchange_strong(self, nullptr);
}

bool BuiltinVoice::send(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return true;
  mirrorParser_.feed(data, size, mirrorSink_);
  if (!running_.load() || size > 4096) return true;
  return queue_.push(data, size);
}

int BuiltinVoice::render(float* out, unsigned frames, unsigned status) {
  if (status) xruns_.fetch_add(1, std::memory_order_relaxed);
  synth::Engine* e = engine_.get();
  if (!e || !running_.load(std::memory_order_acquire)) {
    std::fill(out, out + static_cast<std::size_t>(frames) * channels_, 0.0f);
    return 0;
  }
  for (int k = 0; k < 64; ++k) {
    const std::size_t n = queue_.pop(scratch_.data(), scratch_.size());
    if (n == 0) break;
    e->midi(scratch_.data(), n);
  }
  e->render(out, channels_ > 1 ? out + frames : nullptr, frames);
  return 0;
}

std::vector<std::string> BuiltinVoice::audioApis() {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  std::vector<std::string> names;
  for (RtAudio::Api a : apis)
    if (a != RtAudio::RTAUDIO_DUMMY) names.push_back(RtAudio::getApiName(a));
  return names;
}

std::vector<std::string> BuiltinVoice::audioDevices(const std::string& api) {
  std::vector<std::string> names;
  const RtAudio::Api id = apiByName(api);
  if (id == RtAudio::UNSPECIFIED || (id == RtAudio::UNIX_JACK && !jackAnswers())) return names;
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

}  // namespace zephyra::platform
