// The program's MIDI output on a real JACK port: a JACK client of the test stands in for the
// JX-8P and receives exactly what the program sends, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "jack_support.h"
#include "midi/midi_out.h"
#include "hosts/qt/qt_host.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "dialogs/tone_menus.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

// Runs the program in-process against a JACK peer, with its settings in a temporary folder named
// after the process id. The test points the MIDI settings at the peer's ports, triggers one send
// after another and builds the expected byte stream alongside, comparing the two at the end.
class MidiOutE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
    config = std::filesystem::temp_directory_path() / ("zephyra-out-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    // Set before the host and the program exist, so that settings they read or write land in the
    // temporary folder.
    env = std::make_unique<e2e::ScopedEnv>("XDG_CONFIG_HOME", config.string());
    peer = std::make_unique<e2e::JackPeer>("zephyra-jx8p-out");
    ASSERT_TRUE(peer->ok()) << peer->error();
    host = std::make_unique<platform::QtHost>();
    program = std::make_unique<Program>(*host);
    program->main = std::make_unique<MainWindow>(*program);
  }
  void TearDown() override {
    // A failed ASSERT in SetUp still leads here, possibly before the program was created. The
    // program holds a reference to the host, so it goes first.
    if (program) MIDI_Out_CloseAll(program->midiOut);
    program.reset();
    host.reset();
    peer.reset();
    env.reset();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }
  Program& p() { return *program; }

  // Checks the condition before the deadline, so one that already holds succeeds even with a zero
  // timeout. Qt events are handled between checks, on this thread.
  bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      host->doEvents();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::filesystem::path config;
  std::unique_ptr<e2e::ScopedEnv> env;
  std::unique_ptr<e2e::JackPeer> peer;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;
};

TEST_F(MidiOutE2E, EditToneSendNoteAndAllNotesOffArriveExactlyAndInOrder) {
  // The names cross over: the peer's output feeds the program's input. All four settings must be
  // written before MIDI_Init.
  WriteSetting(p(), "MIDI", "INPUT", peer->outPortName());
  WriteSetting(p(), "MIDI", "OUTPUT", peer->inPortName());
  WriteSetting(p(), "MIDI", "Synthesizer", "Roland JX-8P");
  WriteSetting(p(), "MIDI", "Channel", "1");
  MIDI_Init(p());
  ASSERT_EQ(p().midi.MidiEnabled, 1);
  ASSERT_GE(p().midiOut.MidiOutDevice, 0);
  ASSERT_EQ(p().midi.OutDevices.at(static_cast<std::size_t>(p().midiOut.MidiOutDevice)), peer->inPortName());
  p().midi.AutoSend = 1;
  SetupHeaders(p());
  NewTone(p());
  p().tone.PatchData[6] = 64;

  SetToneParam(p(), 5, 35);  // VCF_Res
  // 0x23 is parameter 35, followed by its value 5.
  Bytes expected{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7};
  // Waiting for these 10 bytes keeps the edit apart from the whole tone sent next.
  ASSERT_TRUE(pumpUntil([&] { return peer->bytes().size() >= 10; }, 5s))
      << "the parameter message did not arrive";

  Menu_Tone_Send_Click(p());  // the whole tone and the patch pairs: 89 bytes
  // The new tone with the edit: a blank name, both tunes at 56, the fine tune at 64, VCF_Res 5.
  Bytes tone{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  for (int i = 0; i < 59; ++i)
    tone.push_back(i < 10 ? 0x20 : (i == 13 || i == 19) ? 0x38 : i == 20 ? 0x40 : i == 35 ? 0x05 : 0x00);
  tone.push_back(0xF7);
  const Bytes patch{0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02,
                    0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x40, 0xF7};
  tone.insert(tone.end(), patch.begin(), patch.end());
  // 67 bytes of tone (7 header, 59 values, F7) plus 22 of patch (7 header, 7 pairs, F7).
  ASSERT_EQ(tone.size(), 89u);
  expected.insert(expected.end(), tone.begin(), tone.end());

  // Channel 1 is 0 on the wire, hence 0x90 here and 0xB0 below.
  MIDI_SendNote(p().midiOut, 60, 100);
  expected.insert(expected.end(), {0x90, 0x3C, 0x64});
  MIDI_AllNotesOff(p().midiOut);
  expected.insert(expected.end(), {0xB0, 0x7B, 0x00});

  ASSERT_TRUE(pumpUntil([&] { return peer->bytes().size() >= expected.size(); }, 5s))
      << "got " << peer->bytes().size() << " of " << expected.size() << " bytes";
  // The wait ends at 105 bytes or more, so surplus bytes received by now fail too.
  EXPECT_EQ(peer->bytes(), expected);
}

}  // namespace
}  // namespace zephyra
