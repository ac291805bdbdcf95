// The plug-in in a real LV2 host on JACK: jalv loads the bundle from the build tree, a JACK peer
// sends it a tone message and a note through its MIDI port, and a recorder on its audio ports
// hears the note at its pitch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio_recorder.h"
#include "jack_support.h"
#include "sound.h"

extern char** environ;

namespace zephyra::test {
namespace {

using namespace std::chrono_literals;
namespace st = synth::test;

// jalv as a child process with a stdin we keep open (its console reads commands from it).
class Jalv {
 public:
  explicit Jalv(const std::string& clientName) {
    if (::pipe(stdin_) != 0) return;
    const std::string path = std::string(ZEPHYRA_LV2_DIR) + ":/usr/lib/lv2:/usr/local/lib/lv2";
    ::setenv("LV2_PATH", path.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdin_[0], 0);
    posix_spawn_file_actions_addclose(&actions, stdin_[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string name = clientName;
    char* argv[] = {const_cast<char*>("jalv"), const_cast<char*>("-x"), const_cast<char*>("-n"), name.data(),
                    const_cast<char*>("urn:zephyra:jx8p"), nullptr};
    if (posix_spawnp(&pid_, "jalv", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(stdin_[0]);
  }
  ~Jalv() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (stdin_[1] >= 0) ::close(stdin_[1]);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stdin_[2] = {-1, -1};
};

TEST(Lv2JalvE2E, JalvPlaysTheToneItIsSentAtItsPitch) {
  if (std::system("command -v jalv > /dev/null 2>&1") != 0) GTEST_SKIP() << "jalv not installed (Debian package jalv)";
  e2e::JackPeer peer("zephyra-lv2-peer");
  ASSERT_TRUE(peer.ok()) << peer.error();
  AudioRecorder recorder;
  ASSERT_TRUE(recorder.ok());

  Jalv jalv("zephyra-jalv");
  ASSERT_TRUE(jalv.started());
  const std::string midiIn = peer.waitForPort("zephyra-jalv:midi_in", true, 10s);
  ASSERT_FALSE(midiIn.empty()) << "jalv's MIDI input did not appear";
  std::vector<std::string> outs;
  for (int i = 0; i < 100 && outs.size() < 2; ++i) {
    outs = recorder.outputs("zephyra-jalv:out_");
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(outs.size(), 2u);
  ASSERT_TRUE(peer.connectTo(midiIn));
  ASSERT_TRUE(recorder.connect(outs[0], 0));
  ASSERT_TRUE(recorder.connect(outs[1], 1));
  std::this_thread::sleep_for(100ms);

  // The plain tone (DCO-1 saw, filter open) at 16', then A4 held: 220 Hz, an octave below what
  // the plug-in's own initial tone would play.
  auto tone = st::plainTone();
  tone[synth::jx8p::tp::DCO1_Range] = 0;
  ASSERT_TRUE(peer.send(st::wholeTone(tone)));
  ASSERT_TRUE(peer.waitSent());
  std::this_thread::sleep_for(50ms);
  recorder.start();
  ASSERT_TRUE(peer.send(st::noteOn(69, 100)));
  std::this_thread::sleep_for(900ms);
  const std::vector<float> left = recorder.take(0);
  ASSERT_GT(left.size(), recorder.rate() / 2);
  // The last half second: the note's steady part.
  const std::vector<float> tail(left.end() - static_cast<long>(recorder.rate() / 2), left.end());
  EXPECT_NEAR(st::pitchHz(tail, recorder.rate()), 220.0, 0.5);
  EXPECT_GT(st::db(st::rms(tail, 0, tail.size())), -30.0);
}

}  // namespace
}  // namespace zephyra::test
