// The built program's start-up and shut-down as seen from the JACK server: its settings name the
// ports of a peer, which exist. From its start to its quit the program opens one JACK client at
// most (one kept client lists the ports and watches the server; the window does not wait for it);
// a program that sent nothing opens no output client and no port on its way out (there is nothing
// to silence).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include "child_process.h"
#include "jack_support.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

// A JACK client that notes every client that registers on the server, and every port.
class ClientLog {
 public:
  // An empty name selects the default server. The callbacks are set before jack_activate because
  // JACK accepts them only on an inactive client. On failure client_ stays null, which ok()
  // reports.
  explicit ClientLog(const std::string& server) {
    jack_status_t status{};
    client_ = server.empty() ? jack_client_open("zephyra-client-log", JackNoStartServer, &status)
                             : jack_client_open("zephyra-client-log",
                                                static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                &status, server.c_str());
    if (!client_) return;
    jack_set_client_registration_callback(client_, &ClientLog::onClient, this);
    jack_set_port_registration_callback(client_, &ClientLog::onPort, this);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~ClientLog() {
    if (client_) jack_client_close(client_);
  }
  bool ok() const { return client_ != nullptr; }
  std::vector<std::string> clients() {
    std::lock_guard lock(m_);
    return clients_;
  }
  std::vector<std::string> ports() {
    std::lock_guard lock(m_);
    return ports_;
  }

 private:
  // JACK calls this from its own thread, hence the lock. Only registrations are added and nothing
  // is removed, so a client that opened and closed again still counts.
  static void onClient(const char* name, int registered, void* arg) {
    auto* self = static_cast<ClientLog*>(arg);
    std::lock_guard lock(self->m_);
    if (registered) self->clients_.emplace_back(name);
  }
  static void onPort(jack_port_id_t id, int registered, void* arg) {
    auto* self = static_cast<ClientLog*>(arg);
    const jack_port_t* p = jack_port_by_id(self->client_, id);
    if (!registered || !p) return;
    std::lock_guard lock(self->m_);
    self->ports_.emplace_back(jack_port_name(p));
  }
  jack_client_t* client_ = nullptr;
  std::mutex m_;
  std::vector<std::string> clients_, ports_;
};

// The match is case-sensitive: "Zephyra" counts, while the test's own "zephyra-client-log" and
// "zephyra-startup-synth" do not.
std::vector<std::string> ours(const std::vector<std::string>& clients) {
  std::vector<std::string> out;
  for (const auto& c : clients)
    if (c.rfind("Zephyra", 0) == 0) out.push_back(c);
  return out;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "'" + x + "' ";
  return s;
}

TEST(StartupJackClients, OneClientBeforeTheWindowAndNoOutputOnAQuitWithoutSends) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-startup-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  ClientLog log(e2e::onPipeWire() ? std::string() : e2e::jackServerName());
  ASSERT_TRUE(log.ok());

  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-startup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
      << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";

  // Its stdout into a pipe of ours; its stderr as ours.
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = e2e::spawn({e2e::programBinary()},
                               e2e::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                                     {"XDG_CONFIG_HOME", dir.string()},
                                                     {"ZEPHYRA_BENCH_MARK_SHOWN", "1"}},
                                                    e2e::notFromTheDesktop()),
                               "", out[1], 1);
  ASSERT_GT(pid, 0);
  ::close(out[1]);

  // Until the main window is shown (the program says so on stdout).
  std::string text;
  bool shown = false;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!shown && std::chrono::steady_clock::now() < end) {
    pollfd pfd{out[0], POLLIN, 0};
    if (::poll(&pfd, 1, 500) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    shown = text.find("zephyra: shown") != std::string::npos;
  }
  const std::vector<std::string> beforeWindow = ours(log.clients());
  EXPECT_TRUE(shown) << "the main window did not show: " << text;
  EXPECT_LE(beforeWindow.size(), 1u) << "JACK clients before the window: " << join(beforeWindow);

  // A quiet moment, then the way out as from the desktop (SIGTERM: the normal shut-down).
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const auto status = e2e::waitForExit(pid, 15s);
  if (!status) ::kill(pid, SIGKILL), e2e::waitForExit(pid, 5s);
  ::close(out[0]);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << (status ? "status " + std::to_string(*status) : std::string("still running 15 s after SIGTERM"));

  const std::vector<std::string> all = ours(log.clients());
  // The window does not wait for the server, so the kept client may register a moment after it
  // shows; but it stays the only one, whatever the start-up and the quit did.
  EXPECT_LE(all.size(), 1u) << "JACK clients of the whole run: " << join(all);
  for (const std::string& port : log.ports())
    EXPECT_EQ(port.rfind("Zephyra", 0), std::string::npos) << "a port of ours was opened: " << port;
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(synth.events().empty()) << "the peer received " << synth.events().size() << " messages";

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zephyra
