#include "devices/builtin/audio_output.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "devices/builtin/audio_module.h"
#include "devices/builtin/jack_audio_out.h"
#include "devices/builtin/spsc_queue.h"
#include "devices/rtmidi/jack_ports.h"
#include "platform/host.h"
#include "synth/engine.h"

namespace zephyra::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// What the worker tells the window thread.
enum Result { Started, Failed, Lost, Restored, StopDone };

constexpr int RetryMs = 500;  // a lost stream is tried again this often

// The automatic order: JACK (low latency, and what a JACK or PipeWire user runs), PulseAudio
// (PipeWire serves it too), ALSA.
std::vector<std::string> candidates(const std::string& api) {
  if (!api.empty()) return {api};
  return {"jack", "pulse", "alsa"};
}

}  // namespace

struct AudioOutput::Command {
  enum Kind { Start, Stop, Quit } kind = Stop;
  int generation = 0;
  AudioChoice choice;
  Bytes tone;
  synth::ToneMemories memories = synth::ToneMemories::factory();
};

struct AudioOutput::Shared {
  // A clip handed to the audio thread (by pointer through the clip queues: it is made and freed
  // on the window thread, never on the audio thread).
  struct Clip {
    std::shared_ptr<const std::vector<float>> samples;
    unsigned rate = 0;
    double pos = 0;  // audio thread
  };

  Host* host = nullptr;
  AudioOutput* owner = nullptr;  // reached only through posted work that checks alive
  std::weak_ptr<bool> alive;

  std::mutex m;
  std::condition_variable cv;
  std::deque<Command> commands;
  bool busy = false;  // carrying out a request
  std::int64_t busySinceMs = 0;
  bool finished = false;
  std::thread thread;
  std::string lostReason;  // under m
  bool lost = false;       // under m: the stream told it stopped
  unsigned newRate = 0;    // under m: the system runs at another rate now

  // Worker only.
  std::unique_ptr<AudioStream> stream;
  std::unique_ptr<synth::Engine> engine;
  AudioChoice running;
  synth::ToneMemories memories = synth::ToneMemories::factory();  // the voice's, as it last ran
  int runningGeneration = 0;
  bool retrying = false;  // a lost stream is opened again when its system answers

  // The audio thread.
  std::atomic<synth::Engine*> live{nullptr};
  SpscByteQueue<65536> queue;
  std::array<std::uint8_t, 1024> scratch{};
  std::atomic<unsigned> rate{0};
  SpscByteQueue<256> clipsIn;    // Clip* (null: stop), window thread to audio thread
  SpscByteQueue<4096> clipsOut;  // Clip* the audio thread is done with, back to be freed
  Clip* clip = nullptr;          // the one that plays (audio thread; the worker once no stream runs)

  ~Shared() {
    dropClips();
    Clip* c = nullptr;
    while (clipsOut.pop(reinterpret_cast<std::uint8_t*>(&c), sizeof c) == sizeof c) delete c;
  }
  // Worker, no stream running (a stop): the clips handed over are let go of. A clip handed over
  // while the stream opens (or opens again) plays once it runs.
  void dropClips() {
    delete clip;
    clip = nullptr;
    Clip* c = nullptr;
    while (clipsIn.pop(reinterpret_cast<std::uint8_t*>(&c), sizeof c) == sizeof c) delete c;
  }
  void retire(Clip* c) {
    if (c) clipsOut.push(reinterpret_cast<const std::uint8_t*>(&c), sizeof c);  // room for every clip in flight
  }
  // Audio thread: the newest clip handed over, added from its place on (linear interpolation
  // when it was made at another rate).
  void mixClip(float* left, float* right, unsigned frames) {
    Clip* next = nullptr;
    while (clipsIn.pop(reinterpret_cast<std::uint8_t*>(&next), sizeof next) == sizeof next) {
      retire(clip);
      clip = next;
    }
    if (!clip) return;
    const std::vector<float>& x = *clip->samples;
    const unsigned out = rate.load(std::memory_order_relaxed);
    const double step = out ? static_cast<double>(clip->rate) / out : 1.0;
    for (unsigned i = 0; i < frames; ++i) {
      const auto k = static_cast<std::size_t>(clip->pos);
      if (k + 1 >= x.size()) {
        retire(clip);
        clip = nullptr;
        return;
      }
      const double f = clip->pos - static_cast<double>(k);
      const float v = static_cast<float>(x[k] + (x[k + 1] - x[k]) * f);
      left[i] += v;
      if (right) right[i] += v;
      clip->pos += step;
    }
  }

  void tell(int generation, Result kind, const std::string& text = {}, const std::string& api = {},
            const std::string& device = {}) {
    // (Under the lock: a worker left behind at the end loses its host, which may be gone.)
    std::lock_guard lock(m);
    if (!host) return;
    host->post([alive = alive, owner = owner, generation, kind, text, api, device] {
      if (alive.expired()) return;
      owner->onResult(generation, kind, text, api, device);
    });
  }

  static void render(void* user, float* left, float* right, unsigned frames) {
    auto& s = *static_cast<Shared*>(user);
    synth::Engine* e = s.live.load(std::memory_order_acquire);
    if (!e) {
      std::fill(left, left + frames, 0.0f);
      if (right) std::fill(right, right + frames, 0.0f);
      return;
    }
    for (int k = 0; k < 64; ++k) {
      const std::size_t n = s.queue.pop(s.scratch.data(), s.scratch.size());
      if (n == 0) break;
      e->midi(s.scratch.data(), n);
    }
    e->render(left, right, frames);
    s.mixClip(left, right, frames);
  }
  static void onLost(void* user, const char* reason) {
    auto& s = *static_cast<Shared*>(user);
    {
      std::lock_guard lock(s.m);
      s.lost = true;
      s.lostReason = reason ? reason : "";
    }
    s.cv.notify_all();
  }
  static void onRate(void* user, unsigned rate) {
    auto& s = *static_cast<Shared*>(user);
    {
      std::lock_guard lock(s.m);
      s.newRate = rate;
    }
    s.cv.notify_all();
  }

  void closeStream() {
    live.store(nullptr, std::memory_order_release);
    stream.reset();  // no callback runs after this
    if (engine) memories = engine->memories();
    engine.reset();
    std::lock_guard lock(m);
    lost = false;
    newRate = 0;
  }
  void drainQueue() {
    std::uint8_t stale[256];
    while (queue.pop(stale, sizeof stale) > 0) {
    }
  }

  // Opens the stream of the choice (the first system of the automatic order that plays); the
  // voice is made for its rate with the tone. Empty on success, else the reason.
  std::string open(const AudioChoice& choice, const Bytes& tone) {
    const synth::ToneMemories kept = memories;
    closeStream();
    StreamCallbacks cb;
    cb.render = &Shared::render;
    cb.lost = &Shared::onLost;
    cb.rateChanged = &Shared::onRate;
    cb.user = this;
    std::string why;
    for (const std::string& api : candidates(choice.api)) {
      std::string e;
      if (api == "jack") {
        std::string sink;
        if (rtmidi::JackHelper::onPipeWire() && choice.device.empty())
          if (AudioModule* module = LoadAudioModule()) sink = module->pipewireDefaultSink(300);
        stream = OpenJackAudio(choice, cb, sink, e);
      } else if (api == "pulse" || api == "alsa") {
        if (AudioModule* module = LoadAudioModule(&e)) stream = module->open(api, choice, cb, e);
      } else {
        e = "the audio system \"" + api + "\" is not available";
      }
      if (stream) break;
      why = e;
    }
    if (!stream) return why.empty() ? "no audio output device was found" : why;
    rate = stream->rate();
    engine = std::make_unique<synth::Engine>(stream->rate());
    engine->setMemories(kept);
    if (!tone.empty()) engine->midi(tone.data(), tone.size());
    live.store(engine.get(), std::memory_order_release);
    running = choice;
    return {};
  }

  void run() {
    for (;;) {
      Command c;
      bool haveCommand = false, lostNow = false;
      unsigned rateNow = 0;
      std::string reason;
      {
        std::unique_lock lock(m);
        busy = false;
        cv.notify_all();
        const auto ready = [&] { return !commands.empty() || lost || newRate != 0; };
        if (retrying)
          cv.wait_for(lock, std::chrono::milliseconds(RetryMs), ready);
        else
          cv.wait(lock, ready);
        if (!commands.empty()) {
          c = std::move(commands.front());
          commands.pop_front();
          haveCommand = true;
        } else if (lost) {
          lostNow = true;
          reason = lostReason;
        } else if (newRate != 0) {
          rateNow = newRate;
        }
        busy = true;
        busySinceMs = nowMs();
      }
      if (haveCommand) {
        if (c.kind == Command::Quit) break;
        retrying = false;
        if (c.kind == Command::Stop) {
          closeStream();
          drainQueue();
          dropClips();
          tell(c.generation, StopDone);
          continue;
        }
        runningGeneration = c.generation;
        memories = c.memories;
        const std::string why = open(c.choice, c.tone);
        if (why.empty())
          tell(c.generation, Started, {}, stream->api(), stream->device());
        else
          tell(c.generation, Failed, "No audio output could be opened for the built-in JX-8P: " + why + ".");
        continue;
      }
      if (lostNow) {
        const std::string api = stream ? stream->api() : std::string();
        closeStream();
        tell(runningGeneration, Lost, reason, api);
        retrying = true;
        continue;
      }
      if (rateNow != 0 || retrying) {
        // Opened again: after a loss once the system answers, after a rate change at once. The
        // window thread brings the voice to its tone (what was queued meanwhile is stale).
        if (!open(running, {}).empty()) {
          retrying = true;
          continue;
        }
        retrying = false;
        drainQueue();
        tell(runningGeneration, Restored, {}, stream->api(), stream->device());
      }
    }
    closeStream();
    std::lock_guard lock(m);
    finished = true;
    busy = false;
    cv.notify_all();
  }
};

AudioOutput::AudioOutput(Host* host) : host_(host), alive_(std::make_shared<bool>(true)) {}

AudioOutput::~AudioOutput() {
  alive_.reset();
  if (!shared_) return;
  Command quit;
  quit.kind = Command::Quit;
  {
    std::lock_guard lock(shared_->m);
    shared_->commands.clear();
    shared_->commands.push_back(std::move(quit));
  }
  shared_->cv.notify_all();
  bool done;
  {
    std::unique_lock lock(shared_->m);
    done = shared_->cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return shared_->finished; });
    if (!done) shared_->host = nullptr;  // it tells nobody from now on
  }
  if (done)
    shared_->thread.join();
  else
    shared_->thread.detach();  // stuck in the audio system: it ends on its own
}

void AudioOutput::ensureWorker() {
  if (shared_) {
    std::lock_guard lock(shared_->m);
    // Stuck in the audio system: that worker is left behind (it keeps its own state and ends on its
    // own whenever the system answers) and a new one takes the requests.
    if (!(shared_->busy && nowMs() - shared_->busySinceMs > StuckMs)) return;
    shared_->commands.clear();
    Command quit;
    quit.kind = Command::Quit;
    shared_->commands.push_back(std::move(quit));
    shared_->thread.detach();
  }
  auto s = std::make_shared<Shared>();
  s->host = host_;
  s->owner = this;
  s->alive = alive_;
  s->thread = std::thread([s] { s->run(); });
  shared_ = std::move(s);
  // A left-behind worker's stops will never be told.
  stopsPending_ = 0;
}

void AudioOutput::post(Command command) {
  ensureWorker();
  {
    std::lock_guard lock(shared_->m);
    shared_->commands.push_back(std::move(command));
  }
  shared_->cv.notify_all();
}

void AudioOutput::start(const AudioChoice& choice, Bytes tone, const synth::ToneMemories& memories) {
  const bool same = choice.api == choice_.api && choice.device == choice_.device &&
                    choice.blockFrames == choice_.blockFrames && choice.connectPorts == choice_.connectPorts;
  if ((state_ == State::Starting || state_ == State::Running) && same) return;
  if (state_ == State::Starting || state_ == State::Running) stop();
  choice_ = choice;
  memories_ = memories;
  ++generation_;
  state_ = State::Starting;
  error_.clear();
  if (stopsPending_ > 0) {
    startDeferred_ = true;
    deferredTone_ = std::move(tone);
    return;
  }
  dropped_ = false;
  Command c;
  c.kind = Command::Start;
  c.generation = generation_;
  c.choice = choice;
  c.tone = std::move(tone);
  c.memories = memories;
  post(std::move(c));
}

void AudioOutput::stop() {
  ++generation_;
  state_ = State::Stopped;
  startDeferred_ = false;
  if (!shared_) return;
  ++stopsPending_;
  Command c;
  c.kind = Command::Stop;
  c.generation = generation_;
  post(std::move(c));
}

bool AudioOutput::send(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return true;
  if ((state_ != State::Starting && state_ != State::Running) || stopsPending_ > 0 || startDeferred_ || !shared_ ||
      size > 4096) {
    dropped_ = true;
    return true;
  }
  return shared_->queue.push(data, size);
}

void AudioOutput::onResult(int generation, int kind, const std::string& text, const std::string& api,
                           const std::string& device) {
  if (kind == StopDone) {
    if (stopsPending_ > 0 && --stopsPending_ == 0 && startDeferred_) {
      startDeferred_ = false;
      dropped_ = false;
      Command c;
      c.kind = Command::Start;
      c.generation = generation_;
      c.choice = choice_;
      c.tone = toneSource_ ? toneSource_() : std::move(deferredTone_);
      c.memories = memories_;
      post(std::move(c));
    }
    return;
  }
  if (generation != generation_) return;  // a request that was overtaken
  switch (kind) {
    case Started:
    case Restored:
      state_ = State::Running;
      api_ = api;
      device_ = device;
      // What was dropped meanwhile: the voice is brought to the tone the program holds.
      if ((kind == Restored || dropped_) && toneSource_) {
        const Bytes tone = toneSource_();
        if (!tone.empty()) shared_->queue.push(tone.data(), tone.size());
      }
      dropped_ = false;
      break;
    case Failed:
      state_ = State::Failed;
      error_ = text;
      if (onProblem_) onProblem_(error_);
      break;
    case Lost:
      state_ = State::Failed;
      error_ = "The audio output stopped (" + (text.empty() ? std::string("the audio system went away") : text) +
               "). The built-in JX-8P plays again as soon as it is back.";
      if (onProblem_) onProblem_(error_);
      break;
    default:
      break;
  }
}

bool AudioOutput::playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate) {
  if ((state_ != State::Starting && state_ != State::Running) || !shared_) return false;
  Shared::Clip* done = nullptr;
  while (shared_->clipsOut.pop(reinterpret_cast<std::uint8_t*>(&done), sizeof done) == sizeof done) delete done;
  Shared::Clip* c = nullptr;
  if (clip && clip->size() > 1 && rate > 0) c = new Shared::Clip{std::move(clip), rate};
  if (shared_->clipsIn.push(reinterpret_cast<const std::uint8_t*>(&c), sizeof c)) return true;
  delete c;
  return false;
}

unsigned AudioOutput::sampleRate() const { return shared_ ? shared_->rate.load() : 0; }

bool AudioOutput::waitIdle(int ms) {
  if (!shared_) return true;
  std::unique_lock lock(shared_->m);
  return shared_->cv.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return shared_->finished || (shared_->commands.empty() && !shared_->busy); });
}

std::vector<std::string> AudioOutput::apis() { return {"jack", "pulse", "alsa"}; }

std::vector<std::string> AudioOutput::devices(const std::string& api) {
  if (api != "jack" && api != "pulse" && api != "alsa") return {};
  // Asked on a thread of its own, one at a time per system: a sound server that does not answer
  // holds up the window for ListWaitMs at most, and the list shown then is the one it gave last.
  struct Lists {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, std::vector<std::string>> last;
    std::map<std::string, int> answers;  // answers so far, per system
    std::map<std::string, bool> asking;
  };
  static Lists* lists = new Lists;  // (never destroyed: an asking thread may outlive the program's end)
  std::unique_lock lock(lists->m);
  const int before = lists->answers[api];
  if (!lists->asking[api]) {
    lists->asking[api] = true;
    std::thread([api] {
      std::vector<std::string> names;
      if (api == "jack")
        names = JackAudioDevices();
      else if (AudioModule* module = LoadAudioModule())
        names = module->devices(api);
      std::lock_guard done(lists->m);
      lists->last[api] = std::move(names);
      ++lists->answers[api];
      lists->asking[api] = false;
      lists->cv.notify_all();
    }).detach();
  }
  // (The first list of a system is waited for up to a second: there is none to show before it.)
  const int waitMs = before == 0 ? 1000 : ListWaitMs;
  lists->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return lists->answers[api] != before; });
  return lists->last[api];
}

}  // namespace zephyra::platform
