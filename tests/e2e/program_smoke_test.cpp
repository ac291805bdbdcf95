// The built program as a user starts it: its own process on Qt's offscreen platform, its MIDI
// devices on a JACK client that plays the synthesizer. It must keep running, and a SIGTERM must
// end it through the normal shut-down: settings written, exit status 0 - within 2 s also while
// a message box waits for an answer (at start-up, the recovery question).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_support.h"
#include "hosts/headless/headless_host.h"
#include "shell/program.h"
#include "dialogs/recovery.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

using e2e::readFile;
using e2e::waitForExit;

TEST(ProgramSmoke, RunsAndShutsDownCleanlyOnSigterm) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-smoke-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();

  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-smoke-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "zephyra");
  const auto ini = dir / "zephyra" / "ZEPHYRA.INI";
  // Both devices are configured and present, so the start-up shows no message and no setup dialog.
  std::ofstream(ini) << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
                     << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";
  const auto log = dir / "zephyra.log";

  // The child gets this process's environment (with the JACK server's name) and its own config.
  // On PipeWire it starts plainly, as from the desktop's menu.
  const std::string binary = e2e::programBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  const pid_t pid = e2e::spawn({binary},
                               e2e::environmentWith({{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", dir.string()}},
                                                    e2e::notFromTheDesktop()),
                               log.string());
  ASSERT_GT(pid, 0) << "cannot start " << binary;

  // Still running after three seconds; nothing written to the settings yet.
  const auto early = waitForExit(pid, 3s);
  EXPECT_FALSE(early.has_value()) << "the program ended by itself (status " << early.value_or(0) << "):\n"
                                  << readFile(log);
  if (early) return;
  EXPECT_EQ(readFile(ini).find("[Main Window]"), std::string::npos);
  synth.clear();

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const auto status = waitForExit(pid, 15s);
  if (!status) {
    ::kill(pid, SIGKILL);
    waitForExit(pid, 5s);
    FAIL() << "the program did not end on SIGTERM:\n" << readFile(log);
  }
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << readFile(log);

  // The shut-down wrote the settings and kept the user's devices and Auto Send. Nothing was sent,
  // so nothing sounds: no output was opened for an All Notes Off.
  const std::string written = readFile(ini);
  const std::vector<std::string> lines{"[Main Window]", "Width=528", "Height=456", "Zoom=100", "Autosend=1",
                                       "OUTPUT=" + synth.inPortName(), "INPUT=" + synth.outPortName()};
  for (const std::string& line : lines)
    EXPECT_NE(written.find(line + "\n"), std::string::npos) << line << " missing in:\n" << written;
  EXPECT_FALSE(synth.waitForEvents(1, 300ms)) << "the peer received " << synth.events().size() << " messages";

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The program started with the settings `ini` in a folder of its own (XDG_CONFIG_HOME = dir);
// its output goes to dir/zephyra.log.
pid_t startProgram(const std::filesystem::path& dir, const std::string& ini) {
  std::filesystem::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI") << ini;
  std::filesystem::create_directories(dir / "runtime");
  std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
  return e2e::spawn({e2e::programBinary()},
                    e2e::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                          {"XDG_CONFIG_HOME", dir.string()},
                                          // no other Zephyra to hand over to
                                          {"XDG_RUNTIME_DIR", (dir / "runtime").string()}},
                                         e2e::notFromTheDesktop()),
                    (dir / "zephyra.log").string());
}

// SIGTERM while a box waits for its answer: the program is gone within 2 s, with status 0.
void expectQuickEndOnSigterm(pid_t pid, const std::filesystem::path& dir) {
  const auto early = waitForExit(pid, 3s);  // the start-up has put its box up meanwhile
  ASSERT_FALSE(early.has_value()) << "the program ended by itself:\n" << readFile(dir / "zephyra.log");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const auto status = waitForExit(pid, 2s);
  if (!status) {
    ::kill(pid, SIGKILL);
    waitForExit(pid, 5s);
    FAIL() << "the program did not end within 2 s of SIGTERM:\n" << readFile(dir / "zephyra.log");
  }
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n"
                                                               << readFile(dir / "zephyra.log");
}

TEST(ProgramSmoke, SigtermEndsTheStartUpBoxWithinTwoSeconds) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-smoke-box-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-smoke-box-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The output is not there: "MIDI output device (...) not available - starting MIDI setup." waits.
  const pid_t pid = startProgram(dir, "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=No Such Port\nINPUT=" +
                                          synth.outPortName() + "\nAutosend=1\n[Main Window]\nWidth=640\nHeight=508\n");
  ASSERT_GT(pid, 0);
  expectQuickEndOnSigterm(pid, dir);
  const std::string written = readFile(dir / "zephyra" / "ZEPHYRA.INI");
  EXPECT_NE(written.find("Width=640\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Height=508\n"), std::string::npos) << written;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(ProgramSmoke, SigtermDuringTheRecoveryQuestionKeepsTheChangesForTheNextStart) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-smoke-rec-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-smoke-rec-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "zephyra");
  // What a quiet shut-down leaves of an unsaved tone.
  platform::HeadlessHost headless;
  Program before(headless);
  before.tone.ToneData[0] = 'Q';
  before.tone.ToneSaved = false;
  const std::string recovery = ComposeRecovery(before);
  std::ofstream(dir / "zephyra" / "ZEPHYRA.RECOVERY", std::ios::binary) << recovery;

  const pid_t pid = startProgram(dir, "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" + synth.inPortName() +
                                          "\nINPUT=" + synth.outPortName() + "\nAutosend=1\n");
  ASSERT_GT(pid, 0);
  expectQuickEndOnSigterm(pid, dir);
  // The question was not answered: the changes wait for the next start.
  EXPECT_EQ(readFile(dir / "zephyra" / "ZEPHYRA.RECOVERY"), recovery);
  EXPECT_NE(readFile(dir / "zephyra" / "ZEPHYRA.INI").find("[Main Window]"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zephyra

namespace zephyra {
namespace {

// On a PipeWire desktop without jackd the program starts itself again on PipeWire's libjack; the
// process keeps its name (it was "exe" when /proc/self/exe was executed), so that `pgrep -x
// zephyra` and the desktop's process lists find it. The desktop is faked by a socket named as
// PipeWire's in a runtime folder of the test's own and a JACK server name that no jackd has.
TEST(ProgramSmoke, TheRestartOnPipeWiresJackKeepsTheProcessName) {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack/libjack.so.0") || fs::exists("/dev/snd/seq"))
    GTEST_SKIP() << "needs PipeWire's libjack and no ALSA sequencer";
  const fs::path dir = fs::temp_directory_path() / ("zephyra-restart-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  ::chmod(dir.c_str(), 0700);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "pipewire-0").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const pid_t pid = e2e::spawn({e2e::programBinary()},
                               e2e::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                                     {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                     {"XDG_RUNTIME_DIR", dir.string()},
                                                     {"JACK_DEFAULT_SERVER", "zephyra-no-such-server"}},
                                                    {"LD_LIBRARY_PATH", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE",
                                                     "ZEPHYRA_PIPEWIRE_JACK"}));
  ASSERT_GT(pid, 0);

  // Restarted: the marker is in its environment; the name is the file's.
  const std::string proc = "/proc/" + std::to_string(pid);
  bool restarted = false;
  for (int i = 0; i < 250 && !restarted; ++i) {
    restarted = readFile(proc + "/environ").find("ZEPHYRA_PIPEWIRE_JACK=1") != std::string::npos;
    if (!restarted) std::this_thread::sleep_for(20ms);
  }
  const std::string comm = readFile(proc + "/comm");
  ::kill(pid, SIGTERM);
  const auto end = waitForExit(pid, 10s);
  if (!end) ::kill(pid, SIGKILL), waitForExit(pid, 5s);
  ::close(sock);
  fs::remove_all(dir);
  ASSERT_TRUE(restarted) << "the program did not start itself again on PipeWire's libjack";
  EXPECT_EQ(comm, "zephyra\n");
}

}  // namespace
}  // namespace zephyra
