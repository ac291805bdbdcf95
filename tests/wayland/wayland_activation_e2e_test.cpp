// A second start on Wayland. The compositor is a real one, sway on wlroots' headless backend
// (pixman renderer, one virtual output, no input devices); the launcher's activation token comes
// from it through xdg-activation-v1 (zephyra_activation_token), and whether Zephyra's window was
// activated is read from sway's own tree (swaymsg). Sway refuses to run as root, so when the tests
// run as root it runs as "nobody" and the programs reach its socket by its full path.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command and returns its standard output.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!waitForExit(pid, 5s)) {
    ::kill(pid, SIGKILL);
    waitForExit(pid, 5s);
  }
}

// This process's environment without any display or launcher variable, with `set` (NAME=value).
std::vector<std::string> environment(const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool drop = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "QT_QPA_PLATFORM=",
                             "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="})
      drop = drop || v.rfind(name, 0) == 0;
    for (const std::string& s : set) drop = drop || v.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
    if (!drop) env.push_back(v);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& log) {
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A private headless sway in `dir`; stopped when it goes.
struct Sway {
  pid_t pid = -1;
  fs::path runDir, ipc, wayland, log;
  std::string error;

  explicit Sway(const fs::path& dir) : runDir(dir / "sway-run"), log(dir / "sway.log") {
    fs::create_directories(runDir);
    const fs::path config = dir / "sway.config";
    // A window that asks with a valid token is focused, even on a workspace not shown.
    std::ofstream(config) << "xwayland disable\nfocus_on_window_activation focus\n";
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody) {
        error = "running as root, and there is no user \"nobody\" to run sway as";
        return;
      }
      uid = nobody->pw_uid;
      gid = nobody->pw_gid;
      if (::chown(runDir.c_str(), uid, gid) != 0) error = "cannot hand sway's folder to nobody";
      ::chmod(dir.c_str(), 0755);
      ::chmod(config.c_str(), 0644);
    }
    ::chmod(runDir.c_str(), 0700);
    std::vector<std::string> env = environment({"XDG_RUNTIME_DIR=" + runDir.string(), "HOME=" + dir.string(),
                                                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                "WLR_HEADLESS_OUTPUTS=1", "WLR_LIBINPUT_NO_DEVICES=1"});
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string configPath = config.string();
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(logFd, 1);
      ::dup2(logFd, 2);
      if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      // Ends with the test even when the test is killed (set after the change of user, which
      // clears it).
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const char* argv[] = {"sway", "-c", configPath.c_str(), nullptr};
      ::execvpe("sway", const_cast<char**>(argv), envp.data());
      ::_exit(127);
    }
    ::close(logFd);
    if (pid < 0) {
      error = "fork failed";
      return;
    }
    // Ready once both of its sockets are there.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end && (ipc.empty() || wayland.empty())) {
      if (waitForExit(pid, 0ms)) {
        pid = -1;
        error = "sway ended at its start:\n" + readText(log);
        return;
      }
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(runDir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("sway-ipc.", 0) == 0) ipc = e.path();
        if (name.rfind("wayland-", 0) == 0 && e.path().extension() != ".lock") wayland = e.path();
      }
      std::this_thread::sleep_for(50ms);
    }
    if (ipc.empty() || wayland.empty()) error = "sway made no sockets:\n" + readText(log);
  }
  ~Sway() { stop(pid); }

  std::string msg(const std::string& args) const {
    return output("SWAYSOCK='" + ipc.string() + "' swaymsg " + args + " 2>&1");
  }
};

// Whether a window of process `pid` has the focus in sway's tree; nullopt when it has none.
std::optional<bool> focusOf(const Sway& sway, pid_t pid) {
  const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(sway.msg("-r -t get_tree")));
  std::optional<bool> found;
  auto walk = [&](auto&& self, const QJsonObject& node) -> void {
    if (node.value("pid").toInt() == pid) found = found.value_or(false) || node.value("focused").toBool();
    for (const char* kids : {"nodes", "floating_nodes"})
      for (const auto& kid : node.value(kids).toArray()) self(self, kid.toObject());
  };
  walk(walk, tree.object());
  return found;
}

// The titles of process `pid`'s windows in sway's tree.
std::string titlesOf(const Sway& sway, pid_t pid) {
  const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(sway.msg("-r -t get_tree")));
  std::string titles;
  auto walk = [&](auto&& self, const QJsonObject& node) -> void {
    if (node.value("pid").toInt() == pid) titles += node.value("name").toString().toStdString() + "\n";
    for (const char* kids : {"nodes", "floating_nodes"})
      for (const auto& kid : node.value(kids).toArray()) self(self, kid.toObject());
  };
  walk(walk, tree.object());
  return titles;
}

// Waits up to `timeout` for the focus of `pid`'s windows to be `wanted`.
bool focusBecomes(const Sway& sway, pid_t pid, bool wanted, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (focusOf(sway, pid) == wanted) return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// A later start (as the file manager starts Zephyra for a double-clicked file) with the launcher's
// XDG_ACTIVATION_TOKEN hands it to the running Zephyra, whose window the compositor then
// activates: it is focused again, its workspace shown, and the file it was given is open. Without
// a token, or with one the compositor never gave, the window stays where it is (the compositor
// refuses to steal the focus).
TEST(WaylandActivation, ASecondStartWithTheLaunchersTokenActivatesTheRunningWindow) {
  const fs::path dir = fs::temp_directory_path() / ("zephyra-wayland-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "run");
  ::chmod((dir / "run").c_str(), 0700);
  {
    Sway sway(dir);
    ASSERT_EQ(sway.error, "");
    const std::vector<std::string> env = environment({"QT_QPA_PLATFORM=wayland",
                                                      "WAYLAND_DISPLAY=" + sway.wayland.string(),
                                                      "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                                      "XDG_CONFIG_HOME=" + (dir / "config").string()});
    const std::string binary = std::string(ZEPHYRA_BINARY_DIR) + "/zephyra";
    const pid_t first = spawn({binary}, env, dir / "first.log");
    ASSERT_GT(first, 0);
    const bool shown = focusBecomes(sway, first, true, 20s);
    EXPECT_TRUE(shown) << readText(dir / "first.log") << sway.msg("-t get_tree");

    enum class Token { None, Foreign, FromCompositor };
    const struct {
      const char* what;
      Token token;
      const char* file;  // handed over with the start, from the fixtures' tones
      bool activated;
    } cases[] = {
        {"no token", Token::None, nullptr, false},
        {"a token the compositor never gave", Token::Foreign, nullptr, false},
        {"the compositor's token", Token::FromCompositor, nullptr, true},
        {"the compositor's token and a double-clicked file", Token::FromCompositor, "good-bass.syx", true},
    };
    for (const auto& c : cases) {
      if (!shown) break;
      SCOPED_TRACE(c.what);
      // The user went to another workspace: Zephyra's window is neither shown nor focused.
      sway.msg("workspace 2");
      ASSERT_TRUE(focusBecomes(sway, first, false, 5s)) << sway.msg("-t get_tree");
      std::string token;
      if (c.token == Token::Foreign) token = "0123456789abcdef0123456789abcdef";
      if (c.token == Token::FromCompositor) {
        token = output("WAYLAND_DISPLAY='" + sway.wayland.string() + "' '" ZEPHYRA_ACTIVATION_TOKEN_TOOL "' zephyra");
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
        ASSERT_FALSE(token.empty()) << "the compositor gave no token";
      }
      auto secondEnv = env;
      if (!token.empty()) secondEnv.push_back("XDG_ACTIVATION_TOKEN=" + token);
      std::vector<std::string> argv = {binary};
      if (c.file) argv.push_back(std::string(ZEPHYRA_FIXTURES) + "/tones/" + c.file);
      const pid_t second = spawn(argv, secondEnv, dir / "second.log");
      ASSERT_GT(second, 0);
      const auto handed = waitForExit(second, 15s);
      if (!handed) stop(second);
      ASSERT_TRUE(handed && WIFEXITED(*handed) && WEXITSTATUS(*handed) == 0) << readText(dir / "second.log");
      if (c.activated)
        EXPECT_TRUE(focusBecomes(sway, first, true, 5s)) << sway.msg("-t get_tree") << readText(dir / "first.log");
      else
        EXPECT_FALSE(focusBecomes(sway, first, true, 1500ms)) << sway.msg("-t get_tree");
      if (c.file) {
        std::string titles;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (titles.find("GOOD-BASS.SYX") == std::string::npos && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(50ms);
          titles = titlesOf(sway, first);
        }
        EXPECT_NE(titles.find("GOOD-BASS.SYX"), std::string::npos) << titles << readText(dir / "first.log");
      }
    }
    ASSERT_FALSE(waitForExit(first, 0ms).has_value()) << readText(dir / "first.log");
    ::kill(first, SIGTERM);
    const auto ended = waitForExit(first, 15s);
    if (!ended) stop(first);
    EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << readText(dir / "first.log");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
