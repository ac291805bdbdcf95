// Every way of making a tone is heard through the built-in JX-8P as it happens: a mutant, a
// morph while its slider moves, a candidate of the guided search clicked, a state of the History
// brought back. The voice's mirror of its tone (decoded from the bytes it was sent) must be the
// Editor's tone each time. Headless, no audio device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "devices/builtin/builtin_midi_devices.h"
#include "devices/loopback/loopback_midi.h"
#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "hosts/headless/headless_host.h"
#include "shell/generate_windows.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/random_tone.h"
#include "shell/startup.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using platform::BuiltinMidiDevices;
using platform::LoopbackMidi;
using platform::MsgAnswer;

class BuiltinHost : public platform::HeadlessHost {
 public:
  BuiltinHost() {
    auto loop = std::make_unique<LoopbackMidi>(this);
    loop->outNames.clear();  // no port: the built-in JX-8P is the output
    loop->inNames.clear();
    devices = std::make_unique<BuiltinMidiDevices>(this, std::move(loop));
  }
  platform::MidiDevices& midi() override { return *devices; }
  std::unique_ptr<BuiltinMidiDevices> devices;
};

class BuiltinGenerate : public ::testing::Test {
 protected:
  BuiltinGenerate() {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("zephyra-builtin-gen-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    host.programDir = dir.string();
    host.configDir = (dir / "config").string();
    // No audio device here: the voice takes its bytes all the same.
    std::ofstream(dir / "ZEPHYRA.INI") << "[MIDI]\nAutosend=1\n[Audio]\nSystem=alsa\nDevice=no such audio device\n";
    program = std::make_unique<Program>(host);
  }
  ~BuiltinGenerate() override {
    program.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Program& p() { return *program; }
  ToneArray heard() { return host.devices->voice().tone().tone; }
  void run() {
    for (int i = 0; i < 5; ++i) host.doEvents();
  }
  std::filesystem::path dir;
  BuiltinHost host;
  std::unique_ptr<Program> program;
};

TEST_F(BuiltinGenerate, EveryMadeToneReachesTheVoiceAsItHappens) {
  ASSERT_TRUE(Startup(p()));
  host.expectBox(MsgAnswer::OK);  // the audio output cannot open here
  Menu_Tone_Random_Click(p());
  run();
  ASSERT_EQ(heard(), p().tone.ToneData);

  p().main->Menu_Tone_Mutate.onClick();
  EXPECT_EQ(heard(), p().tone.ToneData);

  Menu_Tone_Generate_Click(p());
  GenerateWindow& g = *p().generateWindow;
  g.SetA();
  Menu_Tone_Random_Click(p());
  g.SetB();
  for (int k = 1; k <= 9; ++k) {
    g.MorphTo(k * 100, false);
    host.advance(PacedToneFollower::PeriodMs);  // the slider moves on, the voice follows
    EXPECT_EQ(heard(), p().tone.ToneData) << k;
  }
  g.MorphTo(900, true);
  EXPECT_EQ(heard(), p().tone.ToneData);

  Menu_Tone_Search_Click(p());
  SearchWindow& s = *p().searchWindow;
  s.Audition(3);
  EXPECT_EQ(heard(), s.candidates()[3]);
  s.Release();

  Menu_Edit_History_Click(p());
  HistoryWindow& h = *p().historyWindow;
  ASSERT_TRUE(h.restore(h.rowNumbers().front()));
  EXPECT_EQ(heard(), p().tone.ToneData);
  run();
}

}  // namespace
}  // namespace zephyra
