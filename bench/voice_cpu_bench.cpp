// The built-in voice's CPU for six held notes on JACK, beside another synthesizer on the same
// server and period (amsynth, Debian's package, run headless: `amsynth -x -a jack`), as a user
// plays them: a MIDI keyboard of this benchmark holds a six-note chord. Each synthesizer runs as
// its own process, started in turn (alternating over the runs); its CPU time is the scheduler's
// on-CPU time of all its threads (/proc/PID/task/*/schedstat), read over N seconds with nothing
// held (idle) and then over N seconds with the chord held. The voice's cost is held - idle.
// A recorder connected to the synthesizer's audio outputs gives the chord's level, so a chord
// that does not sound shows.
//
//   scripts/jack-test-server.sh run build/dev/bench/voice_cpu_bench [--seconds 15] [--runs 3]
//       [--settle 2] [--program PATH|none]... [--amsynth PATH|none]
//
// zephyra (default: the program beside bench/) starts with settings that name the keyboard's port
// as its Keyboard Input and the built-in JX-8P on JACK as its output, with the tone it starts with.
// amsynth plays its first preset (a fresh $HOME), with its JACK ports left unconnected but for ours.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::array<int, 6> Chord{48, 55, 60, 64, 67, 72};

// The keyboard: one MIDI output; messages handed over go out at the start of the next cycle.
class Keyboard {
 public:
  bool open() {
    jack_status_t st{};
    client_ = jack_client_open("zephyra-voicecpu-keys", JackNoStartServer, &st);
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
  jack_port_t* port() const { return port_; }
  void send(int status, int note, int velocity) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({static_cast<jack_midi_data_t>(status), static_cast<jack_midi_data_t>(note & 0x7F),
                      static_cast<jack_midi_data_t>(velocity & 0x7F)});
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Keyboard*>(arg);
    void* buf = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buf);
    std::unique_lock<std::mutex> lock(self->mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    for (const auto& m : self->queue_) jack_midi_event_write(buf, 0, m.data(), 3);
    self->queue_.clear();
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::mutex mutex_;
  std::vector<std::array<jack_midi_data_t, 3>> queue_;
};

// The recorder: two audio inputs and the loudest frame since the last reset.
class Recorder {
 public:
  bool open() {
    jack_status_t st{};
    client_ = jack_client_open("zephyra-voicecpu-rec", JackNoStartServer, &st);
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
  void disconnectAll() {
    for (auto* p : ports_) jack_port_disconnect(client_, p);
  }
  void reset() { peak_ = 0; }
  float peak() const { return peak_.load(); }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Recorder*>(arg);
    float peak = self->peak_.load();
    for (auto* port : self->ports_) {
      const auto* x = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(x[i]));
    }
    self->peak_ = peak;
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::atomic<float> peak_{0};
};

template <class F>
bool waitFor(F cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<std::string> ports(jack_client_t* c, const std::string& pattern, const char* type, unsigned long flags) {
  std::vector<std::string> names;
  if (const char** p = jack_get_ports(c, pattern.c_str(), type, flags)) {
    for (const char** q = p; *q; ++q) names.emplace_back(*q);
    jack_free(p);
  }
  return names;
}

// The process's CPU time so far: every thread's on-CPU time, in ns.
double cpuNs(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& setEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const auto& s : setEnv) replaced = replaced || v.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
    if (!replaced) env.push_back(v);
  }
  for (const auto& s : setEnv) env.push_back(s);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!std::getenv("ZEPHYRA_BENCH_VERBOSE")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct Synth {
  std::string label, path;
  bool amsynth = false;
};

struct Result {
  double idle = 0, held = 0;  // percent of one core
  float peak = 0;             // the chord's loudest frame while measured
};

double dbfs(float a) { return a > 0 ? 20.0 * std::log10(a) : -200.0; }

bool runOne(const Synth& s, Keyboard& keys, Recorder& rec, double seconds, double settle, Result& out) {
  const fs::path dir = fs::temp_directory_path() / ("zephyra-voice-cpu-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "zephyra");
  fs::create_directories(dir / ".local" / "share");  // amsynth keeps its banks there
  std::string client;
  pid_t pid = -1;
  if (s.amsynth) {
    client = "zephyra-bench-amsynth";
    pid = spawn({s.path, "-x", "-a", "jack", "-n", client, "--jack_autoconnect=false"},
                {"HOME=" + dir.string(), "DISPLAY="});
  } else {
    client = "Zephyra";
    std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
        << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nInput=Zephyra JX-8P (built-in)\nOutput=Zephyra JX-8P (built-in)\n"
        << "Output Pacing=As fast as possible\nKeyboard Input=" << keys.portName() << "\n[Audio]\nSystem=jack\n";
    pid = spawn({s.path}, {"XDG_CONFIG_HOME=" + dir.string(),
                           std::string("QT_QPA_PLATFORM=") + (std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen")});
  }
  auto done = [&](bool ok) {
    rec.disconnectAll();
    stop(pid);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok;
  };
  if (pid <= 0) return done(false);
  std::vector<std::string> outs;
  const std::string re = "^" + client + ":";
  if (s.amsynth) {
    std::vector<std::string> midi;
    if (!waitFor([&] { return !(midi = ports(keys.client(), re, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)).empty(); }, 15s)) {
      std::fprintf(stderr, "voice_cpu_bench: %s made no JACK MIDI input\n", s.label.c_str());
      return done(false);
    }
    // (Its port may show before the client runs: the connection is tried until it holds.)
    if (!waitFor([&] {
          const int r = jack_connect(keys.client(), keys.portName().c_str(), midi[0].c_str());
          return (r == 0 || r == EEXIST) && jack_port_connected(keys.port()) > 0;
        }, 10s)) {
      std::fprintf(stderr, "voice_cpu_bench: cannot connect to %s\n", midi[0].c_str());
      return done(false);
    }
  } else if (!waitFor([&] { return jack_port_connected(keys.port()) > 0; }, 15s)) {
    std::fprintf(stderr, "voice_cpu_bench: %s opened no Keyboard Input\n", s.label.c_str());
    return done(false);
  }
  // A first note starts the built-in voice's audio (its ports appear then). A note sent in the
  // moment the input's connection is made but before its client takes part in the cycles is not
  // heard, so the note is played again each second until the ports show.
  int tries = 0;
  if (!waitFor([&] {
        if ((outs = ports(rec.client(), re, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)).size() >= 2) return true;
        if (tries++ % 140 == 0) {  // about once a second (the check runs every 5 ms)
          keys.send(0x90, 69, 100);
          std::this_thread::sleep_for(300ms);
          keys.send(0x80, 69, 0);
        }
        return false;
      }, 10s)) {
    std::fprintf(stderr, "voice_cpu_bench: %s has no audio outputs\n", s.label.c_str());
    return done(false);
  }
  if (!waitFor([&] { return rec.connect(outs[0], 0) && rec.connect(outs[1], 1); }, 5s)) return done(false);

  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  double c0 = cpuNs(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.idle = 100.0 * (cpuNs(pid) - c0) / 1e9 / wall;

  for (int n : Chord) keys.send(0x90, n, 100);
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  rec.reset();
  c0 = cpuNs(pid);
  t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.held = 100.0 * (cpuNs(pid) - c0) / 1e9 / wall;
  out.peak = rec.peak();
  for (int n : Chord) keys.send(0x80, n, 0);
  std::this_thread::sleep_for(300ms);
  if (out.peak < 1e-4f) {  // below -80 dBFS: the chord did not sound, so the figure means nothing
    std::fprintf(stderr, "voice_cpu_bench: %s: the chord did not sound (%.1f dBFS)\n", s.label.c_str(),
                 out.peak > 0 ? 20.0 * std::log10(out.peak) : -200.0);
    return done(false);
  }
  return done(true);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 15, settle = 2;
  int runs = 3;
  std::vector<Synth> synths;
  std::string amsynth = "amsynth";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--seconds") seconds = std::atof(next().c_str());
    else if (a == "--settle") settle = std::atof(next().c_str());
    else if (a == "--runs") runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--program") { const std::string p = next(); synths.push_back({p, p, false}); }
    else if (a == "--amsynth") amsynth = next();
    else {
      std::fprintf(stderr, "usage: voice_cpu_bench [--seconds S] [--runs N] [--settle S] [--program PATH]... [--amsynth PATH|none]\n");
      return 1;
    }
  }
  bool noProgram = false;
  synths.erase(std::remove_if(synths.begin(), synths.end(), [&](const Synth& x) { return x.path == "none" && (noProgram = true); }),
               synths.end());
  if (synths.empty() && !noProgram) {
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    synths.push_back({"zephyra", (here.parent_path() / "zephyra").string(), false});
  }
  if (amsynth != "none") synths.push_back({"amsynth", amsynth, true});
  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) {
    std::fprintf(stderr, "voice_cpu_bench: no JACK server: %s\n", why.c_str());
    return 1;
  }
  Keyboard keys;
  Recorder rec;
  if (!keys.open() || !rec.open()) {
    std::fprintf(stderr, "voice_cpu_bench: the benchmark's JACK clients did not open\n");
    return 1;
  }
  const unsigned period = jack_get_buffer_size(keys.client()), rate = jack_get_sample_rate(keys.client());
  std::printf("six held notes, JACK %u frames at %u Hz, %.0f s idle then %.0f s held per run, %d runs\n", period, rate,
              seconds, seconds, runs);
  std::vector<std::vector<Result>> results(synths.size());
  int status = 0;
  for (int r = 0; r < runs; ++r) {
    for (std::size_t k = 0; k < synths.size(); ++k) {
      const std::size_t i = (r % 2) ? synths.size() - 1 - k : k;  // alternate the order
      Result res;
      if (!runOne(synths[i], keys, rec, seconds, settle, res)) {
        std::fprintf(stderr, "voice_cpu_bench: %s did not run\n", synths[i].label.c_str());
        status = 1;
        continue;
      }
      results[i].push_back(res);
      std::printf("  run %d  %-40s idle %6.3f %%  held %6.3f %%  voice %6.3f %%  chord peak %6.1f dBFS\n", r + 1,
                  synths[i].label.c_str(), res.idle, res.held, res.held - res.idle, dbfs(res.peak));
      std::fflush(stdout);
    }
  }
  std::vector<double> voice(synths.size());
  for (std::size_t i = 0; i < synths.size(); ++i) {
    std::vector<double> idle, held, diff;
    for (const auto& r : results[i]) {
      idle.push_back(r.idle);
      held.push_back(r.held);
      diff.push_back(r.held - r.idle);
    }
    voice[i] = median(diff);
    std::printf("%-40s median idle %6.3f %%  held %6.3f %%  voice (held - idle) %6.3f %% of a core\n",
                synths[i].label.c_str(), median(idle), median(held), voice[i]);
  }
  if (amsynth != "none" && synths.size() >= 2 && voice.back() > 0)
    for (std::size_t i = 0; i + 1 < synths.size(); ++i)
      std::printf("%s / amsynth (voice): %.2fx\n", synths[i].label.c_str(), voice[i] / voice.back());
  return status;
}
