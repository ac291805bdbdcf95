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
// took from the marker to its end (the shut-down). Qt runs offscreen unless QT_QPA_PLATFORM is
// set (xvfb-run -a ... with QT_QPA_PLATFORM=xcb for a real X server).
#include <fcntl.h>
#include <poll.h>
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
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("ZEPHYRA_BENCH_", 0) != 0) env.push_back(v);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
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

int main(int argc, char** argv) {
  int runs = 20;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--trace") == 0) trace = true;
  }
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
  std::printf("runs: %zu (failed %d), alternating; platform %s\n", zShown.size(), failed,
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen");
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
