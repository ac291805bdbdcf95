// The program with the built-in JX-8P among its MIDI devices (headless, no audio device): the
// start-up's choice when no port exists, a named port that keeps its place, a failed audio output
// told once, the audio choice of the MIDI Setup and the settings, and Tone > Receive from the
// built-in input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "midi/midi_out.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"
#include "devices/loopback/loopback_midi.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "dialogs/tone_menus.h"
#include "tone/sysex.h"
#include "synth/memories.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using platform::BuiltinMidiDevices;
using platform::BuiltinVoice;
using platform::LoopbackMidi;
using platform::MsgAnswer;

constexpr const char* Builtin = "Zephyra JX-8P (built-in)";
// An audio output that never opens: the tests need no sound card and touch no JACK server
// (the test command's private server is in the environment while the unit tests run).
constexpr const char* NoAudio = "[Audio]\nSystem=alsa\nDevice=no such audio device\n";

// A headless host whose MIDI devices are the built-in JX-8P around loopback ports.
class BuiltinHost : public platform::HeadlessHost {
 public:
  BuiltinHost() {
    auto loop = std::make_unique<LoopbackMidi>(this);
    real = loop.get();
    devices = std::make_unique<BuiltinMidiDevices>(this, std::move(loop));
  }
  platform::MidiDevices& midi() override { return *devices; }
  LoopbackMidi* real;
  std::unique_ptr<BuiltinMidiDevices> devices;
};

class BuiltinProgram : public ::testing::Test {
 protected:
  BuiltinProgram() {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("zephyra-builtin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    host.programDir = dir.string();
    host.configDir = (dir / "config").string();
    program = std::make_unique<Program>(host);
  }
  ~BuiltinProgram() override {
    program.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void writeIni(const std::string& text) { std::ofstream(dir / "ZEPHYRA.INI") << text; }
  void ports(std::vector<std::string> outs, std::vector<std::string> ins) {
    host.real->outNames = std::move(outs);
    host.real->inNames = std::move(ins);
  }
  // What is posted runs, the audio worker's answers included.
  void run() {
    for (int i = 0; i < 5; ++i) {
      voice().waitAudioIdle(2000);
      host.doEvents();
    }
  }
  BuiltinVoice& voice() { return host.devices->voice(); }
  Program& p() { return *program; }
  std::string outName() {
    const int d = p().midiOut.MidiOutDevice;
    return d >= 0 && d < static_cast<int>(p().midi.OutDevices.size()) ? p().midi.OutDevices[d] : "<none>";
  }
  std::string inName() {
    const int d = p().midi.MidiInDevice;
    return d >= 0 && d < static_cast<int>(p().midi.InDevices.size()) ? p().midi.InDevices[d] : "<none>";
  }
  std::string problemBox() { return AudioProblemText(voice().audioError()); }

  std::filesystem::path dir;
  BuiltinHost host;
  std::unique_ptr<Program> program;
};

// A first start: no port named in the settings and none there (or only ALSA's Midi Through,
// which leads nowhere) gives the built-in JX-8P as output and input, without a box and without
// the MIDI Setup. Ports that exist keep the questions they had.
TEST_F(BuiltinProgram, StartUpChoosesTheBuiltinDeviceWhenNoPortExists) {
  struct Case {
    std::vector<std::string> outs, ins;
    std::string out, in;             // chosen ("" = as the MIDI Setup is asked to settle it)
    std::vector<std::string> boxes;  // shown, in order
  };
  const std::string thru = "Midi Through:Midi Through Port-0";
  const std::vector<Case> cases = {
      {{}, {}, Builtin, Builtin, {}},
      {{thru}, {thru}, Builtin, Builtin, {}},
      {{"USB MIDI:out"}, {}, "", Builtin, {"MIDI output device not configured - starting MIDI setup."}},
      {{}, {"USB MIDI:in"}, Builtin, "", {"MIDI input device not configured - starting MIDI setup."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outs.empty() ? "no output port" : c.outs[0]);
    program.reset();
    program = std::make_unique<Program>(host);
    host.boxes.clear();
    ports(c.outs, c.ins);
    writeIni(NoAudio);
    for (const std::string& b : c.boxes) host.expectBox(MsgAnswer::OK, b);
    ASSERT_TRUE(Startup(p()));
    EXPECT_EQ(host.boxes.size(), c.boxes.size());
    if (!c.out.empty()) {
      EXPECT_EQ(outName(), c.out);
    }
    if (!c.in.empty()) {
      EXPECT_EQ(inName(), c.in);
    }
    EXPECT_EQ(p().midi.MidiEnabled, 1);
    EXPECT_EQ(p().midi.StartMidiSetup, c.boxes.empty() ? 0 : 1);
    EXPECT_EQ(p().midiSetup && p().midiSetup->visible, !c.boxes.empty());
    if (c.boxes.empty()) {
      EXPECT_TRUE(p().main->Menu_MIDI.enabled);
      EXPECT_TRUE(p().main->Menu_Tone_Send.enabled);
      // The automatic choice is not written: a port that turns up later is offered next time.
      EXPECT_EQ(ReadSetting(p(), "MIDI", "OUTPUT", "Not configured"), "Not configured");
      EXPECT_EQ(ReadSetting(p(), "MIDI", "INPUT", "Not configured"), "Not configured");
    } else {
      p().ui().close(*p().midiSetup);
    }
  }
}

TEST_F(BuiltinProgram, ANamedPortKeepsItsPlaceAndTheVoiceHearsNothing) {
  ports({"USB MIDI:out", "Synth:in"}, {"USB MIDI:in"});
  writeIni(std::string("[MIDI]\nOUTPUT=Synth:in\nINPUT=USB MIDI:in\nAutosend=1\n") + NoAudio);
  ASSERT_TRUE(Startup(p()));
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(outName(), "Synth:in");
  EXPECT_EQ(inName(), "USB MIDI:in");
  // The built-in device is offered after the ports, in both lists.
  EXPECT_EQ(p().midi.OutDevices, (std::vector<std::string>{"USB MIDI:out", "Synth:in", Builtin}));
  EXPECT_EQ(p().midi.InDevices, (std::vector<std::string>{"USB MIDI:in", Builtin}));
  SetToneParam(p(), 100, 35);
  run();
  EXPECT_FALSE(host.real->wire().empty());
  EXPECT_FALSE(host.devices->builtinOutputOpen());
  EXPECT_EQ(voice().audioState(), BuiltinVoice::AudioState::Stopped) << "no audio for a port";
  EXPECT_TRUE(host.boxes.empty());

  // The built-in device named in the settings is found by its name too.
  program.reset();
  program = std::make_unique<Program>(host);
  writeIni(std::string("[MIDI]\nOUTPUT=") + Builtin + "\nINPUT=" + Builtin + "\n" + NoAudio);
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(outName(), Builtin);
  EXPECT_EQ(inName(), Builtin);
  EXPECT_TRUE(host.boxes.empty());
}

// No audio device: the first message opens the built-in output, the audio fails, and the user is
// told once, in a box posted to the UI thread. Everything is taken meanwhile (the voice keeps
// the tone). Another audio output chosen in the MIDI Setup that fails too is told again, once.
TEST_F(BuiltinProgram, AFailedAudioOutputIsToldOnceAndTheProgramWorksOn) {
  ports({}, {});
  writeIni(std::string("[MIDI]\nAutosend=1\n") + NoAudio);
  ASSERT_TRUE(Startup(p()));
  ASSERT_EQ(outName(), Builtin);
  EXPECT_TRUE(host.boxes.empty()) << "nothing was sent yet, no audio was asked for";
  // All Notes Off (as the MIDI Setup and the shut-down send it) has nothing to silence yet.
  MIDI_AllNotesOff(p().midiOut);
  run();
  EXPECT_EQ(voice().audioState(), BuiltinVoice::AudioState::Stopped);
  EXPECT_TRUE(host.boxes.empty());

  SetToneParam(p(), 77, 35);  // an edit: the output opens, the audio fails (on its worker)
  EXPECT_EQ(voice().audioState(), BuiltinVoice::AudioState::Starting) << "the window thread does not wait";
  EXPECT_TRUE(host.boxes.empty()) << "posted, not inside the send";
  host.expectBox(MsgAnswer::OK);
  run();
  EXPECT_EQ(voice().audioState(), BuiltinVoice::AudioState::Failed);
  const std::string first = problemBox();
  EXPECT_EQ(first.rfind("No audio output could be opened for the built-in JX-8P: ", 0), 0u) << first;
  EXPECT_NE(first.find("Zephyra works on without sound"), std::string::npos);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, first);
  EXPECT_EQ(host.boxes[0].icon, platform::MsgIcon::Exclamation);

  // The program works on: sends, close and open again (each open tries the audio once more).
  for (int i = 0; i < 3; ++i) {
    MIDI_SendNote(p().midiOut, 60, 100);
    Menu_MIDI_CloseOutput_Click(p());
    SetToneParam(p(), 78 + i, 35);
    run();
  }
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_EQ(voice().tone().tone[35], 80);

  // Another audio output, chosen in the MIDI Setup: told again when it fails.
  ShowMidiSetup(p());
  MidiSetup& d = *p().midiSetup;
  const auto alsa = std::find(d.Audio_System.items.begin(), d.Audio_System.items.end(), "ALSA");
  ASSERT_NE(alsa, d.Audio_System.items.end());
  d.Audio_System.listIndex = static_cast<int>(alsa - d.Audio_System.items.begin());
  d.Audio_System.onClick();
  EXPECT_TRUE(d.Audio_Device.enabled);
  d.Audio_Device.items.push_back("another missing device");  // as if the system listed it
  d.Audio_Device.listIndex = static_cast<int>(d.Audio_Device.items.size()) - 1;
  d.Cmd_Ok_Click();
  EXPECT_EQ(p().shell.AudioDevice, "another missing device");
  SetToneParam(p(), 90, 35);
  host.expectBox(MsgAnswer::OK);
  run();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, problemBox());
  SetToneParam(p(), 91, 35);
  run();
  EXPECT_EQ(host.boxes.size(), 2u);
}

// The audio choice in the MIDI Setup: the systems the voice can play through, the devices of the
// chosen one, a stored device that is not there now kept in the list; OK writes it and hands it
// to the voice; Escape keeps the output in use. A port as output stops the voice's audio.
TEST_F(BuiltinProgram, MidiSetupChoosesTheAudioOutputAndTheSettingsKeepIt) {
  ports({"Synth:in"}, {"Synth:out"});
  writeIni(std::string("[MIDI]\nOUTPUT=") + Builtin + "\nINPUT=Synth:out\n" + NoAudio);
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(p().shell.AudioSystem, "alsa");
  EXPECT_EQ(p().shell.AudioDevice, "no such audio device");
  EXPECT_EQ(voice().audioChoice().api, "alsa");
  EXPECT_EQ(voice().audioChoice().device, "no such audio device");

  ShowMidiSetup(p());
  MidiSetup& d = *p().midiSetup;
  ASSERT_FALSE(d.Audio_System.items.empty());
  EXPECT_EQ(d.Audio_System.items[0], "Automatic");
  EXPECT_EQ(d.Audio_System.text, "ALSA");
  ASSERT_GE(d.Audio_Device.listIndex, 0);
  EXPECT_EQ(d.Audio_Device.items[0], "System default");
  EXPECT_EQ(d.Audio_Device.text, "no such audio device") << "kept, though not there now";
  EXPECT_EQ(d.Output_Devices.text, Builtin);
  // Escape: nothing changes.
  d.Audio_System.listIndex = 0;
  d.Audio_System.onClick();
  EXPECT_FALSE(d.Audio_Device.enabled) << "the automatic system takes each system's default";
  EXPECT_EQ(d.Audio_Device.text, "System default");
  ui::KeyEvent esc{ui::keys::Escape, 0};
  d.onKeyDown(esc);
  EXPECT_EQ(p().shell.AudioSystem, "alsa");
  EXPECT_EQ(ReadSetting(p(), "Audio", "System", ""), "alsa");

  // OK with the automatic system and a port as output: written, given to the voice, and the
  // voice's audio (failed here) stops.
  ShowMidiSetup(p());
  MidiSetup& d2 = *p().midiSetup;
  d2.Audio_System.listIndex = 0;
  d2.Audio_System.onClick();
  d2.Output_Devices.listIndex = 0;
  d2.Cmd_Ok_Click();
  EXPECT_EQ(p().shell.AudioSystem, "");
  EXPECT_EQ(p().shell.AudioDevice, "");
  EXPECT_EQ(ReadSetting(p(), "Audio", "System", ""), "auto");
  EXPECT_EQ(ReadSetting(p(), "Audio", "Device", ""), "System default");
  EXPECT_EQ(voice().audioChoice().api, "");
  EXPECT_EQ(voice().audioChoice().device, "");
  EXPECT_EQ(voice().audioState(), BuiltinVoice::AudioState::Stopped);
  EXPECT_TRUE(host.boxes.empty());

  // The shut-down writes it too.
  p().shell.AudioSystem = "pulse";
  SaveSettings(p());
  EXPECT_EQ(ReadSetting(p(), "Audio", "System", ""), "pulse");
}

// Tone > Receive from the built-in input: the wait presses the built-in JX-8P's tone button a
// moment after it began; the tone the voice holds comes back through the input buffers, ends the
// wait and takes the Editor's place.
TEST_F(BuiltinProgram, ReceiveFromTheBuiltinInputGetsTheSelectedMemorysTone) {
  ports({}, {"Synth:out"});
  writeIni(std::string("[MIDI]\nAutosend=1\nINPUT=") + Builtin + "\n" + NoAudio);
  ASSERT_TRUE(Startup(p()));
  ASSERT_EQ(inName(), Builtin);
  host.expectBox(MsgAnswer::OK);  // no audio here
  // The voice gets a tone with a name, then the Editor's tone changes without reaching it.
  const std::string name = "VOICE TONE";
  for (std::size_t i = 0; i < 10; ++i) p().tone.ToneData[i] = static_cast<std::uint8_t>(name[i]);
  p().tone.ToneData[35] = 99;
  SetupHeaders(p());
  SendTone(p());
  // Stored in memory 3 as a bank send stores it (the message after each tone).
  MIDI_SendSysEx(p().midiOut, {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 0x02, 0x02, 0xF7});
  run();
  ASSERT_EQ(voice().tone().tone[35], 99);
  ASSERT_EQ(voice().memories().selected, 2);
  // An edit reaches the voice but not the memory: the tone button brings the memory back.
  SetToneParam(p(), 50, 35);
  run();
  ASSERT_EQ(voice().tone().tone[35], 50);
  p().tone.ToneData[35] = 3;
  p().tone.ToneData[0] = 'X';
  p().tone.ToneSaved = true;

  Menu_Tone_Receive_Click(p());
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  EXPECT_EQ(p().tone.ToneName, "Waiting...");
  host.advance(200);
  EXPECT_EQ(p().midi.ReceiveMode, 1) << "the button is pressed a moment later";
  host.advance(200);
  run();
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().tone.ToneData[35], 99);
  EXPECT_EQ(p().tone.ToneName, name);
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_EQ(host.boxes.size(), 1u);

  // From a port the wait waits for the synthesizer: nothing is pressed.
  p().midi.MidiInDevice = 0;
  Menu_Tone_Receive_Click(p());
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  host.advance(2000);
  run();
  EXPECT_EQ(p().midi.ReceiveMode, 1);
  MIDI_ReceiveToggle(p());
  EXPECT_EQ(p().midi.ReceiveMode, 0);
}


// The voice's memories: a start-up with the built-in output shows the selected memory's tone as a
// Receive would (nothing to save, no file); a bank send's messages write a memory, which is kept
// beside the settings for the next run; with a port as the output the start-up is as before.
TEST_F(BuiltinProgram, StartUpShowsTheSelectedMemoryAndTheMemoriesAreKept) {
  ports({}, {});
  writeIni(NoAudio);
  ASSERT_TRUE(Startup(p()));
  ASSERT_EQ(outName(), Builtin);
  const auto factory = synth::ToneMemories::factory();
  EXPECT_TRUE(std::equal(factory.tones[0].begin(), factory.tones[0].end(), p().tone.ToneData.begin()));
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_EQ(p().tone.CurrentToneFile, "");
  host.expectBox(MsgAnswer::OK);  // no audio here

  // A tone into cartridge memory 40 (program 39), as a bank send gives it.
  const std::string name = "KEPT TONE ";
  for (std::size_t i = 0; i < 10; ++i) p().tone.ToneData[i] = static_cast<std::uint8_t>(name[i]);
  p().tone.ToneData[34] = 17;
  SetupHeaders(p());
  SendTone(p());
  MIDI_SendSysEx(p().midiOut, {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 39, 0x02, 0xF7});
  run();
  EXPECT_EQ(voice().memories().selected, 39);
  EXPECT_TRUE(std::filesystem::exists(dir / "builtin-memories.syx"));

  // The next run (a new voice, a new program) starts with that memory.
  auto newRun = [this] {
    program.reset();
    auto loop = std::make_unique<LoopbackMidi>(&host);
    host.real = loop.get();
    host.devices = std::make_unique<BuiltinMidiDevices>(&host, std::move(loop));
    ports({}, {});
    program = std::make_unique<Program>(host);
  };
  newRun();
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(voice().memories().selected, 39);
  EXPECT_EQ(p().tone.ToneName, "KEPT TONE");
  EXPECT_EQ(p().tone.ToneData[34], 17);
  EXPECT_EQ(voice().tone().tone[34], 17) << "the voice plays what the Editor shows";
  EXPECT_TRUE(p().tone.ToneSaved);
  host.expectBox(MsgAnswer::OK);
  // A program change selects another memory (the mirror follows, the file too).
  MIDI_Put(p().midiOut, {0xC0, 0x00});
  run();
  EXPECT_EQ(voice().memories().selected, 0);

  // With a port as the output, the start-up shows a new tone.
  newRun();
  ports({"Synth:in"}, {});
  writeIni(std::string("[MIDI]\nOUTPUT=Synth:in\nINPUT=") + Builtin + "\n" + NoAudio);
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(outName(), "Synth:in");
  EXPECT_TRUE(std::equal(NewToneValues.begin(), NewToneValues.end(), p().tone.ToneData.begin()));
}

}  // namespace
}  // namespace zephyra
