// A MIDI keyboard played through the built-in JX-8P: how long from a note at the Keyboard Input to
// the first audio frame of the voice, on JACK (jackd, or PipeWire's JACK: there a null sink is made
// as the sound card the voice plays to, as on a desktop). zephyra runs as a user starts it, with settings that
// name this benchmark's keyboard port as the Keyboard Input and the built-in JX-8P (on JACK) as the
// output. Two JACK clients of the benchmark do the measuring:
//   - the keyboard writes each note on into its MIDI port at a chosen frame of a cycle;
//   - the recorder, connected to the voice's audio ports, looks for the first frame whose level
//     passes -80 dBFS.
// Both moments are frames of JACK's one frame clock, so the figure is exact to the frame: the
// voice's first frame minus the note's frame. The note's place in its cycle goes round the
// period (at its start, middle and end), so the figure covers the whole period. A first note
// starts the voice's audio stream and is not counted.
//
//   scripts/jack-test-server.sh run build/dev/bench/keyboard_latency_bench [--notes N]
//   scripts/pipewire-test-server.sh run build/dev/bench/keyboard_latency_bench [--notes N]
//
// Prints each note's latency, the median and the largest, in ms and in periods, and the target:
// at most one period + 1 ms. Exit status 0 when the largest is within it, 2 when not, 1 when the
// measurement could not run.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_recorder.h"
#include "jack_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr float Threshold = 1e-4f;  // -80 dBFS
constexpr float Silence = 1e-5f;

// The keyboard: one MIDI output; a note asked for goes out at the asked frame of the next cycle.
class Keyboard {
 public:
  bool open() {
    jack_status_t st{};
    client_ = jack_client_open("zephyra-latency-keys", JackNoStartServer, &st);
    if (!client_) return false;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &Keyboard::process, this);
    return port_ && jack_activate(client_) == 0;
  }
  ~Keyboard() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  std::string portName() const { return jack_port_name(port_); }
  jack_client_t* client() const { return client_; }
  // The note goes out in the next cycle at `offset`; the frame it went out at, once it did.
  void play(int status, int note, int velocity, std::uint32_t offset) {
    sentFrame_ = -1;
    offset_ = offset;
    msg_ = static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(note) << 8 |
           static_cast<std::uint32_t>(velocity) << 16;
    pending_ = true;
  }
  std::int64_t sentFrame() const { return sentFrame_.load(); }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Keyboard*>(arg);
    void* buf = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buf);
    if (self->pending_.exchange(false)) {
      const std::uint32_t m = self->msg_.load();
      const jack_midi_data_t data[3] = {static_cast<jack_midi_data_t>(m & 0xFF),
                                        static_cast<jack_midi_data_t>((m >> 8) & 0x7F),
                                        static_cast<jack_midi_data_t>((m >> 16) & 0x7F)};
      const jack_nframes_t at = std::min<jack_nframes_t>(self->offset_.load(), frames - 1);
      if (jack_midi_event_write(buf, at, data, 3) == 0)
        self->sentFrame_ = static_cast<std::int64_t>(jack_last_frame_time(self->client_)) + at;
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::atomic<bool> pending_{false};
  std::atomic<std::uint32_t> msg_{0}, offset_{0};
  std::atomic<std::int64_t> sentFrame_{-1};
};

// The recorder: two audio inputs; the first frame at or after `from` that passes the threshold,
// and the loudest frame of the last cycle (to wait for silence between notes).
class Recorder {
 public:
  bool open() {
    jack_status_t st{};
    client_ = jack_client_open("zephyra-latency-rec", JackNoStartServer, &st);
    if (!client_) return false;
    for (int i = 0; i < 2; ++i)
      ports_[i] = jack_port_register(client_, i ? "right" : "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Recorder::process, this);
    return ports_[0] && ports_[1] && jack_activate(client_) == 0;
  }
  ~Recorder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  jack_client_t* client() const { return client_; }
  bool connect(const std::string& from, int input) {
    const int r = jack_connect(client_, from.c_str(), jack_port_name(ports_[input]));
    return r == 0 || r == EEXIST;
  }
  void arm(std::int64_t from) {
    first_ = -1;
    from_ = from;
  }
  std::int64_t first() const { return first_.load(); }
  float lastPeak() const { return peak_.load(); }
  std::int64_t cycles() const { return cycles_.load(); }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Recorder*>(arg);
    const auto start = static_cast<std::int64_t>(jack_last_frame_time(self->client_));
    float peak = 0;
    const std::int64_t from = self->from_.load();
    std::int64_t first = self->first_.load();
    for (int p = 0; p < 2; ++p) {
      const auto* x = static_cast<const float*>(jack_port_get_buffer(self->ports_[p], frames));
      for (jack_nframes_t i = 0; i < frames; ++i) {
        const float a = std::fabs(x[i]);
        peak = std::max(peak, a);
        const std::int64_t t = start + i;
        if (from >= 0 && t >= from && a > Threshold && (first < 0 || t < first)) first = t;
      }
    }
    if (from >= 0 && first >= 0) self->first_ = first;
    self->peak_ = peak;
    ++self->cycles_;
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::atomic<std::int64_t> from_{-1}, first_{-1};
  std::atomic<float> peak_{0};
  std::atomic<std::int64_t> cycles_{0};
};

template <class F>
bool waitFor(F cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::vector<std::string> audioOutputs(jack_client_t* c, const char* pattern) {
  std::vector<std::string> names;
  if (const char** p = jack_get_ports(c, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
    for (const char** q = p; *q; ++q) names.emplace_back(*q);
    jack_free(p);
  }
  return names;
}

pid_t startZephyra(const std::string& binary, const fs::path& config) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(v);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_CONFIG_HOME=" + config.string());
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!std::getenv("ZEPHYRA_BENCH_VERBOSE")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string bin = binary;
  char* argv[] = {bin.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

int fail(const char* why) {
  std::fprintf(stderr, "keyboard_latency_bench: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int notes = 30;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--notes") == 0 && i + 1 < argc) notes = std::max(1, std::atoi(argv[++i]));
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string zephyra = (here.parent_path() / "zephyra").string();
  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) return fail(("no JACK server: " + why).c_str());
  // PipeWire without a sound card: a null sink plays the part (the voice connects to the default sink).
  if (const std::string why = zephyra::test::providePlaybackDevice(); !why.empty())
    return fail(("no sound card: " + why).c_str());
  Keyboard keys;
  Recorder rec;
  if (!keys.open() || !rec.open()) return fail("the benchmark's JACK clients did not open");
  const std::uint32_t period = jack_get_buffer_size(keys.client());
  const std::uint32_t rate = jack_get_sample_rate(keys.client());
  const double periodMs = 1000.0 * period / rate;

  const fs::path dir = fs::temp_directory_path() / ("zephyra-keyboard-latency-" + std::to_string(::getpid()));
  fs::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nInput=Zephyra JX-8P (built-in)\nOutput=Zephyra JX-8P (built-in)\n"
      << "Output Pacing=As fast as possible\nKeyboard Input=" << keys.portName() << "\n[Audio]\nSystem=jack\n";
  const pid_t pid = startZephyra(zephyra, dir);
  if (pid <= 0) return fail("zephyra did not start");
  auto done = [&](int status) {
    stop(pid);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
  };
  // Our keyboard port is connected once the program's keyboard input is open.
  jack_port_t* out = jack_port_by_name(keys.client(), keys.portName().c_str());
  if (!waitFor([&] { return jack_port_connected(out) > 0; }, 15s)) return done(fail("the Keyboard Input did not open"));

  // The first note starts the voice's audio: its ports appear, the recorder listens to them.
  keys.play(0x90, 69, 100, 0);
  std::vector<std::string> outs;
  if (!waitFor([&] { return (outs = audioOutputs(rec.client(), "^Zephyra:JX-8P ")).size() >= 2; }, 10s)) {
    if (const char** all = jack_get_ports(rec.client(), nullptr, nullptr, 0)) {
      for (const char** q = all; *q; ++q) std::fprintf(stderr, "  port: %s\n", *q);
      jack_free(all);
    }
    return done(fail("the built-in voice's audio ports did not appear"));
  }
  // (The ports may show before their client runs: the connection is tried until it holds.)
  bool left = false, right = false;
  if (!waitFor([&] { return (left = left || rec.connect(outs[0], 0)) && (right = right || rec.connect(outs[1], 1)); }, 5s)) {
    for (const auto& o : outs) std::fprintf(stderr, "  voice port: %s\n", o.c_str());
    return done(fail("cannot connect to the voice's ports"));
  }
  keys.play(0x80, 69, 0, 0);

  std::vector<double> ms;
  int lost = 0;
  const std::uint32_t offsets[] = {0, period / 2, period - 1};
  for (int n = 0; n < notes; ++n) {
    // Silence first: the last note's release has died away.
    const std::int64_t c0 = rec.cycles();
    if (!waitFor([&] { return rec.cycles() > c0 + 4 && rec.lastPeak() < Silence; }, 3s)) {
      ++lost;
      continue;
    }
    const std::uint32_t offset = offsets[static_cast<std::size_t>(n) % 3];
    rec.arm(std::numeric_limits<std::int64_t>::max());
    keys.play(0x90, 57 + n % 12, 100, offset);
    if (!waitFor([&] { return keys.sentFrame() >= 0; }, 1s)) {
      ++lost;
      continue;
    }
    const std::int64_t sent = keys.sentFrame();
    rec.arm(sent);
    const bool heard = waitFor([&] { return rec.first() >= 0; }, 1s);
    keys.play(0x80, 57 + n % 12, 0, 0);
    if (!heard) {
      ++lost;
      std::fprintf(stderr, "  note %2d: not heard\n", n + 1);
      continue;
    }
    const double latency = 1000.0 * static_cast<double>(rec.first() - sent) / rate;
    ms.push_back(latency);
    std::printf("  note %2d  at frame %3u of the cycle  %6.2f ms  (%.2f periods)\n", n + 1, offset, latency,
                latency / periodMs);
    std::fflush(stdout);
  }
  if (ms.empty()) return done(fail("no note was heard"));
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[sorted.size() / 2], max = sorted.back();
  const double target = periodMs + 1.0;
  std::printf(
      "keyboard input -> first audio frame of the built-in voice on %s (%u frames at %u Hz, period %.2f ms): "
      "median %.2f ms, max %.2f ms (%.2f periods); target <= %.2f ms (one period + 1 ms): %s; notes %zu, lost %d\n",
      zephyra::e2e::onPipeWire() ? "PipeWire's JACK" : "jackd", period, rate, periodMs, med, max, max / periodMs, target, max <= target ? "met" : "NOT met", ms.size(), lost);
  return done(max <= target && lost == 0 ? 0 : 2);
}
