// Receiving a tone from a real JACK port: a JACK client of the test plays the JX-8P and sends
// its tone dump to the program, which waits in receive mode on the real RtMidi input.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "jack_support.h"
#include "midi/midi_in.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "dialogs/tone_menus.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::JackPeer;

Bytes readFixture(const std::string& name) {
  std::ifstream f(std::string(ZEPHYRA_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

using e2e::qtApp;

class MidiReceiveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = e2e::ensureJackServer();
    ASSERT_EQ(why, "") << "no JACK server for the end-to-end tests";
    qtApp();
    config = std::filesystem::temp_directory_path() / ("zephyra-receive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    env = std::make_unique<e2e::ScopedEnv>("XDG_CONFIG_HOME", config.string());
    peer = std::make_unique<JackPeer>("zephyra-jx8p");
    ASSERT_TRUE(peer->ok()) << peer->error();
    host = std::make_unique<platform::QtHost>();
    program = std::make_unique<Program>(*host);
  }

  void TearDown() override {
    if (program) {
      MIDI_In_Close(*program);
      pump(100ms);
    }
    program.reset();
    host.reset();
    peer.reset();
    env.reset();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }

  Program& p() { return *program; }

  // Lets the program's event loop run until the condition holds or the time is up.
  template <class Cond>
  bool pumpUntil(Cond cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      host->doEvents();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  void pump(std::chrono::milliseconds t) {
    pumpUntil([] { return false; }, t);
  }

  // Start-up with the peer's ports configured; then receive mode on our input.
  void startReceiving() {
    WriteSetting(p(), "MIDI", "INPUT", peer->outPortName());
    WriteSetting(p(), "MIDI", "OUTPUT", peer->inPortName());
    MIDI_Init(p());
    ASSERT_EQ(p().midi.StartMidiSetup, 0) << "the peer's ports were not found";
    ASSERT_EQ(p().midi.InDevices.at(static_cast<std::size_t>(p().midi.MidiInDevice)), peer->outPortName());
    p().tone.ToneName = "OLD TONE";
    for (std::size_t i = 0; i < 59; ++i) p().tone.ToneData[i] = static_cast<std::uint8_t>(100 - i);
    oldTone = p().tone.ToneData;
    MIDI_ReceiveToggle(p());
    ASSERT_EQ(p().midi.ReceiveMode, 1);
    ASSERT_EQ(p().tone.ToneName, "Waiting...");
    // The program's input port is connected to the peer's output before anything is sent.
    ASSERT_TRUE(pumpUntil([&] { return peer->outConnections() > 0; }, 5s)) << "input not connected";
  }

  std::filesystem::path config;
  std::unique_ptr<e2e::ScopedEnv> env;
  std::unique_ptr<JackPeer> peer;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;
  std::array<std::uint8_t, 59> oldTone{};
};

TEST_F(MidiReceiveE2E, ToneDumpBecomesTheCurrentTone) {
  const Bytes dump = readFixture("tones/bright.syx");
  ASSERT_EQ(dump.size(), 67u);
  startReceiving();
  ASSERT_TRUE(peer->send({0xF8, 0xF8, 0xF8, 0xFE}));
  ASSERT_TRUE(peer->waitSent());
  pump(200ms);
  EXPECT_EQ(p().midi.ReceiveMode, 1) << "clock and active sensing must not end receive mode";

  ASSERT_TRUE(peer->send(dump));
  ASSERT_TRUE(peer->waitSent());
  ASSERT_TRUE(pumpUntil([&] { return p().midi.ReceiveMode == 0; }, 5s)) << "the dump did not arrive";
  std::array<std::uint8_t, 59> expected{};
  for (std::size_t i = 0; i < 59; ++i) expected[i] = dump[7 + i];
  EXPECT_EQ(p().tone.ToneData, expected);
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_TRUE(pumpUntil([&] { return peer->outConnections() == 0; }, 5s)) << "the input port stayed open";
}

// A bridge such as a2jmidid or PipeWire delivers a clock between the pieces of a dump as events
// of their own; RtMidi puts it inside the SysEx message it hands over. It is no tone value.
TEST_F(MidiReceiveE2E, RealTimeBytesBetweenThePiecesOfADumpAreNoData) {
  const Bytes dump = readFixture("tones/bright.syx");
  startReceiving();
  ASSERT_TRUE(peer->send(Bytes(dump.begin(), dump.begin() + 30)));  // F0 .. value 22, no F7 yet
  ASSERT_TRUE(peer->send({0xF8}));
  ASSERT_TRUE(peer->send(Bytes(dump.begin() + 30, dump.end() - 20)));
  ASSERT_TRUE(peer->send({0xFE}));
  ASSERT_TRUE(peer->send(Bytes(dump.end() - 20, dump.end())));
  ASSERT_TRUE(peer->waitSent());
  ASSERT_TRUE(pumpUntil([&] { return p().midi.ReceiveMode == 0; }, 5s)) << "the dump did not arrive";
  std::array<std::uint8_t, 59> expected{};
  for (std::size_t i = 0; i < 59; ++i) expected[i] = dump[7 + i];
  EXPECT_EQ(p().tone.ToneData, expected);
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
}

TEST_F(MidiReceiveE2E, NoteEndsReceiveAndTheToneStays) {
  startReceiving();
  ASSERT_TRUE(peer->send({0x90, 0x3C, 0x64}));
  ASSERT_TRUE(peer->waitSent());
  ASSERT_TRUE(pumpUntil([&] { return p().midi.ReceiveMode == 0; }, 5s)) << "the note did not arrive";
  // The dump that follows finds the input closed.
  ASSERT_TRUE(peer->send(readFixture("tones/bright.syx")));
  ASSERT_TRUE(peer->waitSent());
  pump(200ms);
  EXPECT_EQ(p().tone.ToneData, oldTone);
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_EQ(p().midi.AutoSend, 1);  // back from 0 while waiting
}

}  // namespace
}  // namespace zephyra
