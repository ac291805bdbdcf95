// Start-up benchmark: the real program against the bare Qt program with a menu bar
// (qt_menu_baseline), started alternately, each from spawn until its main window is first exposed
// (the program prints a marker under ZEPHYRA_BENCH_QUIT_WHEN_SHOWN and then closes itself).
// zephyra starts with settings of its own (XDG_CONFIG_HOME) that name the ports of a JACK peer
// on the test server as its output and input, so the start-up finds its devices as a user's does.
//
//   scripts/jack-test-server.sh run build/dev/bench/startup_bench [--runs N] [--trace]
//
// --trace: one start of zephyra only, with its start-up phases (ZEPHYRA_STARTUP_TRACE) on stderr.
//
// Prints the median times, the median of the pairwise ratios (zephyra / baseline of the same
// round), the resident memory at the marker and its peak until then (VmHWM), and how long the program
// took from the marker to its end (the shut-down), for both platforms in turn: offscreen, and X on
// a private Xvfb that the bench starts. An X server resets whenever its last client leaves, which
// would count a server reset into every start; as on a desktop, another X client (xprop -spy)
// stays connected for the whole X part. --platform offscreen|xcb measures one of them; so does
// QT_QPA_PLATFORM when set (with the caller's display).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <string>
#include <memory>
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_platform = "offscreen";  // the platform of the runs (unless QT_QPA_PLATFORM is set)
std::string g_display;                 // the private X server's display, for xcb

pid_t spawnQuiet(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& v : extraEnv) env.push_back(v);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stopQuiet(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// A private Xvfb and one client that stays connected to it (as a desktop's always are).
struct PrivateX {
  pid_t server = -1, holder = -1;
  bool start() {
    for (int n = 140; n < 200; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (std::filesystem::exists(lock) || std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      g_display = ":" + std::to_string(n);
      server = spawnQuiet({"Xvfb", g_display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
      for (int i = 0; i < 300 && server > 0; ++i) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
          holder = spawnQuiet({"xprop", "-root", "-spy"}, {"DISPLAY=" + g_display});
          ::usleep(200000);
          return holder > 0;
        }
        ::usleep(10000);
      }
      stopQuiet(server);
      server = -1;
    }
    return false;
  }
  ~PrivateX() {
    stopQuiet(holder);
    stopQuiet(server);
  }
};

struct Run {
  double shownMs = 0;  // spawn -> marker
  double exitMs = 0;   // marker -> process end
  long rssKb = 0;      // resident at the marker
  long peakKb = 0;     // the peak until the marker (VmHWM)
  bool ok = false;
};

long field(const std::string& line, const char* key) {
  const auto at = line.find(key);
  return at == std::string::npos ? 0 : std::strtol(line.c_str() + at + std::strlen(key), nullptr, 10);
}

Run runOnce(const std::string& binary, const std::vector<std::string>& extraEnv, bool keepStderr = false) {
  Run r;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("ZEPHYRA_BENCH_", 0) != 0 &&
        !(v.rfind("DISPLAY=", 0) == 0 && !g_display.empty()))
      env.push_back(v);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=" + g_platform);
  if (!g_display.empty()) env.push_back("DISPLAY=" + g_display);
  env.push_back("ZEPHYRA_BENCH_QUIT_WHEN_SHOWN=1");
  for (const auto& v : extraEnv) env.push_back(v);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!keepStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string bin = binary;
  char* argv[] = {bin.data(), nullptr};
  pid_t pid = -1;
  const auto t0 = Clock::now();
  const int rc = ::posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return r;
  }
  std::string text;
  std::optional<Clock::time_point> shown;
  char buf[512];
  while (!shown) {
    pollfd pfd{out[0], POLLIN, 0};
    if (::poll(&pfd, 1, 20000) <= 0) break;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    const auto at = text.find("zephyra: shown");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      shown = Clock::now();
      const std::string line = text.substr(at);
      r.rssKb = field(line, "rss=");
      r.peakKb = field(line, "hwm=");
    }
  }
  if (!shown) ::kill(pid, SIGKILL);
  // Drain until the program ends (it closes itself after the marker).
  while (::read(out[0], buf, sizeof buf) > 0) {
  }
  ::close(out[0]);
  // (Not ru_maxrss: posix_spawn's child runs in this process's memory until its exec, so it
  // would count this process's resident memory, the JACK peer's locked buffers among it.)
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = Clock::now();
  if (shown) {
    r.shownMs = std::chrono::duration<double, std::milli>(*shown - t0).count();
    r.exitMs = std::chrono::duration<double, std::milli>(end - *shown).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int measure(int runs, bool trace);

int main(int argc, char** argv) {
  int runs = 20;
  bool trace = false;
  std::vector<std::string> platforms{"offscreen", "xcb"};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--trace") == 0) trace = true;
    if (std::strcmp(argv[i], "--platform") == 0 && i + 1 < argc) platforms = {argv[++i]};
  }
  if (std::getenv("QT_QPA_PLATFORM")) return measure(runs, trace);  // the caller's platform and display
  int status = 0;
  for (const std::string& platform : platforms) {
    g_platform = platform;
    g_display.clear();
    std::unique_ptr<PrivateX> x;
    if (platform == "xcb") {
      x = std::make_unique<PrivateX>();
      if (!x->start()) {
        std::fprintf(stderr, "startup_bench: no private Xvfb (Debian packages xvfb, x11-utils)\n");
        status = 1;
        continue;
      }
    }
    status = std::max(status, measure(runs, trace));
  }
  return status;
}

int measure(int runs, bool trace) {
  const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string zephyra = (here.parent_path() / "zephyra").string();
  const std::string baseline = (here / "qt_menu_baseline").string();

  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) {
    std::fprintf(stderr, "startup_bench: no JACK server: %s\n", why.c_str());
    return 1;
  }
  zephyra::e2e::JackPeer synth("zephyra-bench-synth");
  if (!synth.ok()) {
    std::fprintf(stderr, "startup_bench: %s\n", synth.error().c_str());
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-startup-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
      << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";
  const std::vector<std::string> zEnv{"XDG_CONFIG_HOME=" + dir.string()};

  // One of each first: the files in the page cache, the settings written once by a shut-down.
  runOnce(zephyra, zEnv);
  runOnce(baseline, {});
  if (trace) {
    std::vector<std::string> traced = zEnv;
    traced.push_back("ZEPHYRA_STARTUP_TRACE=1");
    const Run t = runOnce(zephyra, traced, true);
    std::printf("traced start: %.1f ms to the window (%s)\n", t.shownMs, t.ok ? "ok" : "failed");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return t.ok ? 0 : 2;
  }

  std::vector<double> zShown, bShown, ratio, zExit, bExit, zRss, bRss, zPeak, bPeak;
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    Run z, b;
    if (i % 2 == 0) {
      z = runOnce(zephyra, zEnv);
      b = runOnce(baseline, {});
    } else {
      b = runOnce(baseline, {});
      z = runOnce(zephyra, zEnv);
    }
    if (!z.ok || !b.ok) {
      ++failed;
      continue;
    }
    zShown.push_back(z.shownMs);
    bShown.push_back(b.shownMs);
    ratio.push_back(z.shownMs / b.shownMs);
    zExit.push_back(z.exitMs);
    bExit.push_back(b.exitMs);
    zRss.push_back(z.rssKb / 1024.0);
    bRss.push_back(b.rssKb / 1024.0);
    zPeak.push_back(z.peakKb / 1024.0);
    bPeak.push_back(b.peakKb / 1024.0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (zShown.empty()) {
    std::fprintf(stderr, "startup_bench: no run showed its window\n");
    return 1;
  }
  std::printf("runs: %zu (failed %d), alternating; platform %s%s\n", zShown.size(), failed,
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : g_platform.c_str(),
              g_display.empty() ? "" : (" on a private Xvfb " + g_display + " with a client kept connected").c_str());
  std::printf("spawn -> main window exposed, median: zephyra %.1f ms, baseline %.1f ms\n", median(zShown),
              median(bShown));
  std::printf("median of pairwise ratios zephyra/baseline: %.2f (min %.2f, max %.2f)\n", median(ratio),
              *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
  std::printf("resident at the marker, median: zephyra %.1f MiB, baseline %.1f MiB (+%.1f MiB)\n", median(zRss),
              median(bRss), median(zRss) - median(bRss));
  std::printf("peak resident until the marker (VmHWM), median: zephyra %.1f MiB, baseline %.1f MiB (+%.1f MiB)\n", median(zPeak),
              median(bPeak), median(zPeak) - median(bPeak));
  std::printf("marker -> process end (shut-down), median: zephyra %.1f ms, baseline %.1f ms\n", median(zExit),
              median(bExit));
  return failed ? 2 : 0;
}
