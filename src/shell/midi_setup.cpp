#include "shell/midi_setup.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "midi/midi_in.h"
#include "midi/midi_out.h"
#include "platform/midi_device.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell_api.h"
#include "tone/sysex.h"

namespace zephyra {

namespace {

constexpr const char* Section = "MIDI";
constexpr const char* NotUsed = "[Not used]";
constexpr const char* NotConfigured = "Not configured";
constexpr const char* PacingKey = "Output Pacing";
constexpr int PacingRowTwips = 360;  // the send-rate row above the OK button
// The audio block below the MIDI settings and the send rate (twips).
constexpr int AudioBlockTop = 2880 + PacingRowTwips;
constexpr int AudioBlockHeight = 780;
constexpr const char* AutomaticAudio = "Automatic";
constexpr const char* DefaultAudioDevice = "System default";

void box(Program& p, const std::string& text) {
  p.host.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

int inChannelRange(int channel) { return channel < 1 || channel > 16 ? 1 : channel; }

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
int builtinAlone(Program& p, const std::vector<std::string>& table) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth) return -1;
  const int at = findDevice(table, synth->builtinName());
  if (at < 0) return -1;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<int>(i) != at && !leadsNowhere(table[i])) return -1;
  return at;
}

// The device check of MIDI_CheckInput / MIDI_CheckOutput.
void checkDevice(Program& p, const char* key, const char* kind, const std::vector<std::string>& table,
                 int& device) {
  const std::string name = CutAtNul(ReadSetting(p, Section, key, NotConfigured));
  if (name == NotConfigured) {
    // A first start without any MIDI port: the built-in JX-8P, without a question (the choice is
    // not written, so a port that turns up later is offered by the next start).
    if (const int builtin = builtinAlone(p, table); builtin >= 0) {
      device = builtin;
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

// The selected entry of a list, or nothing.
std::optional<std::string> selected(const ui::Control& list) {
  if (list.listIndex < 0 || list.listIndex >= static_cast<int>(list.items.size())) return std::nullopt;
  return list.items[static_cast<std::size_t>(list.listIndex)];
}

void select(ui::Control& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.items.size())) {
    list.listIndex = -1;
    list.text.clear();
  } else {
    list.listIndex = index;
    list.text = list.items[static_cast<std::size_t>(index)];
  }
}

// The width of a caption's control: the classic width, or the room to its right. Today's fonts
// are wider than the classic 8-point bitmap font, and a caption cut at the classic width would
// lose its last letters (or, wrapped, its second word); the left and top edges stay.
constexpr int Wide(int /*classic*/, int room) { return room; }
// A narrow face of the usual sans-serif for the captions ("Output Device" then fits beside its
// list); where it is missing the renderer falls back to its own font.
constexpr const char* CaptionFont = "DejaVu Sans Condensed";

void styleLabel(ui::Control& c, const std::string& caption) {
  c.caption = caption;
  c.foreColor = ui::colors::Cyan;
  c.backColor = ui::colors::DarkGrey;
  c.transparent = true;
  c.tabStop = false;
  c.fontName = CaptionFont;
}

void styleCheck(ui::Control& c, const std::string& caption) {
  c.caption = caption;
  c.foreColor = ui::colors::Cyan;
  c.backColor = ui::colors::DarkGrey;
  c.transparent = true;  // on the dialog's grey
  c.fontName = CaptionFont;
}

void styleList(ui::Control& c, bool editable) {
  c.backColor = ui::colors::White;
  c.foreColor = ui::colors::Black;
  c.editable = editable;
}

}  // namespace

// ---- start-up --------------------------------------------------------------------------------

void MIDI_Init(Program& p) {
  MIDI_EnumDevices(p);
  MIDI_LoadSettings(p);
  p.midi.ReceiveMode = 0;
}

void MIDI_EnumDevices(Program& p) {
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

void MIDI_LoadSettings(Program& p) {
  MidiState& m = p.midi;
  m.SynthType = ReadSetting(p, Section, "Synthesizer", SynthJX8P);
  // A type the program does not know (a damaged file) would leave the dialog without a
  // selection and be written back empty: it counts as the default synthesizer.
  if (m.SynthType != SynthJX8P && m.SynthType != SynthMKS70) m.SynthType = SynthJX8P;
  // The channels are read through the settings' table of ranges (1..16, otherwise 1).
  m.MidiChannel = ReadSettingInt(p, Section, m.SynthType == SynthJX8P ? "Channel" : "Control Channel");
  m.ChannelA = ReadSettingInt(p, Section, "Channel_A");
  m.ChannelB = ReadSettingInt(p, Section, "Channel_B");
  if (m.MidiEnabled == 1) {
    MIDI_CheckInput(p);
    MIDI_CheckOutput(p);
  }
  const int out = p.midiOut.MidiOutDevice;
  const std::string device =
      out >= 0 && out < static_cast<int>(m.OutDevices.size()) ? m.OutDevices[static_cast<std::size_t>(out)] : "";
  p.midiOut.pacing = PacingFromSetting(ReadSetting(p, Section, PacingKey, ""), device);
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

void MIDI_CheckInput(Program& p) { checkDevice(p, "INPUT", "input", p.midi.InDevices, p.midi.MidiInDevice); }

void MIDI_CheckOutput(Program& p) {
  checkDevice(p, "OUTPUT", "output", p.midi.OutDevices, p.midiOut.MidiOutDevice);
}

void RefreshDeviceTables(Program& p) {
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

int FindInputDevice(const Program& p, const std::string& name) { return findDevice(p.midi.InDevices, name); }
int FindOutputDevice(const Program& p, const std::string& name) { return findDevice(p.midi.OutDevices, name); }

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

// ---- the dialog ------------------------------------------------------------------------------

void ShowMidiSetup(Program& p) {
  if (p.midiSetup && p.midiSetup->visible) return;
  p.midiSetup = std::make_unique<MidiSetup>(p);
  p.midiSetup->Form_Load();
  p.ui().show(*p.midiSetup);
}

MidiSetup::MidiSetup(Program& p) : ui::Form("MidiSetup", "MIDI Setup"), program(p) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  const double tx = p.host.twipsPerPixelX(), ty = p.host.twipsPerPixelY();
  width = ui::twipsToPixels(4035, tx);
  height = ui::twipsToPixels(2880 + PacingRowTwips + AudioBlockHeight, ty);
  keyPreview = true;

  ui::placeTwips(program.host, Synth_Type_List, 75, 75, 2700, 315);
  styleList(Synth_Type_List, false);
  Synth_Type_List.tabIndex = 2;
  ui::placeTwips(program.host, Label1, 2880, 135, Wide(810, 1155), 195);
  styleLabel(Label1, "Syn&thesizer");
  Label1.tabIndex = 7;
  ui::placeTwips(program.host, Input_Devices, 75, 435, 2700, 315);
  styleList(Input_Devices, false);
  Input_Devices.tabIndex = 5;
  ui::placeTwips(program.host, Label2, 2880, 495, Wide(915, 1155), 195);
  styleLabel(Label2, "&Input Device");
  Label2.tabIndex = 9;
  ui::placeTwips(program.host, Output_Devices, 75, 795, 2700, 315);
  styleList(Output_Devices, false);
  Output_Devices.tabIndex = 10;
  ui::placeTwips(program.host, Label4, 2880, 855, Wide(1035, 1155), 195);
  styleLabel(Label4, "&Output Device");
  Label4.tabIndex = 11;
  ui::placeTwips(program.host, Channel, 90, 1200, 645, 315);
  styleList(Channel, true);
  Channel.tabIndex = 4;
  ui::placeTwips(program.host, Label_Channel, 795, 1275, Wide(975, 1440), 195);
  styleLabel(Label_Channel, "MIDI &Channel");
  Label_Channel.tabIndex = 8;
  ui::placeTwips(program.host, Enable, 2340, 1245, Wide(1305, 1665), 240);
  styleCheck(Enable, "MIDI &Enabled:");
  Enable.tabIndex = 3;
  ui::placeTwips(program.host, Channel_A, 90, 1560, 645, 315);
  styleList(Channel_A, true);
  Channel_A.tabIndex = 12;
  ui::placeTwips(program.host, Label_Channel_A, 795, 1635, Wide(735, 1440), 195);
  styleLabel(Label_Channel_A, "Channel &A");
  Label_Channel_A.tabIndex = 13;
  ui::placeTwips(program.host, Channel_B, 90, 1920, 645, 315);
  styleList(Channel_B, true);
  Channel_B.tabIndex = 14;
  ui::placeTwips(program.host, Label_Channel_B, 795, 1995, Wide(735, 1440), 195);
  styleLabel(Label_Channel_B, "Channel &B");
  Label_Channel_B.tabIndex = 15;
  ui::placeTwips(program.host, AutoSend, 2580, 1560, Wide(1110, 1320), 240);
  styleCheck(AutoSend, "Auto &Send");
  AutoSend.tabIndex = 1;
  ui::placeTwips(program.host, AutoPlay, 2580, 1815, Wide(1110, 1320), 240);
  styleCheck(AutoPlay, "Auto &Play");
  AutoPlay.tabIndex = 0;
  ui::placeTwips(program.host, Shape1, 2328, 1512, 1608, 816);
  Shape1.transparent = true;
  Shape1.borderColor = ui::colors::Black;
  Shape1.tabStop = false;
  // ---- output pacing: one row above the OK button ----
  ui::placeTwips(program.host, Output_Pacing, 75, 2415, 2700, 315);
  styleList(Output_Pacing, false);
  Output_Pacing.tabIndex = 16;
  Output_Pacing.items.assign(std::begin(PacingTexts), std::end(PacingTexts));
  ui::placeTwips(program.host, Label_Pacing, 2880, 2475, Wide(915, 1155), 195);
  styleLabel(Label_Pacing, "Se&nd Rate");
  Label_Pacing.tabIndex = 17;
  // ----
  ui::placeTwips(program.host, Cmd_Ok, 90, 2415 + PacingRowTwips, 3855, 375);
  Cmd_Ok.caption = "&OK";
  Cmd_Ok.defaultButton = true;
  Cmd_Ok.tabIndex = 6;

  placeAudioControls();

  Synth_Type_List.onClick = [this] { Synth_Type_List_Click(); };
  Enable.onClick = [this] { Enable_Click(); };
  AutoSend.onClick = [this] { AutoSend_Click(); };
  AutoPlay.onClick = [this] { AutoPlay_Click(); };
  Cmd_Ok.onClick = [this] { Cmd_Ok_Click(); };
  wireChannelBox(Channel, channel_);
  wireChannelBox(Channel_A, channelA_);
  wireChannelBox(Channel_B, channelB_);
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  onUnload = [this] { Form_Unload(); };
}

MidiSetup::~MidiSetup() = default;

// A channel box stands for the channel of its selected entry, or of a whole number 1..16 typed
// into it. Typed text counts once it is complete: when the box loses the focus and when "&OK" is
// pressed. Other text changes nothing and gives way to the box's last valid channel then, so a
// "17" typed over a 5 keeps the 5 (the "1" on the way to it does not count), and every channel
// the dialog hands on is 1..16.
void MidiSetup::commitChannelBox(ui::Control& box, int& value) {
  if (box.listIndex >= 0 && box.listIndex < 16)
    value = box.listIndex + 1;
  else if (auto typed = ParseChannelText(box.text))
    value = *typed;
  if (box.text != std::to_string(value) || box.listIndex != value - 1) select(box, value - 1);
}

void MidiSetup::wireChannelBox(ui::Control& b, int& value) {
  ui::Control* box = &b;
  int* v = &value;
  b.onClick = [box, v] {
    if (box->listIndex >= 0 && box->listIndex < 16) *v = box->listIndex + 1;
  };
  b.onLostFocus = [this, box, v] { commitChannelBox(*box, *v); };
}

void MidiSetup::Form_Load() {
  Program& p = program;
  MidiState& m = p.midi;
  // 1. Centred over the main window; dialog mode.
  const int mw = p.main ? p.main->width : p.host.screenWidth();
  const int mh = p.main ? p.main->height : p.host.screenHeight();
  left = (mw - width) / 2;
  top = (mh - height) / 2;
  OpenDialogMode(p, *this, "MidiSetup");
  // 2. Both devices closed (the output whatever MIDI's state, so that a new device takes over).
  MIDI_Out_CloseAll(p.midiOut);
  while (m.hMidiIn != -1) MIDI_In_Close(p);
  // 3. The channel boxes.
  for (ui::Control* c : {&Synth_Type_List, &Input_Devices, &Output_Devices, &Channel, &Channel_A, &Channel_B}) {
    c->items.clear();
    select(*c, -1);
  }
  for (ui::Control* c : {&Channel, &Channel_A, &Channel_B})
    for (int i = 1; i <= 16; ++i) c->items.push_back(std::to_string(i));
  channel_ = inChannelRange(m.MidiChannel);
  channelA_ = inChannelRange(m.ChannelA);
  channelB_ = inChannelRange(m.ChannelB);
  select(Channel, channel_ - 1);
  select(Channel_A, channelA_ - 1);
  select(Channel_B, channelB_ - 1);
  // 4. The MIDI switch, and the controls that follow it.
  Enable.value = m.MidiEnabled == 1 ? 1 : 0;
  Enable_Click();
  // 5. The devices, as they are now: ports come and go while the program runs, and the
  // platform numbers its devices by its latest list. The devices in use keep their names.
  RefreshDeviceTables(p);
  Input_Devices.items = m.InDevices;
  Output_Devices.items = m.OutDevices;
  select(Input_Devices, m.MidiInDevice);
  select(Output_Devices, p.midiOut.MidiOutDevice);
  // The send rate of the output.
  select(Output_Pacing, static_cast<int>(p.midiOut.pacing));
  Output_Pacing.enabled = m.MidiEnabled == 1;
  // 6. The automatic switches.
  AutoPlay.value = m.AutoPlay == 1 ? 1 : 0;
  AutoSend.value = m.AutoSend == 1 ? 1 : 0;
  // 7. The synthesizer and its layout.
  Synth_Type_List.items = {SynthJX8P, SynthMKS70};
  select(Synth_Type_List, m.SynthType == SynthJX8P ? 0 : m.SynthType == SynthMKS70 ? 1 : -1);
  if (m.SynthType == SynthJX8P)
    JX8P_Enable();
  else
    MKS70_Enable();
  // 8. The built-in JX-8P's audio output.
  loadAudioControls();
}

void MidiSetup::JX8P_Enable() {
  for (ui::Control* c : {&Channel_A, &Channel_B}) {
    c->enabled = false;
    c->visible = false;
  }
  Label_Channel_A.visible = false;
  Label_Channel_B.visible = false;
  Label_Channel.caption = "MIDI &Channel";
}

void MidiSetup::MKS70_Enable() {
  for (ui::Control* c : {&Channel_A, &Channel_B, &Label_Channel_A, &Label_Channel_B}) {
    c->enabled = true;
    c->visible = true;
  }
  Label_Channel.caption = "&Control Channel";
  channelA_ = inChannelRange(program.midi.ChannelA);
  channelB_ = inChannelRange(program.midi.ChannelB);
  select(Channel_A, channelA_ - 1);
  select(Channel_B, channelB_ - 1);
}

void MidiSetup::Synth_Type_List_Click() {
  const auto type = selected(Synth_Type_List);
  if (!type) return;
  program.midi.SynthType = *type;
  if (*type == SynthJX8P)
    JX8P_Enable();
  else
    MKS70_Enable();
}

void MidiSetup::Enable_Click() {
  Program& p = program;
  p.midi.MidiEnabled = Enable.value == 1 ? 1 : 0;
  const bool on = p.midi.MidiEnabled == 1;
  Input_Devices.enabled = on && p.devices().inNumDevs() > 0;
  Output_Devices.enabled = on && p.devices().outNumDevs() > 0;
  AutoSend.enabled = on;
  AutoPlay.enabled = on;
  Output_Pacing.enabled = on;
  if (p.main) {
    for (ui::MenuItem* item : {&p.main->Menu_Tone_Receive, &p.main->Menu_Tone_Send, &p.main->Menu_Tone_Send_A,
                               &p.main->Menu_Tone_Send_B})
      item->enabled = on;
  }
}

void MidiSetup::AutoSend_Click() { program.midi.AutoSend = AutoSend.value == 1 ? 1 : 0; }

void MidiSetup::AutoPlay_Click() { program.midi.AutoPlay = AutoPlay.value == 1 ? 1 : 0; }

void MidiSetup::Cmd_Ok_Click() {
  Program& p = program;
  MidiState& m = p.midi;
  while (m.hMidiIn != -1) MIDI_In_Close(p);
  MIDI_Out_CloseAll(p.midiOut);
  commitChannelBox(Channel, channel_);
  commitChannelBox(Channel_A, channelA_);
  commitChannelBox(Channel_B, channelB_);
  if (const auto type = selected(Synth_Type_List)) m.SynthType = *type;
  if (Input_Devices.listIndex >= 0 && Input_Devices.listIndex < static_cast<int>(Input_Devices.items.size()))
    m.MidiInDevice = Input_Devices.listIndex;
  if (Output_Devices.listIndex >= 0 && Output_Devices.listIndex < static_cast<int>(Output_Devices.items.size()))
    p.midiOut.MidiOutDevice = Output_Devices.listIndex;
  if (Output_Pacing.listIndex >= 0 && Output_Pacing.listIndex < 3)
    p.midiOut.pacing = static_cast<platform::OutPacing>(Output_Pacing.listIndex);
  m.MidiChannel = channel_;
  m.ChannelA = channelA_;
  m.ChannelB = channelB_;
  m.StartMidiSetup = 0;
  // The built-in JX-8P's audio output: another choice gets its own notice when it fails.
  const std::string system = audioSystemValue(), device = audioDeviceValue();
  if (system != p.shell.AudioSystem || device != p.shell.AudioDevice) p.shell.AudioProblemShown = false;
  p.shell.AudioSystem = system;
  p.shell.AudioDevice = device;
  ApplyAudioOutput(p);
  p.ui().close(*this);
}

void MidiSetup::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Escape) return;
  e.handled = true;
  program.ui().close(*this);
}

void MidiSetup::Form_Unload() {
  Program& p = program;
  MidiState& m = p.midi;
  if (const auto type = selected(Synth_Type_List)) m.SynthType = *type;
  WriteSetting(p, Section, "Autosend", std::to_string(m.AutoSend));
  const bool jx = m.SynthType == SynthJX8P;
  WriteSetting(p, Section, "Channel", jx ? std::to_string(m.MidiChannel) : NotUsed);
  WriteSetting(p, Section, "Control Channel", jx ? NotUsed : std::to_string(m.MidiChannel));
  WriteSetting(p, Section, "Channel_A", jx ? NotUsed : std::to_string(m.ChannelA));
  WriteSetting(p, Section, "Channel_B", jx ? NotUsed : std::to_string(m.ChannelB));
  WriteSetting(p, Section, "Synthesizer", m.SynthType);
  if (const auto in = selected(Input_Devices)) WriteSetting(p, Section, "Input", *in);
  if (const auto out = selected(Output_Devices)) WriteSetting(p, Section, "Output", *out);
  if (Output_Pacing.listIndex >= 0 && Output_Pacing.listIndex < 3)
    WriteSetting(p, Section, PacingKey, PacingTexts[static_cast<std::size_t>(p.midiOut.pacing)]);
  WriteAudioSettings(p);
  p.midiOut.Seq_Status = 0x90 + m.MidiChannel - 1;
  SetupHeaders(p);
  CloseDialogMode(p);
}

// ---- the built-in JX-8P's audio output ------------------------------------------------------------

namespace {

// The audio systems as the list shows them.
std::string audioSystemCaption(const std::string& key) {
  if (key.empty()) return AutomaticAudio;
  if (key == "jack") return "JACK";
  if (key == "pulse") return "PulseAudio / PipeWire";
  if (key == "alsa") return "ALSA";
  return key;
}

}  // namespace

void ConnectBuiltinSynth(Program& p) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth) return;
  synth->setAudioOutput(p.shell.AudioSystem, p.shell.AudioDevice);
  std::weak_ptr<int> alive = p.shell.Alive;
  Program* pp = &p;
  synth->setAudioProblemHandler([alive, pp](const std::string& reason) {
    if (!alive.expired()) NoticeAudioProblem(*pp, reason);
  });
}

void ApplyAudioOutput(Program& p) {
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

void NoticeAudioProblem(Program& p, const std::string& reason) {
  if (p.shell.AudioProblemShown) return;
  p.shell.AudioProblemShown = true;
  p.host.messageBox(AudioProblemText(reason), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

bool IsBuiltinDevice(Program& p, const std::vector<std::string>& table, int device) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth || device < 0 || device >= static_cast<int>(table.size())) return false;
  return CutAtNul(table[static_cast<std::size_t>(device)]) == synth->builtinName();
}

void MidiSetup::placeAudioControls() {
  const int top = AudioBlockTop;
  ui::placeTwips(program.host, Audio_System, 75, top, 2700, 315);
  styleList(Audio_System, false);
  Audio_System.tabIndex = 18;
  ui::placeTwips(program.host, Label_Audio_System, 2880, top + 60, Wide(1035, 1155), 195);
  styleLabel(Label_Audio_System, "A&udio System");
  Label_Audio_System.tabIndex = 19;
  ui::placeTwips(program.host, Audio_Device, 75, top + 360, 2700, 315);
  styleList(Audio_Device, false);
  Audio_Device.tabIndex = 20;
  ui::placeTwips(program.host, Label_Audio_Device, 2880, top + 420, Wide(1035, 1155), 195);
  styleLabel(Label_Audio_Device, "Audio De&vice");
  Label_Audio_Device.tabIndex = 21;
  Audio_System.onClick = [this] { Audio_System_Click(); };
}

void MidiSetup::loadAudioControls() {
  Program& p = program;
  audioSystems_ = {""};
  if (platform::BuiltinSynth* synth = p.devices().builtinSynth()) {
    for (const std::string& s : synth->audioSystems())
      if (s == "jack" || s == "pulse" || s == "alsa") audioSystems_.push_back(s);
  } else {
    audioSystems_.insert(audioSystems_.end(), {"jack", "pulse", "alsa"});
  }
  Audio_System.items.clear();
  int at = 0;
  for (std::size_t i = 0; i < audioSystems_.size(); ++i) {
    Audio_System.items.push_back(audioSystemCaption(audioSystems_[i]));
    if (audioSystems_[i] == p.shell.AudioSystem) at = static_cast<int>(i);
  }
  select(Audio_System, at);
  fillAudioDevices(audioSystems_[static_cast<std::size_t>(at)] == p.shell.AudioSystem ? p.shell.AudioDevice : "");
}

// The output devices of the selected audio system, the system's default first; `keep` (a device
// that is not there now, e.g. unplugged) stays in the list so that it is not lost unasked.
void MidiSetup::fillAudioDevices(const std::string& keep) {
  const std::string system = audioSystemValue();
  Audio_Device.items = {DefaultAudioDevice};
  if (!system.empty())
    if (platform::BuiltinSynth* synth = program.devices().builtinSynth())
      for (const std::string& d : synth->audioDevices(system))
        if (!d.empty() && d != DefaultAudioDevice) Audio_Device.items.push_back(d);
  int at = 0;
  if (!keep.empty()) {
    const auto it = std::find(Audio_Device.items.begin(), Audio_Device.items.end(), keep);
    if (it == Audio_Device.items.end()) Audio_Device.items.push_back(keep);
    at = static_cast<int>(std::find(Audio_Device.items.begin(), Audio_Device.items.end(), keep) -
                          Audio_Device.items.begin());
  }
  select(Audio_Device, at);
  // The automatic choice takes each system's default device.
  Audio_Device.enabled = !system.empty();
}

void MidiSetup::Audio_System_Click() {
  const std::string system = audioSystemValue();
  fillAudioDevices(system == program.shell.AudioSystem ? program.shell.AudioDevice : "");
}

std::string MidiSetup::audioSystemValue() const {
  const int i = Audio_System.listIndex;
  if (i < 0 || i >= static_cast<int>(audioSystems_.size())) return program.shell.AudioSystem;
  return audioSystems_[static_cast<std::size_t>(i)];
}

std::string MidiSetup::audioDeviceValue() const {
  if (audioSystemValue().empty()) return {};
  const auto d = selected(Audio_Device);
  if (!d || *d == DefaultAudioDevice) return {};
  return *d;
}

}  // namespace zephyra
