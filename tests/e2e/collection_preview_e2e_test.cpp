// A preview from the collection's cache on a real JACK server: the clip handed to the built-in
// JX-8P's audio output (through the devices' public BuiltinSynth interface, as the collection
// window does) sounds on the voice's ports as the clip is, at the server's rate whatever rate it
// was made at, and a stop silences it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "collection/descriptors.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "dialogs/midi_setup.h"
#include "hosts/headless/headless_host.h"
#include "jack_support.h"
#include "library/collection_window.h"
#include "midi/midi_out.h"
#include "shell/collection_links.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "voice_recorder.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

using BuiltinHost = e2e::BuiltinVoiceHost;
using Recorder = e2e::VoiceRecorder;

TEST(CollectionPreviewE2E, AClipPlaysOnTheVoicesPortsAtTheServersRateAndAStopSilencesIt) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;
  BuiltinHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  platform::BuiltinSynth& synth = *host.devices->builtinSynth();
  EXPECT_EQ(synth.audioRate(), 0u);

  // A clip made at half the server's rate: 1 s of 500 Hz at 0.25, then silence. The first clip
  // starts the audio output (nothing else was sent to the voice).
  Recorder rec("zephyra-preview-e2e");
  ASSERT_TRUE(rec.ok());
  const unsigned clipRate = rec.rate() / 2;
  auto clip = std::make_shared<std::vector<float>>(clipRate);
  for (std::size_t i = 0; i < clip->size(); ++i)
    (*clip)[i] = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 500.0 * static_cast<double>(i) / clipRate));
  auto opening = std::make_shared<std::vector<float>>(5 * clipRate, 0.25f);  // 5 s
  ASSERT_TRUE(synth.playClip(opening, clipRate));
  ASSERT_TRUE(host.devices->voice().waitAudioIdle(5000));
  host.doEvents();
  ASSERT_EQ(synth.audioRate(), rec.rate()) << host.devices->voice().audioError();
  ASSERT_TRUE(rec.connect("^Zephyra:JX-8P "));
  // The clip that started the output plays once it runs.
  rec.start();
  std::this_thread::sleep_for(100ms);
  const std::vector<float> opened = rec.take();
  ASSERT_FALSE(opened.empty());
  EXPECT_NEAR(opened.back(), 0.25f, 1e-3f) << "the first clip plays";
  ASSERT_TRUE(synth.playClip(nullptr, 0));
  std::this_thread::sleep_for(50ms);

  // Played again from its start, recorded whole.
  rec.start();
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(synth.playClip(clip, clipRate));
  std::this_thread::sleep_for(1300ms);
  const std::vector<float> x = rec.take();
  ASSERT_GT(x.size(), rec.rate());
  std::size_t first = 0;
  while (first < x.size() && std::fabs(x[first]) < 1e-3f) ++first;
  ASSERT_LT(first + rec.rate(), x.size());
  // One second long at the server's rate, 500 Hz, the clip's level (0.25 peak: RMS 0.177).
  double sum = 0;
  int crossings = 0;
  for (std::size_t i = first; i < first + rec.rate(); ++i) {
    sum += static_cast<double>(x[i]) * x[i];
    if (i > first && (x[i - 1] < 0) != (x[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(std::sqrt(sum / rec.rate()), 0.177, 0.01);
  EXPECT_NEAR(crossings, 1000, 4);
  double after = 0;
  for (std::size_t i = first + rec.rate() + 64; i < x.size(); ++i) after = std::max(after, static_cast<double>(std::fabs(x[i])));
  EXPECT_LT(after, 1e-4) << "the clip ends where it ends";

  // A stop in the middle: silence from the next cycle on.
  rec.start();
  ASSERT_TRUE(synth.playClip(clip, clipRate));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(synth.playClip(nullptr, 0));
  std::this_thread::sleep_for(200ms);
  const std::vector<float> y = rec.take();
  ASSERT_GT(y.size(), rec.rate() / 4);
  double early = 0, late = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (i < rec.rate() / 5) early = std::max(early, static_cast<double>(std::fabs(y[i])));
    if (i + rec.rate() / 10 > y.size()) late = std::max(late, static_cast<double>(std::fabs(y[i])));
  }
  EXPECT_GT(early, 0.2);
  EXPECT_LT(late, 1e-4);
}


// The program as a user has it: the built-in JX-8P as the MIDI output, the collection window
// opened from the Windows menu, a folder added; a click on a tone plays its preview on the
// voice's ports at once, and the tone went to the voice too.
TEST(CollectionPreviewE2E, AClickInTheCollectionWindowPlaysThePreviewOnTheBuiltInVoice) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zephyra-preview-e2e-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tones");
  fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/good-bass.syx", dir / "tones/good-bass.syx");
  fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/bright.syx", dir / "tones/bright.syx");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;
  BuiltinHost host;
  host.configDir = (dir / "config").string();
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  {
    Program p(host);
    p.main = std::make_unique<MainWindow>(p);
    p.midi.MidiEnabled = 1;
    p.midi.AutoSend = 1;
    p.midi.MidiChannel = 1;
    RefreshDeviceTables(p);
    for (std::size_t i = 0; i < p.midi.OutDevices.size(); ++i)
      if (p.midi.OutDevices[i] == platform::BuiltinMidiDevices::DeviceName) p.midiOut.MidiOutDevice = static_cast<int>(i);
    ASSERT_GE(p.midiOut.MidiOutDevice, 0);
    ASSERT_EQ(MIDI_Out_Open(p.midiOut), platform::mmsys::NoError);
    p.dialogs.toneDialog = [&dir](const std::string& mode, const std::string&) {
      return mode == "Folder" ? (dir / "tones").string() : std::string{};
    };

    Menu_Windows_Collection_Click(p);
    ASSERT_TRUE(p.collection);
    CollectionWindow& w = *p.collection;
    const auto settle = [&] {
      const auto end = std::chrono::steady_clock::now() + 30s;
      while ((w.busy() || w.worker().busy()) && std::chrono::steady_clock::now() < end) {
        host.doEvents();
        std::this_thread::sleep_for(1ms);
      }
      host.doEvents();
    };
    settle();
    w.AddFolder();
    settle();
    ASSERT_EQ(w.rows().size(), 2u);
    // The first click starts the voice's audio output (its tone is the first message to it).
    w.Col_Tones.listIndex = 0;
    w.Col_Tones.selectedRows = {0};
    w.Col_Tones_Click();
    ASSERT_TRUE(host.devices->voice().waitAudioIdle(5000));
    settle();
    ASSERT_EQ(host.devices->voice().audioState(), platform::BuiltinVoice::AudioState::Running)
        << host.devices->voice().audioError();

    // Escape stops that first preview (and brings back the tone from before).
    ui::KeyEvent esc{ui::keys::Escape};
    w.Form_KeyDown(esc);
    Recorder rec("zephyra-preview-e2e");
    ASSERT_TRUE(rec.ok());
    ASSERT_TRUE(rec.connect("^Zephyra:JX-8P "));
    std::this_thread::sleep_for(100ms);
    rec.start();
    w.Col_Tones.listIndex = 1;
    w.Col_Tones.selectedRows = {1};
    w.Col_Tones_Click();
    settle();
    std::this_thread::sleep_for(600ms);
    const std::vector<float> x = rec.take();
    // The preview as the voice renders it, at the server's rate: about as loud.
    const auto& sent = host.devices->voice().tone().tone;
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 10, sent.end()),
              std::vector<std::uint8_t>(w.rows()[1].tone.first.bytes.begin() + 10, w.rows()[1].tone.first.bytes.end()))
        << "the tone went to the voice too";
    const std::vector<float> clip = collection::RenderPreview(w.rows()[1].tone.first.bytes, static_cast<int>(rec.rate()));
    std::size_t first = 0;
    while (first < x.size() && std::fabs(x[first]) < 1e-4f) ++first;
    ASSERT_LT(first, rec.rate() / 10) << "within 100 ms of the click";
    const std::size_t n = std::min<std::size_t>(rec.rate() / 2, x.size() - first);
    double heard = 0, want = 0;
    for (std::size_t i = 0; i < n; ++i) {
      heard += static_cast<double>(x[first + i]) * x[first + i];
      want += static_cast<double>(clip[i]) * clip[i];
    }
    ASSERT_GT(want, 0);
    EXPECT_NEAR(std::sqrt(heard / want), 1.0, 0.1);
    host.ui().unload(w);
    p.collection.reset();
    MIDI_Out_CloseAll(p.midiOut);
  }
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zephyra
