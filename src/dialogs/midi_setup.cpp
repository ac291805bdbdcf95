// The "MIDI Setup" dialog: its layout, the channel boxes, the MIDI switches, the send rate and
// the built-in JX-8P's audio block, and what "&OK", Escape and closing write back. The device
// tables and the start-up checks behind it are midi_devices.cpp.
#include "dialogs/midi_setup.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "dialogs/dialog_api.h"
#include "dialogs/midi_setup.h"
#include "dialogs/settings_file.h"
#include "midi/midi_in.h"
#include "midi/midi_out.h"
#include "platform/midi_device.h"
#include "play/keyboard_input.h"
#include "play/midi_learn.h"
#include "tone/sysex.h"
#include "tone/tone_params.h"

namespace zephyra {

namespace {

constexpr const char* Section = MidiSettingsSection;
constexpr const char* NotUsed = "[Not used]";
constexpr int PacingRowTwips = 360;  // the send-rate row below the MIDI settings
// The audio block below the MIDI settings and the send rate (twips).
constexpr int AudioBlockTop = 2415 + PacingRowTwips;
constexpr int AudioBlockHeight = 780;
// The keyboard input's row and the MIDI learn block below the audio block, then OK and Cancel.
constexpr int PlayBlockTop = AudioBlockTop + AudioBlockHeight;
constexpr int LearnListHeight = 870;
constexpr int PlayBlockHeight = 360 + 360 + LearnListHeight + 90;
constexpr int ButtonsTop = PlayBlockTop + PlayBlockHeight;
constexpr const char* NoKeyboard = "None";
constexpr const char* AutomaticAudio = "Automatic";
constexpr const char* DefaultAudioDevice = "System default";

int inChannelRange(int channel) { return channel < 1 || channel > 16 ? 1 : channel; }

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

// How a control of the dialog looks: a drop-down list (one that takes typed text too), a caption
// or a check box.
enum class Look { List, TypedList, Caption, Check };

// One control of the layout: its place in twips, its look, caption and tab index. The tab order
// runs top to bottom, left to right; a caption's index is the one just before its control's, so
// that its access key names that control.
struct Placed {
  ui::Control& c;
  int left, top, width, height;
  Look look;
  const char* caption;
  int tabIndex;
};

void layOut(const platform::Host& host, std::initializer_list<Placed> controls) {
  for (const Placed& r : controls) {
    ui::placeTwips(host, r.c, r.left, r.top, r.width, r.height);
    switch (r.look) {
      case Look::List:
      case Look::TypedList:
        r.c.backColor = ui::colors::White;
        r.c.foreColor = ui::colors::Black;
        r.c.editable = r.look == Look::TypedList;
        break;
      case Look::Caption:
        ui::styleCaption(r.c, r.caption);
        r.c.tabStop = false;
        r.c.fontName = CaptionFont;
        break;
      case Look::Check:
        ui::styleCaption(r.c, r.caption);  // on the dialog's grey
        r.c.fontName = CaptionFont;
        break;
    }
    r.c.tabIndex = r.tabIndex;
  }
}

}  // namespace

// ---- the dialog ------------------------------------------------------------------------------

MidiSetupContext::MidiSetupContext(platform::Host& h)
    : MidiContext(h), ToneContext(h), PanelContext(h), SequencerContext(h), EditorContext(h), SettingsContext(h),
      DialogContext(h), PlayContext(h) {}

MidiSetupContext::~MidiSetupContext() = default;

void ShowMidiSetup(MidiSetupContext& p) {
  if (p.midiSetup && p.midiSetup->visible) return;
  p.midiSetup = std::make_unique<MidiSetup>(p);
  p.midiSetup->Form_Load();
  p.ui().show(*p.midiSetup);
}

MidiSetup::MidiSetup(MidiSetupContext& p) : ui::Form("MidiSetup", "MIDI Setup"), program(p) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  const double tx = p.host.twipsPerPixelX(), ty = p.host.twipsPerPixelY();
  width = ui::twipsToPixels(4035, tx);
  height = ui::twipsToPixels(2880 + PacingRowTwips + AudioBlockHeight + PlayBlockHeight, ty);
  keyPreview = true;
  using enum Look;
  layOut(program.host,
         {
             {Synth_Type_List, 75, 75, 2700, 315, List, nullptr, 2},
             {Label1, 2880, 135, Wide(810, 1155), 195, Caption, "Syn&thesizer", 1},
             {Input_Devices, 75, 435, 2700, 315, List, nullptr, 4},
             {Label2, 2880, 495, Wide(915, 1155), 195, Caption, "&Input Device", 3},
             {Output_Devices, 75, 795, 2700, 315, List, nullptr, 6},
             {Label4, 2880, 855, Wide(1035, 1155), 195, Caption, "&Output Device", 5},
             {Channel, 90, 1200, 645, 315, TypedList, nullptr, 8},
             {Label_Channel, 795, 1275, Wide(975, 1440), 195, Caption, "MIDI &Channel", 7},
             {Enable, 2340, 1245, Wide(1305, 1665), 240, Check, "MIDI &Enabled:", 10},
             {Channel_A, 90, 1560, 645, 315, TypedList, nullptr, 12},
             {Label_Channel_A, 795, 1635, Wide(735, 1440), 195, Caption, "Channel &A", 11},
             {Channel_B, 90, 1920, 645, 315, TypedList, nullptr, 16},
             {Label_Channel_B, 795, 1995, Wide(735, 1440), 195, Caption, "Channel &B", 15},
             {AutoSend, 2580, 1560, Wide(1110, 1320), 240, Check, "Auto &Send", 14},
             {AutoPlay, 2580, 1815, Wide(1110, 1320), 240, Check, "Auto &Play", 18},
             // ---- output pacing: one row above the OK button ----
             {Output_Pacing, 75, 2415, 2700, 315, List, nullptr, 20},
             {Label_Pacing, 2880, 2475, Wide(915, 1155), 195, Caption, "Se&nd Rate", 19},
         });
  ui::placeTwips(program.host, Shape1, 2328, 1512, 1608, 816);
  Shape1.transparent = true;
  Shape1.borderColor = ui::colors::Black;
  Shape1.tabStop = false;
  Output_Pacing.items.assign(std::begin(PacingTexts), std::end(PacingTexts));
  // ----
  // OK and Cancel at the bottom, below the send rate, the audio block and the keyboard block.
  // OK has no access key: Return presses it, and Alt+O is the output device's.
  ui::placeTwips(program.host, Cmd_Ok, 90, ButtonsTop, 1890, 375);
  Cmd_Ok.caption = "OK";
  Cmd_Ok.defaultButton = true;
  Cmd_Ok.tabIndex = 34;
  ui::placeTwips(program.host, Cmd_Cancel, 2055, ButtonsTop, 1890, 375);
  Cmd_Cancel.caption = "Cancel";
  Cmd_Cancel.tabIndex = 36;  // not Escape's: Escape keeps what was chosen

  placeAudioControls();
  placePlayControls();

  Synth_Type_List.onClick = [this] { Synth_Type_List_Click(); };
  Enable.onClick = [this] { Enable_Click(); };
  AutoSend.onClick = [this] { AutoSend_Click(); };
  AutoPlay.onClick = [this] { AutoPlay_Click(); };
  Cmd_Ok.onClick = [this] { Cmd_Ok_Click(); };
  Cmd_Cancel.onClick = [this] { Cmd_Cancel_Click(); };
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
  MidiSetupContext& p = program;
  MidiState& m = p.midi;
  // 1. Centred over the main window; dialog mode.
  const int mw = p.main ? p.main->width : p.host.screenWidth();
  const int mh = p.main ? p.main->height : p.host.screenHeight();
  left = (mw - width) / 2;
  top = (mh - height) / 2;
  CallLink(p.shellLinks.openDialogMode, *this, "MidiSetup");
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
  // The built-in JX-8P that the start-up chose by itself shows no selection: closing the dialog
  // writes it only when the user picks it.
  select(Input_Devices, m.InDeviceAutomatic ? -1 : m.MidiInDevice);
  select(Output_Devices, m.OutDeviceAutomatic ? -1 : p.midiOut.MidiOutDevice);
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
  // 9. The keyboard input and MIDI learn.
  loadPlayControls();
  // What Cancel gives back (the clicks above take effect at once).
  before_ = {m.SynthType, p.play.KeyboardInput, m.MidiEnabled, m.AutoSend, m.AutoPlay, p.play.bindings};
  cancelled_ = false;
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
  MidiSetupContext& p = program;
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
  MidiSetupContext& p = program;
  MidiState& m = p.midi;
  while (m.hMidiIn != -1) MIDI_In_Close(p);
  MIDI_Out_CloseAll(p.midiOut);
  commitChannelBox(Channel, channel_);
  commitChannelBox(Channel_A, channelA_);
  commitChannelBox(Channel_B, channelB_);
  if (const auto type = selected(Synth_Type_List)) m.SynthType = *type;
  if (Input_Devices.listIndex >= 0 && Input_Devices.listIndex < static_cast<int>(Input_Devices.items.size())) {
    m.MidiInDevice = Input_Devices.listIndex;
    m.InDeviceAutomatic = false;
  }
  if (Output_Devices.listIndex >= 0 && Output_Devices.listIndex < static_cast<int>(Output_Devices.items.size())) {
    p.midiOut.MidiOutDevice = Output_Devices.listIndex;
    m.OutDeviceAutomatic = false;
  }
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
  // The keyboard input follows MIDI's switch, and opens afresh on its port as the list shows it
  // now (a keyboard plugged in again since it was opened is connected again).
  if (m.MidiEnabled != 1)
    KeyboardInput_Close(p);
  else
    KeyboardInput_Open(p);
  p.ui().close(*this);
}

void MidiSetup::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Escape) return;
  e.handled = true;
  program.ui().close(*this);
}

void MidiSetup::Form_Unload() {
  MidiSetupContext& p = program;
  MidiState& m = p.midi;
  Learn_Disarm(p);
  if (cancelled_) {
    // Cancel: nothing is written, and what the dialog changed at once is as it was.
    p.midiOut.Seq_Status = 0x90 + m.MidiChannel - 1;
    SetupHeaders(p);
    CallLink(p.shellLinks.closeDialogMode);
    return;
  }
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
    WriteSetting(p, Section, PacingSettingKey, PacingTexts[static_cast<std::size_t>(p.midiOut.pacing)]);
  WriteAudioSettings(p, p.shell.AudioSystem, p.shell.AudioDevice);
  WriteSetting(p, Section, KeyboardInputKey, p.play.KeyboardInput);
  WriteSetting(p, Section, LearnSettingKey, LearnSettingText(p.play.bindings));
  p.midiOut.Seq_Status = 0x90 + m.MidiChannel - 1;
  SetupHeaders(p);
  CallLink(p.shellLinks.closeDialogMode);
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

void MidiSetup::placeAudioControls() {
  const int top = AudioBlockTop;
  using enum Look;
  layOut(program.host, {
                           {Audio_System, 75, top, 2700, 315, List, nullptr, 22},
                           {Label_Audio_System, 2880, top + 60, Wide(1035, 1155), 195, Caption, "A&udio System", 21},
                           {Audio_Device, 75, top + 360, 2700, 315, List, nullptr, 24},
                           {Label_Audio_Device, 2880, top + 420, Wide(1035, 1155), 195, Caption, "Audio De&vice", 23},
                       });
  Audio_System.onClick = [this] { Audio_System_Click(); };
}

void MidiSetup::loadAudioControls() {
  MidiSetupContext& p = program;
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

// ---- the keyboard input and MIDI learn ------------------------------------------------------------

void MidiSetup::placePlayControls() {
  const int top = PlayBlockTop;
  using enum Look;
  layOut(program.host, {
                           {Keyboard_Input, 75, top, 2700, 315, List, nullptr, 26},
                           {Label_Keyboard_Input, 2880, top + 60, Wide(1035, 1155), 195, Caption, "&Keyboard Input", 25},
                           {Learn_Param, 75, top + 360, 2700, 315, List, nullptr, 28},
                       });
  ui::placeTwips(program.host, Cmd_Learn, 2880, top + 345, 1065, 345);
  Cmd_Learn.caption = "MIDI &Learn";
  Cmd_Learn.tabIndex = 29;
  ui::placeTwips(program.host, Learn_List, 75, top + 720, 2700, LearnListHeight);
  Learn_List.backColor = ui::colors::White;
  Learn_List.foreColor = ui::colors::Black;
  Learn_List.tabIndex = 30;
  ui::placeTwips(program.host, Cmd_Learn_Remove, 2880, top + 720, 1065, 345);
  Cmd_Learn_Remove.caption = "Re&move";
  Cmd_Learn_Remove.tabIndex = 32;
  Keyboard_Input.onClick = [this] { Keyboard_Input_Click(); };
  Cmd_Learn.onClick = [this] { Cmd_Learn_Click(); };
  Cmd_Learn_Remove.onClick = [this] { Cmd_Learn_Remove_Click(); };
  Learn_List.onClick = [this] { Cmd_Learn_Remove.enabled = Learn_List.listIndex >= 0; };
}

void MidiSetup::loadPlayControls() {
  MidiSetupContext& p = program;
  Keyboard_Input.items = {NoKeyboard};
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  for (const std::string& d : p.midi.InDevices)
    if (!synth || CutAtNul(d) != synth->builtinName()) Keyboard_Input.items.push_back(d);
  int at = 0;
  if (!p.play.KeyboardInput.empty()) {
    const auto it = std::find(Keyboard_Input.items.begin(), Keyboard_Input.items.end(), p.play.KeyboardInput);
    // A keyboard that is not plugged in now stays in the list, so that it is not lost unasked.
    if (it == Keyboard_Input.items.end()) Keyboard_Input.items.push_back(p.play.KeyboardInput);
    at = static_cast<int>(std::find(Keyboard_Input.items.begin(), Keyboard_Input.items.end(), p.play.KeyboardInput) -
                          Keyboard_Input.items.begin());
  }
  select(Keyboard_Input, at);
  Learn_Param.items.clear();
  learnParams_.clear();
  for (int i = 0; i < static_cast<int>(ToneSize); ++i) {
    if (!LearnableParam(i)) continue;
    learnParams_.push_back(i);
    Learn_Param.items.push_back(LearnParamName(i));
  }
  select(Learn_Param, 0);
  fillLearnList();
  showLearnState();
}

void MidiSetup::fillLearnList() {
  const int keep = Learn_List.listIndex;
  Learn_List.items.clear();
  for (const LearnBinding& b : program.play.bindings) Learn_List.items.push_back(LearnBindingText(b));
  Learn_List.listIndex = keep < static_cast<int>(Learn_List.items.size()) ? keep : -1;
  Cmd_Learn_Remove.enabled = Learn_List.listIndex >= 0;
  showLearnState();
}

void MidiSetup::showLearnState() {
  const bool armed = program.play.learnArmed >= 0;
  Cmd_Learn.caption = armed ? "Move a knob..." : "MIDI &Learn";
  const bool keyboard = program.play.hKbdIn != -1;
  Cmd_Learn.enabled = keyboard && program.midi.MidiEnabled == 1;
  Learn_Param.enabled = Cmd_Learn.enabled;
}

void MidiSetup::Keyboard_Input_Click() {
  MidiSetupContext& p = program;
  const auto name = selected(Keyboard_Input);
  const std::string wanted = !name || *name == NoKeyboard ? "" : *name;
  if (wanted == p.play.KeyboardInput && (wanted.empty() || p.play.hKbdIn != -1)) return;
  Learn_Disarm(p);
  p.play.KeyboardInput = wanted;
  if (wanted.empty())
    KeyboardInput_Close(p);
  else
    KeyboardInput_Open(p);
  showLearnState();
}

void MidiSetup::Cmd_Learn_Click() {
  MidiSetupContext& p = program;
  const int i = Learn_Param.listIndex;
  if (i < 0 || i >= static_cast<int>(learnParams_.size())) return;
  const int param = learnParams_[static_cast<std::size_t>(i)];
  if (p.play.learnArmed >= 0 && p.play.learnArmed != param) Learn_Disarm(p);
  Learn_Arm(p, param);
  showLearnState();
}

void MidiSetup::Cmd_Learn_Remove_Click() {
  const int i = Learn_List.listIndex;
  if (i < 0 || i >= static_cast<int>(program.play.bindings.size())) return;
  Learn_Remove(program, program.play.bindings[static_cast<std::size_t>(i)].cc);
  fillLearnList();
}

void MidiSetup::Cmd_Cancel_Click() {
  MidiSetupContext& p = program;
  MidiState& m = p.midi;
  m.SynthType = before_.synthType;
  m.AutoSend = before_.autoSend;
  m.AutoPlay = before_.autoPlay;
  Enable.value = before_.midiEnabled == 1 ? 1 : 0;
  Enable_Click();
  p.play.bindings = before_.bindings;
  if (p.play.KeyboardInput != before_.keyboardInput) {
    p.play.KeyboardInput = before_.keyboardInput;
    KeyboardInput_Open(p);
  }
  cancelled_ = true;
  p.ui().close(*this);
}

}  // namespace zephyra
