// The MIDI device tables and the settings check at start-up (MIDI_Init and what it calls), the
// channel text of a channel box, and the built-in JX-8P's audio output outside the dialog. The
// "MIDI Setup" dialog itself is midi_setup.cpp.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/dialog_api.h"
#include "dialogs/midi_setup.h"
#include "dialogs/midi_setup.h"
#include "dialogs/settings_file.h"
#include "platform/midi_device.h"
#include "play/midi_learn.h"
#include "tone/sysex.h"

namespace zephyra {

namespace {

constexpr const char* Section = MidiSettingsSection;
constexpr const char* NotConfigured = "Not configured";

void box(MidiContext& p, const std::string& text) {
  p.host.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

std::string trimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

int findDevice(const std::vector<std::string>& table, const std::string& name) {
  const std::string wanted = CutAtNul(name);
  for (std::size_t i = 0; i < table.size(); ++i)
    if (CutAtNul(table[i]) == wanted) return static_cast<int>(i);
  return -1;
}

// A port that leads nowhere by itself: the ALSA sequencer's "Midi Through" (also as a JACK bridge
// or PipeWire shows it), which every desktop with the sequencer has.
bool leadsNowhere(const std::string& name) { return name.find("Midi Through") != std::string::npos; }

// The built-in JX-8P's entry in the table when no other port is there (Midi Through aside);
// -1 otherwise.
int builtinAlone(MidiContext& p, const std::vector<std::string>& table) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth) return -1;
  const int at = findDevice(table, synth->builtinName());
  if (at < 0) return -1;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<int>(i) != at && !leadsNowhere(table[i])) return -1;
  return at;
}

// The device check of MIDI_CheckInput / MIDI_CheckOutput.
void checkDevice(SettingsContext& p, const char* key, const char* kind, const std::vector<std::string>& table,
                 int& device, bool& automatic) {
  automatic = false;
  const std::string name = CutAtNul(ReadSetting(p, Section, key, NotConfigured));
  if (name == NotConfigured) {
    // A first start without any MIDI port: the built-in JX-8P, without a question (the choice is
    // not written, so a port that turns up later is offered by the next start).
    if (const int builtin = builtinAlone(p, table); builtin >= 0) {
      device = builtin;
      automatic = true;
      return;
    }
    box(p, std::string("MIDI ") + kind + " device not configured - starting MIDI setup.");
    p.midi.StartMidiSetup = 1;
    return;
  }
  device = findDevice(table, name);
  if (device == -1) {
    box(p, std::string("MIDI ") + kind + " device (" + name + ") not available - starting MIDI setup.");
    p.midi.StartMidiSetup = 1;
  }
}

std::vector<std::string> deviceNames(int count, const std::function<int(int, std::string&)>& getName) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (getName(i, name) != 0) name.clear();
    names.push_back(CutAtNul(name));
  }
  return names;
}

}  // namespace

// ---- start-up --------------------------------------------------------------------------------

void MIDI_Init(MidiSetupContext& p) {
  MIDI_EnumDevices(p);
  MIDI_LoadSettings(p);
  p.midi.ReceiveMode = 0;
}

void MIDI_EnumDevices(MidiContext& p) {
  MidiState& m = p.midi;
  platform::MidiDevices& dev = p.devices();
  const int n = dev.outNumDevs();
  if (n <= 0) {
    m.OutDevices.clear();
    box(p, "No MIDI output device installed. MIDI functions disabled");
    m.MidiEnabled = 0;
    m.AutoSend = 0;
  } else {
    m.OutDevices = deviceNames(n, [&](int i, std::string& s) { return dev.outGetName(i, s); });
    m.ReceiveMode = 0;
    m.MidiEnabled = 1;
  }
  p.midiOut.hMidiOut = -1;
  const int k = dev.inNumDevs();
  if (k <= 0) {
    m.InDevices.clear();
    box(p, "No MIDI input device installed. MIDI functions disabled");
  } else {
    m.InDevices = deviceNames(k, [&](int i, std::string& s) { return dev.inGetName(i, s); });
  }
  m.hMidiIn = -1;
}

void MIDI_LoadSettings(MidiSetupContext& p) {
  MIDI_LoadChannelSettings(p);
  MIDI_LoadDeviceSettings(p);
}

void MIDI_LoadChannelSettings(MidiSetupContext& p) {
  MidiState& m = p.midi;
  m.SynthType = ReadSetting(p, Section, "Synthesizer", SynthJX8P);
  // A type the program does not know (a damaged file) would leave the dialog without a
  // selection and be written back empty: it counts as the default synthesizer.
  if (m.SynthType != SynthJX8P && m.SynthType != SynthMKS70) m.SynthType = SynthJX8P;
  // The channels are read through the settings' table of ranges (1..16, otherwise 1).
  m.MidiChannel = ReadSettingInt(p, Section, m.SynthType == SynthJX8P ? "Channel" : "Control Channel");
  m.ChannelA = ReadSettingInt(p, Section, "Channel_A");
  m.ChannelB = ReadSettingInt(p, Section, "Channel_B");
  // The keyboard played into the program and the controllers learned for tone parameters.
  p.play.KeyboardInput = ReadSetting(p, Section, KeyboardInputKey, "");
  p.play.bindings = ParseLearnSetting(ReadSetting(p, Section, LearnSettingKey, ""));
}

void MIDI_LoadDeviceSettings(SettingsContext& p) {
  MidiState& m = p.midi;
  if (m.MidiEnabled == 1) {
    MIDI_CheckInput(p);
    MIDI_CheckOutput(p);
  }
  const int out = p.midiOut.MidiOutDevice;
  const std::string device =
      out >= 0 && out < static_cast<int>(m.OutDevices.size()) ? m.OutDevices[static_cast<std::size_t>(out)] : "";
  p.midiOut.pacing = PacingFromSetting(ReadSetting(p, Section, PacingSettingKey, ""), device);
}

platform::OutPacing PacingFromSetting(const std::string& text, const std::string& outputDevice) {
  const std::string t = CutAtNul(text);
  for (int i = 0; i < 3; ++i)
    if (t == PacingTexts[i]) return static_cast<platform::OutPacing>(i);
  const std::string builtin = "(built-in)";
  const bool software = outputDevice.size() >= builtin.size() &&
                        outputDevice.compare(outputDevice.size() - builtin.size(), builtin.size(), builtin) == 0;
  return software ? platform::OutPacing::Fast : platform::OutPacing::Din;
}

void MIDI_CheckInput(SettingsContext& p) {
  checkDevice(p, "INPUT", "input", p.midi.InDevices, p.midi.MidiInDevice, p.midi.InDeviceAutomatic);
}

void MIDI_CheckOutput(SettingsContext& p) {
  checkDevice(p, "OUTPUT", "output", p.midi.OutDevices, p.midiOut.MidiOutDevice, p.midi.OutDeviceAutomatic);
}

void RefreshDeviceTables(MidiContext& p) {
  MidiState& m = p.midi;
  platform::MidiDevices& dev = p.devices();
  auto remap = [](int device, const std::vector<std::string>& before, const std::vector<std::string>& now) {
    if (device < 0 || before.empty()) return device;  // it named no particular device
    if (device >= static_cast<int>(before.size())) return -1;
    return findDevice(now, before[static_cast<std::size_t>(device)]);
  };
  auto outNow = deviceNames(std::max(0, dev.outNumDevs()), [&](int i, std::string& s) { return dev.outGetName(i, s); });
  auto inNow = deviceNames(std::max(0, dev.inNumDevs()), [&](int i, std::string& s) { return dev.inGetName(i, s); });
  p.midiOut.MidiOutDevice = remap(p.midiOut.MidiOutDevice, m.OutDevices, outNow);
  m.MidiInDevice = remap(m.MidiInDevice, m.InDevices, inNow);
  m.OutDevices = std::move(outNow);
  m.InDevices = std::move(inNow);
}

int FindInputDevice(const MidiSetupContext& p, const std::string& name) { return findDevice(p.midi.InDevices, name); }
int FindOutputDevice(const MidiSetupContext& p, const std::string& name) { return findDevice(p.midi.OutDevices, name); }

std::optional<int> ParseChannelText(const std::string& text) {
  const std::string t = trimBlanks(text);
  if (t.empty() || t.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 16) return std::nullopt;
  return v;
}

// ---- the built-in JX-8P's audio output ------------------------------------------------------------

void ConnectBuiltinSynth(DialogContext& p) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth) return;
  synth->setAudioOutput(p.shell.AudioSystem, p.shell.AudioDevice);
  std::weak_ptr<int> alive = p.shell.Alive;
  DialogContext* pp = &p;
  synth->setAudioProblemHandler([alive, pp](const std::string& reason) {
    if (!alive.expired()) NoticeAudioProblem(*pp, reason);
  });
}

void ApplyAudioOutput(DialogContext& p) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth) return;
  synth->setAudioOutput(p.shell.AudioSystem, p.shell.AudioDevice);
  // Another output device took over: the built-in JX-8P's audio has nothing more to play.
  if (!IsBuiltinDevice(p, p.midi.OutDevices, p.midiOut.MidiOutDevice)) synth->stopAudio();
}

std::string AudioProblemText(const std::string& reason) {
  return reason +
         "\r\rZephyra works on without sound: tones and sequences can be edited, opened and saved as "
         "before. Another audio output can be chosen in MIDI > Setup.";
}

void NoticeAudioProblem(DialogContext& p, const std::string& reason) {
  if (p.shell.AudioProblemShown) return;
  p.shell.AudioProblemShown = true;
  p.host.messageBox(AudioProblemText(reason), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

bool IsBuiltinDevice(MidiContext& p, const std::vector<std::string>& table, int device) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth || device < 0 || device >= static_cast<int>(table.size())) return false;
  return CutAtNul(table[static_cast<std::size_t>(device)]) == synth->builtinName();
}

}  // namespace zephyra
