// A MIDI keyboard played into the program: a JACK client of the test stands for the keyboard,
// the settings name its port as the Keyboard Input and the built-in JX-8P as the output. A note
// played on it is heard through the voice's JACK ports at its pitch; a controller learned for a
// slider edits that parameter of the voice's tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/builtin_midi_devices.h"
#include "play/keyboard_input.h"
#include "play/midi_learn.h"
#include "plain_tone_on_voice.h"
#include "program_on_builtin.h"
#include "dialogs/midi_setup.h"
#include "sound.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::pump;
using e2e::pumpUntil;

// The keyboard: a JACK peer of the test whose output port the settings name as the Keyboard
// Input. It outlives the program (the fixture's TearDown closes the program first).
class KeyboardInputE2E : public e2e::ProgramOnBuiltin {
 protected:
  KeyboardInputE2E() : ProgramOnBuiltin("keys-e2e") {}
  // The settings: the built-in JX-8P both ways and the keyboard's port as the Keyboard Input,
  // then `more`.
  std::string settingsWith(const std::string& more) const {
    return "[MIDI]\nInput=Zephyra JX-8P (built-in)\nOutput=Zephyra JX-8P (built-in)\nKeyboard Input=" +
           keys->outPortName() + "\n" + more;
  }
  std::unique_ptr<e2e::JackPeer> keys;
};

TEST_F(KeyboardInputE2E, ANotePlayedOnTheKeyboardInputIsHeardThroughTheBuiltinVoice) {
  ASSERT_EQ(test::providePlaybackDevice(), "");
  keys = std::make_unique<e2e::JackPeer>("zephyra-test-keys");
  ASSERT_TRUE(keys->ok()) << keys->error();
  ASSERT_NO_FATAL_FAILURE(start(settingsWith("MIDI Learn=74=VCF_CutoffF\n")));
  Program& p = *program;
  pump(50ms);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_NE(p.play.hKbdIn, -1) << "the keyboard input did not open";
  EXPECT_EQ(p.play.bindings, (std::vector<LearnBinding>{{74, FindToneParam("VCF_CutoffF")->index}}));
  // Our keyboard port is connected to the test's keyboard.
  ASSERT_TRUE(pumpUntil([&] { return keys->outConnections() == 1; }, 2s));

  // A plain saw tone; its send starts the voice's audio.
  std::unique_ptr<test::AudioRecorder> recorder;
  ASSERT_NO_FATAL_FAILURE(test::sendPlainToneAndRecord(p, recorder));
  test::AudioRecorder& rec = *recorder;

  // Silence, then a note from the keyboard (on channel 5: it plays on the tone's channel).
  rec.start();
  pump(300ms);
  const std::vector<float> before = rec.take(0);
  ASSERT_GT(before.size(), rec.rate() / 10);
  EXPECT_LT(synth::test::rms(before, 0, before.size()), 0.001) << "silent before the note";
  ASSERT_TRUE(keys->send({0x94, 69, 100}));
  pump(1200ms);
  const std::vector<float> held = rec.take(0);
  ASSERT_GT(held.size(), rec.rate());
  EXPECT_GT(synth::test::rms(held, held.size() / 3, held.size()), 0.01) << "the note sounds";
  const std::vector<float> steady(held.begin() + static_cast<std::ptrdiff_t>(held.size() / 3), held.end());
  const double hz = synth::test::pitchHz(steady, rec.rate());
  EXPECT_NEAR(1200 * std::log2(hz / 440.0), 0.0, 2.0) << hz << " Hz (8' at note 69)";
  EXPECT_TRUE(NoteSounds(p, 69));

  // The learned controller edits the cutoff: the Editor's value and the voice's tone follow.
  ASSERT_TRUE(keys->send({0xB4, 74, 20}));
  const int cutoff = FindToneParam("VCF_CutoffF")->index;
  EXPECT_TRUE(pumpUntil([&] { return p.tone.ToneData[static_cast<std::size_t>(cutoff)] == 20; }, 2s));
  auto* devices = dynamic_cast<platform::BuiltinMidiDevices*>(&host->midi());
  ASSERT_NE(devices, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return devices->voice().tone().tone[static_cast<std::size_t>(cutoff)] == 20; }, 2s))
      << "the voice's tone did not get the learned controller's value";

  // The note off ends it.
  ASSERT_TRUE(keys->send({0x84, 69, 0}));
  EXPECT_TRUE(pumpUntil([&] { return !NoteSounds(p, 69); }, 2s));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The keyboard unplugged and plugged in again (its JACK client ends and comes back under the
// same name): the keyboard input follows its port by name and plays again.
TEST_F(KeyboardInputE2E, AKeyboardPluggedInAgainPlaysAgain) {
  keys = std::make_unique<e2e::JackPeer>("zephyra-test-replug");
  ASSERT_TRUE(keys->ok()) << keys->error();
  ASSERT_NO_FATAL_FAILURE(start(settingsWith("[Audio]\nSystem=alsa\nDevice=none\n")));
  Program& p = *program;
  ASSERT_NE(p.play.hKbdIn, -1);
  ASSERT_TRUE(pumpUntil([&] { return keys->outConnections() == 1; }, 2s));
  // Our keyboard port is no device of the lists.
  RefreshDeviceTables(p);
  for (const auto* list : {&p.midi.InDevices, &p.midi.OutDevices})
    for (const std::string& d : *list) EXPECT_EQ(d.find("Zephyra Keyboard In"), std::string::npos) << d;
  ASSERT_TRUE(keys->send({0x90, 60, 100}));
  ASSERT_TRUE(pumpUntil([&] { return NoteSounds(p, 60); }, 2s));
  ASSERT_TRUE(keys->send({0x80, 60, 0}));
  ASSERT_TRUE(pumpUntil([&] { return !NoteSounds(p, 60); }, 2s));

  keys.reset();  // unplugged
  pump(200ms);
  keys = std::make_unique<e2e::JackPeer>("zephyra-test-replug");
  ASSERT_TRUE(keys->ok()) << keys->error();
  EXPECT_TRUE(pumpUntil([&] { return keys->outConnections() == 1; }, 3s)) << "not connected again";
  ASSERT_TRUE(keys->send({0x90, 62, 100}));
  EXPECT_TRUE(pumpUntil([&] { return NoteSounds(p, 62); }, 2s)) << "the note after the replug did not arrive";
}

}  // namespace
}  // namespace zephyra
