#pragma once
// The MIDI settings and devices: the device tables and the settings check at start-up, and the
// "MIDI Setup" dialog in which the user picks the synthesizer, the channels, the input and
// output devices and the MIDI switches.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_context.h"
#include "platform/paced_queue.h"
#include "platform/ui.h"
#include "play/play_context.h"

namespace zephyra {

class MidiSetup;

// What MIDI Setup works on besides the dialogs' context: the playing part (the keyboard input
// and the learned controllers it sets), and the dialog itself.
class MidiSetupContext : public virtual DialogContext, public virtual PlayContext {
 public:
  explicit MidiSetupContext(platform::Host& h);
  ~MidiSetupContext();
  std::unique_ptr<MidiSetup> midiSetup;
};



// Start-up: MIDI_EnumDevices, MIDI_LoadSettings, ReceiveMode = 0.
void MIDI_Init(MidiSetupContext& p);
// The device tables OutDevices / InDevices (names up to the first NUL, trimmed); no output
// device switches MIDI and AutoSend off, each missing kind is reported. Both handles -1.
void MIDI_EnumDevices(MidiContext& p);
// SynthType, MidiChannel, ChannelA and ChannelB from section "MIDI"; then, with MIDI on, the
// device checks. Every channel read is brought into 1..16 (outside it: 1).
// (MIDI_LoadChannelSettings, then MIDI_LoadDeviceSettings.)
void MIDI_LoadSettings(MidiSetupContext& p);
// The part that needs no device tables: the synthesizer, its channels, the keyboard input's
// name and the learned controllers.
void MIDI_LoadChannelSettings(MidiSetupContext& p);
// The part on the device tables: with MIDI on the device checks, then the output's pacing.
void MIDI_LoadDeviceSettings(SettingsContext& p);
// The configured input (output) device: its number in the table, or a message and
// StartMidiSetup = 1 when it was never configured or is not there.
void MIDI_CheckInput(SettingsContext& p);
void MIDI_CheckOutput(SettingsContext& p);
// Reads both device tables afresh; MidiInDevice / MidiOutDevice follow their devices by name
// (-1 when a device is gone).
void RefreshDeviceTables(MidiContext& p);
// Index of the first device whose trimmed name equals the trimmed name (text after a NUL does
// not count); -1 when none.
int FindInputDevice(const MidiSetupContext& p, const std::string& name);
int FindOutputDevice(const MidiSetupContext& p, const std::string& name);

// The settings section of everything MIDI, and the key of the send rate in it.
inline constexpr const char* MidiSettingsSection = "MIDI";
inline constexpr const char* PacingSettingKey = "Output Pacing";
// The keyboard input's port name ("" none) and the learned controllers (LearnSettingText).
inline constexpr const char* KeyboardInputKey = "Keyboard Input";
inline constexpr const char* LearnSettingKey = "MIDI Learn";

// ---- output pacing ----------------------------------------------------------------------------
// The texts of the "Send Rate" list (OutPacing order: Fast, Din, DinTonePause), stored as they
// stand under "Output Pacing" in section "MIDI".
inline constexpr const char* PacingTexts[3] = {"As fast as possible", "DIN rate", "DIN rate, pause after tones"};
// The stored choice; without one (or an unknown text) the built-in instrument sends as fast as
// possible and any other device at the rate of a MIDI cable.
platform::OutPacing PacingFromSetting(const std::string& text, const std::string& outputDevice);

// A channel typed into a channel box: a whole number 1..16 (blanks around it allowed).
std::optional<int> ParseChannelText(const std::string& text);

// ---- the built-in JX-8P ----------------------------------------------------------------------
// Start-up, before anything is sent: the audio output of the settings (p.shell.AudioSystem /
// AudioDevice) goes to the built-in JX-8P, and a failed audio output is told once
// (NoticeAudioProblem). Nothing when the devices have no built-in JX-8P.
void ConnectBuiltinSynth(DialogContext& p);
// The audio output of p.shell to the built-in JX-8P; its audio stops when it is not the chosen
// output device (its next open starts it again).
void ApplyAudioOutput(DialogContext& p);
// The built-in JX-8P found no audio output (or lost it): a message box the first time, nothing
// after that until the user chooses another audio output.
void NoticeAudioProblem(DialogContext& p, const std::string& reason);
// The text of that box.
std::string AudioProblemText(const std::string& reason);
// Whether the device of the table entry is the built-in JX-8P.
bool IsBuiltinDevice(MidiContext& p, const std::vector<std::string>& table, int device);

// Opens the "MIDI Setup" dialog (dialog mode) unless it is open already.
void ShowMidiSetup(MidiSetupContext& p);

class MidiSetup : public ui::Form {
 public:
  explicit MidiSetup(MidiSetupContext& p);
  ~MidiSetup() override;

  MidiSetupContext& program;

  ui::Control Synth_Type_List{*this, "Synth_Type_List", ui::Kind::Combo};
  ui::Control Label1{*this, "Label1", ui::Kind::Label};
  ui::Control Input_Devices{*this, "Input_Devices", ui::Kind::Combo};
  ui::Control Label2{*this, "Label2", ui::Kind::Label};
  ui::Control Output_Devices{*this, "Output_Devices", ui::Kind::Combo};
  ui::Control Label4{*this, "Label4", ui::Kind::Label};
  ui::Control Channel{*this, "Channel", ui::Kind::Combo};
  ui::Control Label_Channel{*this, "Label_Channel", ui::Kind::Label};
  ui::Control Enable{*this, "Enable", ui::Kind::CheckBox};
  ui::Control Channel_A{*this, "Channel_A", ui::Kind::Combo};
  ui::Control Label_Channel_A{*this, "Label_Channel_A", ui::Kind::Label};
  ui::Control Channel_B{*this, "Channel_B", ui::Kind::Combo};
  ui::Control Label_Channel_B{*this, "Label_Channel_B", ui::Kind::Label};
  ui::Control AutoSend{*this, "AutoSend", ui::Kind::CheckBox};
  ui::Control AutoPlay{*this, "AutoPlay", ui::Kind::CheckBox};
  ui::Control Shape1{*this, "Shape1", ui::Kind::Shape};
  ui::Control Cmd_Ok{*this, "Cmd_Ok", ui::Kind::Button};
  // ---- output pacing: the send rate of the output (PacingTexts) ----
  ui::Control Output_Pacing{*this, "Output_Pacing", ui::Kind::Combo};
  ui::Control Label_Pacing{*this, "Label_Pacing", ui::Kind::Label};

  // The built-in JX-8P's audio output (below the MIDI settings): the audio system and its
  // output device. Taken by "&OK"; Escape keeps the output in use.
  ui::Control Audio_System{*this, "Audio_System", ui::Kind::Combo};
  ui::Control Label_Audio_System{*this, "Label_Audio_System", ui::Kind::Label};
  ui::Control Audio_Device{*this, "Audio_Device", ui::Kind::Combo};
  ui::Control Label_Audio_Device{*this, "Label_Audio_Device", ui::Kind::Label};

  // The keyboard played into the program ("None" first, then the input devices but the built-in
  // JX-8P), effective at once; and MIDI learn: a parameter, its Learn button, the learned
  // controllers and their Remove button.
  ui::Control Keyboard_Input{*this, "Keyboard_Input", ui::Kind::Combo};
  ui::Control Label_Keyboard_Input{*this, "Label_Keyboard_Input", ui::Kind::Label};
  ui::Control Learn_Param{*this, "Learn_Param", ui::Kind::Combo};
  ui::Control Cmd_Learn{*this, "Cmd_Learn", ui::Kind::Button};
  ui::Control Learn_List{*this, "Learn_List", ui::Kind::List};
  ui::Control Cmd_Learn_Remove{*this, "Cmd_Learn_Remove", ui::Kind::Button};
  // Closes without taking or writing anything: every setting is as it was before the dialog.
  ui::Control Cmd_Cancel{*this, "Cmd_Cancel", ui::Kind::Button};

  // Opening: placement, dialog mode, devices closed, every list filled from the settings.
  void Form_Load();
  // The two layouts.
  void JX8P_Enable();
  void MKS70_Enable();

  // Events.
  void Synth_Type_List_Click();
  void Enable_Click();
  void AutoSend_Click();
  void AutoPlay_Click();
  void Cmd_Ok_Click();
  void Form_KeyDown(ui::KeyEvent& e);
  void Form_Unload();
  void Audio_System_Click();
  void Keyboard_Input_Click();
  void Cmd_Learn_Click();
  void Cmd_Learn_Remove_Click();
  void Cmd_Cancel_Click();
  // The learned controllers as the list shows them (after a learn or a removal).
  void fillLearnList();
  // The armed learn got its controller (or was disarmed): the Learn button shows it.
  void showLearnState();
  // The audio system and device the lists stand for ("" = automatic / the system's default).
  std::string audioSystemValue() const;
  std::string audioDeviceValue() const;

  // The channel each box stands for: its selected entry, or the last valid number typed into it
  // (taken when the box was left).
  int channelValue() const { return channel_; }
  int channelAValue() const { return channelA_; }
  int channelBValue() const { return channelB_; }

 private:
  void wireChannelBox(ui::Control& box, int& value);
  // Takes the box's selected entry or valid typed number as its channel; shows that channel.
  void commitChannelBox(ui::Control& box, int& value);
  int channel_ = 1, channelA_ = 1, channelB_ = 1;

  // The audio block: placement, filling, the device list of the selected system.
  void placeAudioControls();
  void loadAudioControls();
  void fillAudioDevices(const std::string& keep);
  std::vector<std::string> audioSystems_;  // the keys of Audio_System's entries ("" first)

  // The keyboard and learn block.
  void placePlayControls();
  void loadPlayControls();
  std::vector<int> learnParams_;  // the parameter of each Learn_Param entry
  // What Cancel gives back.
  struct Before {
    std::string synthType, keyboardInput;
    int midiEnabled = 0, autoSend = 0, autoPlay = 0;
    std::vector<LearnBinding> bindings;
  } before_;
  bool cancelled_ = false;
};

}  // namespace zephyra
