// A MIDI keyboard played into the program: a JACK client of the test stands for the keyboard,
// the settings name its port as the Keyboard Input and the built-in JX-8P as the output. A note
// played on it is heard through the voice's JACK ports at its pitch; a controller learned for a
// slider edits that parameter of the voice's tone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_recorder.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/qt/qt_host.h"
#include "jack_support.h"
#include "play/keyboard_input.h"
#include "play/midi_learn.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "sound.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

QApplication& app() {
  static int argc = 1;
  static char name[] = "zephyra-keyboard-e2e";
  static char* argv[] = {name, nullptr};
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return *new QApplication(argc, argv);  // lives as long as the process
}

bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}
void pump(std::chrono::milliseconds t) {
  pumpUntil([] { return false; }, t);
}

TEST(KeyboardInputE2E, ANotePlayedOnTheKeyboardInputIsHeardThroughTheBuiltinVoice) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  ASSERT_EQ(test::providePlaybackDevice(), "");
  app();
  e2e::JackPeer keys("zephyra-test-keys");
  ASSERT_TRUE(keys.ok()) << keys.error();
  const auto config = std::filesystem::temp_directory_path() / ("zephyra-keys-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(config / "zephyra");
  std::ofstream(config / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nInput=Zephyra JX-8P (built-in)\nOutput=Zephyra JX-8P (built-in)\nKeyboard Input="
      << keys.outPortName() << "\nMIDI Learn=74=VCF_CutoffF\n";
  e2e::ScopedEnv env("XDG_CONFIG_HOME", config.string());

  std::vector<std::string> boxes;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&boxes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxes.push_back(box->text().toStdString());
    box->reject();
  });
  answerer.start(20);

  auto host = std::make_unique<platform::QtHost>();
  auto program = std::make_unique<Program>(*host);
  Program& p = *program;
  ASSERT_TRUE(Startup(p));
  pump(50ms);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_NE(p.play.hKbdIn, -1) << "the keyboard input did not open";
  EXPECT_EQ(p.play.bindings, (std::vector<LearnBinding>{{74, FindToneParam("VCF_CutoffF")->index}}));
  // Our keyboard port is connected to the test's keyboard.
  ASSERT_TRUE(pumpUntil([&] { return keys.outConnections() == 1; }, 2s));

  // A plain saw tone; its send starts the voice's audio.
  const auto plain = synth::test::plainTone();
  std::copy(plain.begin(), plain.end(), p.tone.ToneData.begin());
  ShowTone(p);
  p.main->Menu_Tone_Send.onClick();
  test::AudioRecorder rec;
  ASSERT_TRUE(rec.ok());
  std::vector<std::string> outs;
  ASSERT_TRUE(pumpUntil([&] { return (outs = rec.outputs("^Zephyra:JX-8P ")).size() == 2; }, 5s))
      << outs.size() << " audio outputs of the voice";
  ASSERT_TRUE(rec.connect(outs[0], 0));
  ASSERT_TRUE(rec.connect(outs[1], 1));

  // Silence, then a note from the keyboard (on channel 5: it plays on the tone's channel).
  rec.start();
  pump(300ms);
  const std::vector<float> before = rec.take(0);
  ASSERT_GT(before.size(), rec.rate() / 10);
  EXPECT_LT(synth::test::rms(before, 0, before.size()), 0.001) << "silent before the note";
  ASSERT_TRUE(keys.send({0x94, 69, 100}));
  pump(1200ms);
  const std::vector<float> held = rec.take(0);
  ASSERT_GT(held.size(), rec.rate());
  EXPECT_GT(synth::test::rms(held, held.size() / 3, held.size()), 0.01) << "the note sounds";
  const std::vector<float> steady(held.begin() + static_cast<std::ptrdiff_t>(held.size() / 3), held.end());
  const double hz = synth::test::pitchHz(steady, rec.rate());
  EXPECT_NEAR(1200 * std::log2(hz / 440.0), 0.0, 2.0) << hz << " Hz (8' at note 69)";
  EXPECT_TRUE(NoteSounds(p, 69));

  // The learned controller edits the cutoff: the Editor's value and the voice's tone follow.
  ASSERT_TRUE(keys.send({0xB4, 74, 20}));
  const int cutoff = FindToneParam("VCF_CutoffF")->index;
  EXPECT_TRUE(pumpUntil([&] { return p.tone.ToneData[static_cast<std::size_t>(cutoff)] == 20; }, 2s));
  auto* devices = dynamic_cast<platform::BuiltinMidiDevices*>(&host->midi());
  ASSERT_NE(devices, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return devices->voice().tone().tone[static_cast<std::size_t>(cutoff)] == 20; }, 2s))
      << "the voice's tone did not get the learned controller's value";

  // The note off ends it.
  ASSERT_TRUE(keys.send({0x84, 69, 0}));
  EXPECT_TRUE(pumpUntil([&] { return !NoteSounds(p, 69); }, 2s));
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  p.tone.ToneSaved = true;
  p.seq.SequenceSaved = true;
  RequestClose(p);
  pump(50ms);
  program.reset();
  host.reset();
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
}

// The keyboard unplugged and plugged in again (its JACK client ends and comes back under the
// same name): the keyboard input follows its port by name and plays again.
TEST(KeyboardInputE2E, AKeyboardPluggedInAgainPlaysAgain) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  app();
  auto keys = std::make_unique<e2e::JackPeer>("zephyra-test-replug");
  ASSERT_TRUE(keys->ok()) << keys->error();
  const auto config = std::filesystem::temp_directory_path() / ("zephyra-replug-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(config / "zephyra");
  std::ofstream(config / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nInput=Zephyra JX-8P (built-in)\nOutput=Zephyra JX-8P (built-in)\nKeyboard Input="
      << keys->outPortName() << "\n[Audio]\nSystem=alsa\nDevice=none\n";
  e2e::ScopedEnv env("XDG_CONFIG_HOME", config.string());
  std::vector<std::string> boxes;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&boxes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxes.push_back(box->text().toStdString());
    box->reject();
  });
  answerer.start(20);

  auto host = std::make_unique<platform::QtHost>();
  auto program = std::make_unique<Program>(*host);
  Program& p = *program;
  ASSERT_TRUE(Startup(p));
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

  p.tone.ToneSaved = true;
  p.seq.SequenceSaved = true;
  RequestClose(p);
  pump(50ms);
  program.reset();
  host.reset();
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
}

}  // namespace
}  // namespace zephyra
