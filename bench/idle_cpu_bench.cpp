// Idle CPU of the real program against the bare Qt program with a menu bar (bench/qt_menu_baseline).
// Each run starts the program in its own process with an isolated XDG_CONFIG_HOME whose settings
// name two ports of a JACK peer (so the start-up asks nothing and the MIDI output stays closed
// until something is sent), lets it settle, then reads its CPU time (the scheduler's on-CPU time of
// every thread, /proc/PID/task/*/schedstat) before and after N seconds of idling; the same for the baseline,
// alternating. Reported: each run's CPU share, and the medians.
//
//   scripts/jack-test-server.sh run build/dev/bench/idle_cpu_bench [--seconds 20] [--runs 3]
//       [--settle 3] [--xvfb] [--output-open] [--threads] [--no-blink] [--program PATH]
//       [--also PATH]... [--baseline PATH]
//
// --threads: each thread's share too (the thread's id and name).
//
// --no-blink: the program (--program) also runs with its selection blink stopped
// (ZEPHYRA_BENCH_NO_BLINK); the difference is what the blink costs. The bare Qt baseline then
// also runs with a timer that wakes it as often as the blink does (every 250 ms) and does
// nothing: what the wake-ups alone cost.
//
// --also PATH: another build of the program measured in the same run, alternating with the
// others (e.g. the one before a change, side by side with this one).
//
// --output-open: the program does Tone > Send once its window is exposed
// (ZEPHYRA_BENCH_SEND_WHEN_SHOWN), so its MIDI output is open while it idles; the baseline is
// then the bare JACK MIDI client (bench/jack_client_baseline: one output port, activated,
// connected to the same peer).
//
// Offscreen (QT_QPA_PLATFORM=offscreen) by default; --xvfb runs both under a private Xvfb server
// on the xcb platform instead. Without a test server running, a private jackd is started (see
// tests/e2e/jack_support.h).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Options {
  double seconds = 20;
  double settle = 3;
  int runs = 3;
  bool xvfb = false;
  bool outputOpen = false;
  bool threads = false;  // each thread's share of the program's CPU
  bool noBlink = false;  // each program also without its selection blink
  std::string program, baseline;
  std::vector<std::string> also;  // more builds of the program
};

std::string exeDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args, e = env;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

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

// A thread's time on a processor in seconds, from the scheduler's own accounting
// (/proc/PID/task/TID/schedstat, nanoseconds): clock ticks (utime + stime) resolve only 10 ms,
// the size of the differences this bench looks for.
std::optional<double> schedSecondsOf(const fs::path& schedstat) {
  std::ifstream in(schedstat);
  unsigned long long ns = 0;
  if (!(in >> ns)) return std::nullopt;
  return static_cast<double>(ns) / 1e9;
}

// Each thread's CPU time by "tid name".
std::vector<std::pair<std::string, double>> threadSeconds(pid_t pid) {
  std::vector<std::pair<std::string, double>> out;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (const auto c = schedSecondsOf(t.path() / "schedstat"))
      out.emplace_back(t.path().filename().string() + " " + name, *c);
  }
  return out;
}

// The whole process: the sum over its threads (a thread that ended in between is not counted).
std::optional<double> cpuSeconds(pid_t pid) {
  const auto threads = threadSeconds(pid);
  if (threads.empty()) return std::nullopt;
  double sum = 0;
  for (const auto& [name, c] : threads) sum += c;
  return sum;
}

// A private X server for --xvfb; stopped by the destructor.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool start(const std::string& log) {
    for (int n = 70; n < 130; ++n) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      display = ":" + std::to_string(n);
      std::vector<std::string> env;
      for (char** e = environ; *e; ++e) env.emplace_back(*e);
      pid = spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, env, log);
      if (pid <= 0) return false;
      for (int i = 0; i < 500 && running(pid); ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return true;
        std::this_thread::sleep_for(10ms);
      }
      stop(pid);
      pid = -1;
    }
    return false;
  }
  ~Xvfb() { stop(pid); }
};

struct Sample {
  double percent = -1;
  std::string error;
};

Sample measure(const std::vector<std::string>& args, const std::vector<std::string>& env, const Options& o,
               const fs::path& log) {
  Sample s;
  const std::string& binary = args.front();
  const pid_t pid = spawn(args, env, log.string());
  if (pid <= 0) {
    s.error = "cannot start " + binary;
    return s;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
  const auto t0 = std::chrono::steady_clock::now();
  const auto c0 = cpuSeconds(pid);
  const auto t0s = threadSeconds(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const auto c1 = cpuSeconds(pid);
  const auto t1s = threadSeconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (o.threads)
    for (const auto& [name, c] : t1s) {
      double before = 0;
      for (const auto& [n0, b] : t0s)
        if (n0 == name) before = b;
      std::printf("      thread %-24s %6.2f %%\n", name.c_str(), 100.0 * (c - before) / wall);
    }
  if (!running(pid) || !c0 || !c1) {
    s.error = binary + " ended early (see " + log.string() + ")";
    stop(pid);
    return s;
  }
  stop(pid);
  s.percent = 100.0 * (*c1 - *c0) / wall;
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::string dir = exeDir();
  o.program = dir + "/../zephyra";
  std::string baseline;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--seconds") o.seconds = std::atof(next().c_str());
    else if (a == "--settle") o.settle = std::atof(next().c_str());
    else if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--xvfb") o.xvfb = true;
    else if (a == "--program") o.program = next();
    else if (a == "--output-open") o.outputOpen = true;
    else if (a == "--threads") o.threads = true;
    else if (a == "--no-blink") o.noBlink = true;
    else if (a == "--also") o.also.push_back(next());
    else if (a == "--baseline") baseline = next();
    else {
      std::fprintf(stderr,
                   "usage: %s [--seconds N] [--settle S] [--runs R] [--xvfb] [--output-open] [--threads] [--no-blink] "
                   "[--program PATH] [--also PATH]... [--baseline PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  o.baseline = !baseline.empty() ? baseline : dir + (o.outputOpen ? "/jack_client_baseline" : "/qt_menu_baseline");
  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) {
    std::fprintf(stderr, "idle_cpu_bench: no JACK server: %s\n", why.c_str());
    return 1;
  }
  zephyra::e2e::JackPeer synth("zephyra-idle-synth");
  if (!synth.ok()) {
    std::fprintf(stderr, "idle_cpu_bench: JACK peer: %s\n", synth.error().c_str());
    return 1;
  }

  const fs::path work = fs::temp_directory_path() / ("zephyra-idle-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "zephyra");
  // Both ports named and present: no message, no setup dialog, the output opens on first use.
  std::ofstream(work / "zephyra" / "ZEPHYRA.INI") << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT="
                                                  << synth.inPortName() << "\nINPUT=" << synth.outPortName()
                                                  << "\nAutosend=1\n";

  Xvfb x;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("DISPLAY=", 0)) env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + work.string());
  if (o.xvfb) {
    if (!x.start((work / "xvfb.log").string())) {
      std::fprintf(stderr, "idle_cpu_bench: Xvfb did not start\n");
      return 1;
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + x.display);
  } else {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  }

  std::printf("idle CPU over %.0f s after %.0f s settling, %s, %s, %d runs each (alternating)\n", o.seconds, o.settle,
              o.xvfb ? ("Xvfb " + x.display).c_str() : "offscreen",
              o.outputOpen ? "output open (Tone > Send), baseline jack_client_baseline" : "output closed",
              o.runs);
  // What is measured, in turn: each program (with and without its blink), then the baseline.
  struct Subject {
    std::string label, binary;
    bool program = true, blink = true;
    bool ticking = false;  // the baseline with an idle 250 ms timer
    std::vector<double> percent;
  };
  std::vector<Subject> subjects;
  std::vector<std::string> programs{o.program};
  programs.insert(programs.end(), o.also.begin(), o.also.end());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string name = programs.size() == 1 ? "zephyra" : "zephyra#" + std::to_string(i + 1);
    if (programs.size() > 1) std::printf("  %s = %s\n", name.c_str(), programs[i].c_str());
    subjects.push_back({name, programs[i], true, true, false, {}});
    if (o.noBlink && i == 0) subjects.push_back({name + " no blink", programs[i], true, false, false, {}});
  }
  if (o.noBlink && !o.outputOpen) subjects.push_back({"baseline 250 ms timer", o.baseline, false, true, true, {}});
  subjects.push_back({"baseline", o.baseline, false, true, false, {}});
  int failures = 0;
  for (int r = 0; r < o.runs; ++r) {
    for (Subject& subject : subjects) {
      std::vector<std::string> runEnv = env;
      if (subject.program && o.outputOpen) runEnv.push_back("ZEPHYRA_BENCH_SEND_WHEN_SHOWN=1");
      if (subject.program && !subject.blink) runEnv.push_back("ZEPHYRA_BENCH_NO_BLINK=1");
      if (subject.ticking) runEnv.push_back("ZEPHYRA_BENCH_TICK_MS=250");
      std::vector<std::string> args{subject.binary};
      // The bare client's output goes to the peer, as the program's does.
      if (!subject.program && o.outputOpen) args.push_back(synth.inPortName());
      const Sample s = measure(args, runEnv, o, work / (subject.program ? "zephyra.log" : "baseline.log"));
      if (!s.error.empty()) {
        std::fprintf(stderr, "idle_cpu_bench: %s\n", s.error.c_str());
        ++failures;
        continue;
      }
      subject.percent.push_back(s.percent);
      std::printf("  run %d  %-22s %7.3f %%\n", r + 1, subject.label.c_str(), s.percent);
      std::fflush(stdout);
    }
  }
  for (const Subject& subject : subjects)
    if (subject.percent.empty()) return 1;
  const double mb = median(subjects.back().percent);
  std::printf("median (%% of a core)\n");
  for (const Subject& subject : subjects) {
    const double m = median(subject.percent);
    std::printf("  %-22s %7.3f %%", subject.label.c_str(), m);
    if (subject.program) std::printf("   %+.3f points against the baseline", m - mb);
    std::printf("\n");
  }
  if (o.noBlink)
    for (std::size_t i = 0; i + 1 < subjects.size(); ++i)
      if (subjects[i].program && subjects[i].blink && !subjects[i + 1].blink)
        std::printf("  the blink of %s costs %.3f %% of a core\n", subjects[i].label.c_str(),
                    median(subjects[i].percent) - median(subjects[i + 1].percent));
  fs::remove_all(work);
  return failures ? 1 : 0;
}
