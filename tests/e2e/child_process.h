#pragma once
// Programs the end-to-end tests start in processes of their own (the built program, an X server,
// this test program again): the environment they get, their start with the output into a log,
// the wait for their end, and the stop.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jack_support.h"

extern "C" char** environ;

namespace zephyra::e2e {

// This process's environment with the variables of `set` set to those values and the variables
// named in `drop` left out. The new values come last, in the order given.
inline std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                                                const std::vector<std::string>& drop = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || v.rfind(name + "=", 0) == 0;
    for (const std::string& name : drop) replaced = replaced || v.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(v);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Starts argv (argv[0] searched on PATH when it names no folder) with `env`, its output (stdout
// and stderr) into `log` (empty: the test's own outputs), in `workDir` when one is given; extraFd
// becomes the child's extraTarget after that. The child's pid, or -1 when it could not start.
inline pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log = "/dev/null",
                   int extraFd = -1, int extraTarget = -1, const std::string& workDir = {}) {
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  if (!log.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, extraTarget);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The child's wait status once it has ended; nullopt while it still runs after `timeout`.
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// SIGTERM, and SIGKILL when the child still runs 5 s later.
inline void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!waitForExit(pid, std::chrono::seconds(5))) {
    ::kill(pid, SIGKILL);
    waitForExit(pid, std::chrono::seconds(5));
  }
}

// A file's whole content ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The variables a program started from the desktop's menu does not have: on PipeWire, the
// library path to PipeWire's libjack (the program finds it by itself). For environmentWith's drop.
inline std::vector<std::string> notFromTheDesktop() {
  return onPipeWire() ? std::vector<std::string>{"LD_LIBRARY_PATH"} : std::vector<std::string>{};
}

#ifdef ZEPHYRA_BINARY_DIR
// The built program.
inline std::string programBinary() { return std::string(ZEPHYRA_BINARY_DIR) + "/zephyra"; }
#endif

}  // namespace zephyra::e2e
