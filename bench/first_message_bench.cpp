// The first message after start-up: how long from the program's send call until a JACK peer
// receives it. zephyra starts with settings that name the peer's ports (its output opens lazily,
// at the first send), does Tone > Send once its main window is exposed
// (ZEPHYRA_BENCH_SEND_WHEN_SHOWN, which prints the moment of the call on the steady clock) and is
// then ended with SIGTERM. The peer's arrival time is frame-accurate on JACK's clock; the
// difference between that clock and the steady clock is measured in this process.
//
//   scripts/jack-test-server.sh run build/dev/bench/first_message_bench [--runs N]
//
// Prints each run's delay, the median and the largest, in ms and in JACK periods.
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
#include <thread>
#include <vector>

#include "jack_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// JACK's clock minus the steady clock (the smallest spread of a few readings).
std::int64_t jackMinusSteadyUs(const zephyra::e2e::JackPeer& peer) {
  std::int64_t best = 0, spread = -1;
  for (int i = 0; i < 9; ++i) {
    const std::int64_t a = steadyUs(), j = peer.nowUs(), b = steadyUs();
    if (spread < 0 || b - a < spread) {
      spread = b - a;
      best = j - (a + b) / 2;
    }
  }
  return best;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// One start: the moment of the send call (steady µs), or nothing when the program did not say so.
std::optional<std::int64_t> startAndSend(const std::string& binary, const std::vector<std::string>& extraEnv,
                                         pid_t& pid) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("ZEPHYRA_BENCH_", 0) != 0) env.push_back(v);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("ZEPHYRA_BENCH_SEND_WHEN_SHOWN=1");
  for (const auto& v : extraEnv) env.push_back(v);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string bin = binary;
  char* argv[] = {bin.data(), nullptr};
  const int rc = ::posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    pid = -1;
    return std::nullopt;
  }
  std::string text;
  std::optional<std::int64_t> sent;
  char buf[512];
  while (!sent) {
    pollfd pfd{out[0], POLLIN, 0};
    if (::poll(&pfd, 1, 20000) <= 0) break;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    const auto at = text.find("zephyra: sent us=");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      sent = std::strtoll(text.c_str() + at + std::strlen("zephyra: sent us="), nullptr, 10);
  }
  ::close(out[0]);  // the program's later output goes nowhere
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string zephyra = (here.parent_path() / "zephyra").string();
  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) {
    std::fprintf(stderr, "first_message_bench: no JACK server: %s\n", why.c_str());
    return 1;
  }
  zephyra::e2e::JackPeer synth("zephyra-first-synth");
  if (!synth.ok()) {
    std::fprintf(stderr, "first_message_bench: %s\n", synth.error().c_str());
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("zephyra-first-message-" + std::to_string(::getpid()));
  fs::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
      << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";
  const std::vector<std::string> zEnv{"XDG_CONFIG_HOME=" + dir.string()};
  const double periodMs = 1000.0 * synth.periodFrames() / std::max<std::uint32_t>(1, synth.sampleRate());

  std::vector<double> delays;
  int failed = 0;
  for (int r = 0; r < runs; ++r) {
    synth.clear();
    pid_t pid = -1;
    const std::optional<std::int64_t> sent = startAndSend(zephyra, zEnv, pid);
    const bool arrived = sent && synth.waitForEvents(1, 3s);
    const std::int64_t offset = jackMinusSteadyUs(synth);
    if (pid > 0) stop(pid);
    if (!arrived) {
      std::fprintf(stderr, "first_message_bench: run %d: %s\n", r + 1,
                   sent ? "nothing arrived" : "the program did not send");
      ++failed;
      continue;
    }
    const double ms = (synth.events().front().timeUs - (*sent + offset)) / 1000.0;
    delays.push_back(ms);
    std::printf("  run %2d  %6.2f ms  (%.1f periods)\n", r + 1, ms, ms / periodMs);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (delays.empty()) return 1;
  std::sort(delays.begin(), delays.end());
  const double med = delays.size() % 2 ? delays[delays.size() / 2]
                                       : (delays[delays.size() / 2 - 1] + delays[delays.size() / 2]) / 2;
  std::printf("first message after start-up, send call -> peer (period %.2f ms): median %.2f ms (%.1f periods), "
              "max %.2f ms; runs %zu, failed %d\n",
              periodMs, med, med / periodMs, delays.back(), delays.size(), failed);
  return failed ? 2 : 0;
}
