// Playing: the keyboard input passed to the output, MIDI learn, the Keyboard window, and what
// MIDI Setup keeps of them.
#include <filesystem>
#include <fstream>

#include "editor/editor.h"
#include "play/keyboard_input.h"
#include "play/keyboard_window.h"
#include "play/midi_learn.h"
#include "library/library_window.h"
#include "shell/library_links.h"
#include "dialogs/midi_setup.h"
#include "shell/settings.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_params.h"
#include "tone/tone_model.h"
#include "platform/pictures.h"

namespace zephyra::test {
namespace {

std::uint32_t pack(int status, int d1, int d2) {
  return static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(d1) << 8 | static_cast<std::uint32_t>(d2) << 16;
}

class PlayTest : public ProgramTest {
 protected:
  PlayTest() {
    midi().inNames = {"Synth Out", "USB Keys:MIDI 1"};
    p().midi.InDevices = midi().inNames;
    p().midi.OutDevices = midi().outNames;
    p().midi.MidiEnabled = 1;
    SetupHeaders(p());
  }

  // The keyboard input opened on the second input device.
  void openKeys() {
    p().play.KeyboardInput = "USB Keys:MIDI 1";
    ASSERT_EQ(KeyboardInput_Open(p()), 0);
    ASSERT_TRUE(midi().keyboardOpen());
    ASSERT_EQ(midi().keyboardDevice(), 1);
  }
  // A message played on the keyboard, as it arrives on the window thread.
  void play(int status, int d1, int d2) {
    midi().playKeyboard(pack(status, d1, d2));
    host.runPosted();
  }
  std::vector<Bytes> sent() {
    std::vector<Bytes> out = midi().messages();
    midi().clear();
    return out;
  }
  static int index(std::string_view control) { return FindToneParam(control)->index; }
};

// Every kind of channel message goes out on the channel of the tone being edited, whatever
// channel the keyboard sends on; program changes stay with the keyboard.
TEST_F(PlayTest, KeyboardMessagesGoOutOnTheToneChannel) {
  openKeys();
  struct Case {
    const char* synth;
    std::string mksTone;
    int channel;  // 1..16 of the messages sent
  } cases[] = {{"Roland JX-8P", "Tone A", 3}, {"Roland MKS-70", "Tone A", 5}, {"Roland MKS-70", "Tone B", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.synth + std::string(" ") + c.mksTone);
    p().midi.SynthType = c.synth;
    p().midi.MidiChannel = 3;
    p().midi.ChannelA = 5;
    p().midi.ChannelB = 6;
    p().tone.MksTone = c.mksTone;
    const std::uint8_t ch = static_cast<std::uint8_t>(c.channel - 1);
    play(0x9F, 60, 101);   // note on (channel 16 on the keyboard)
    play(0xE0, 0x11, 0x50);  // pitch bend
    play(0xB0, 1, 77);     // modulation
    play(0xD0, 42, 0);     // channel after-touch
    play(0xA0, 60, 30);    // polyphonic after-touch
    play(0xB0, 64, 127);   // sustain down
    play(0x80, 60, 10);    // note off
    play(0xC0, 5, 0);      // a program change: not passed on
    play(0xB0, 64, 0);     // sustain up
    const std::vector<Bytes> expected = {
        {std::uint8_t(0x90 | ch), 60, 101}, {std::uint8_t(0xE0 | ch), 0x11, 0x50}, {std::uint8_t(0xB0 | ch), 1, 77},
        {std::uint8_t(0xD0 | ch), 42},      {std::uint8_t(0xA0 | ch), 60, 30},     {std::uint8_t(0xB0 | ch), 64, 127},
        {std::uint8_t(0x80 | ch), 60, 64},  {std::uint8_t(0xB0 | ch), 64, 0}};
    EXPECT_EQ(sent(), expected);
  }
  // While MIDI is off nothing is played; a closed keyboard input delivers nothing more.
  p().midi.MidiEnabled = 0;
  play(0x90, 60, 100);
  EXPECT_TRUE(sent().empty());
  p().midi.MidiEnabled = 1;
  midi().playKeyboard(pack(0x90, 62, 100));  // on its way when the input closes
  KeyboardInput_Close(p());
  host.runPosted();
  EXPECT_FALSE(midi().keyboardOpen());
  EXPECT_TRUE(sent().empty());
}

// A keyboard input that closes (MIDI Setup, the end) leaves no note hanging: the notes it held
// and the pedal end; and the notes held are what the Library's preview gives way to.
TEST_F(PlayTest, ClosingTheInputEndsItsNotes) {
  openKeys();
  play(0x90, 60, 100);
  play(0xB0, 64, 127);
  play(0x90, 64, 100);
  play(0x80, 64, 0);  // held by the pedal
  EXPECT_EQ(SoundingNotes(p()), 2);
  sent();
  KeyboardInput_Close(p());
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x80, 60, 64}, {0x80, 64, 64}, {0xB0, 64, 0}}));
  EXPECT_EQ(SoundingNotes(p()), 0);
}

TEST_F(PlayTest, AMissingKeyboardInputIsTold) {
  p().play.KeyboardInput = "Unplugged:MIDI 1";
  host.expectBox(platform::MsgAnswer::OK, "Keyboard Input (Unplugged:MIDI 1): The device ID is out of range.");
  EXPECT_NE(KeyboardInput_Open(p()), 0);
  EXPECT_EQ(p().play.hKbdIn, -1);
}

// Learning: a right click on a panel element arms it, the next controller is bound and then each
// value edits the parameter through the same message as the panel (levels as they stand,
// levers by quarters); the learned controller is not passed on.
TEST_F(PlayTest, ALearnedControllerSendsItsParameter) {
  Editor& ed = LoadEditor(p());
  openKeys();
  std::vector<std::string> shown;
  p().playLinks.showText = [&](const std::string& t) { shown.push_back(t); };
  ed.VCF_CutoffF.onMouseDown(ui::MouseEvent{ui::RightButton, 0, 4, 4});
  EXPECT_EQ(p().play.learnArmed, index("VCF_CutoffF"));
  EXPECT_TRUE(sent().empty());  // the right click neither sends nor drags
  play(0xB0, 74, 10);  // the knob that teaches it
  EXPECT_EQ(p().play.bindings, (std::vector<LearnBinding>{{74, index("VCF_CutoffF")}}));
  EXPECT_EQ(shown, (std::vector<std::string>{"MIDI LEARN", "CC 74"}));
  EXPECT_TRUE(sent().empty());
  ed.DCO1_Range.onMouseDown(ui::MouseEvent{ui::RightButton, 0, 4, 4});
  play(0xB1, 20, 0);
  ed.VCA_Mode.onMouseDown(ui::MouseEvent{ui::RightButton, 0, 4, 4});
  play(0xB0, 21, 0);

  struct Case {
    int cc, value;
    std::string_view control;
    int stored;  // the parameter's value after the move; -1: nothing sent
  } cases[] = {
      {74, 99, "VCF_CutoffF", 99}, {74, 127, "VCF_CutoffF", 127}, {74, 127, "VCF_CutoffF", -1},
      {20, 40, "DCO1_Range", 32},  {20, 63, "DCO1_Range", -1},    {20, 127, "DCO1_Range", 96},
      {20, 0, "DCO1_Range", 0},    {21, 100, "VCA_Mode", 64},     {21, 20, "VCA_Mode", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cc) + "=" + std::to_string(c.value));
    play(0xB0, c.cc, c.value);
    const std::vector<Bytes> out = sent();
    if (c.stored < 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    EXPECT_EQ(p().tone.ToneData[static_cast<std::size_t>(index(c.control))], c.stored);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], ComposeToneParamMessage(p(), index(c.control)));
    EXPECT_EQ(out[0][7], index(c.control));
    EXPECT_EQ(out[0][8], c.stored);
  }
  // The slider moved with its value.
  EXPECT_EQ(ed.VCF_CutoffF.top, panel::SliderTop(FindToneParam("VCF_CutoffF")->panel.top, 127));
  // Another controller goes on as it came; a controller learned again replaces its binding.
  play(0xB0, 7, 90);
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB0, 7, 90}}));
  Learn_Arm(p(), index("VCF_Res"));
  play(0xB0, 74, 5);
  EXPECT_EQ(p().play.bindings, (std::vector<LearnBinding>{{20, index("DCO1_Range")}, {21, index("VCA_Mode")},
                                                          {74, index("VCF_Res")}}));
}

TEST_F(PlayTest, LearnedValuesAndTheSettingText) {
  struct Case {
    std::string_view control;
    int cc, value;
  } cases[] = {{"DCO2_Crossmod", 31, 0},  {"DCO2_Crossmod", 32, 32}, {"DCO2_Crossmod", 95, 64}, {"DCO2_Crossmod", 96, 96},
               {"DCO1_Tune", 0, SemitonesToTune(-12)}, {"DCO1_Tune", 64, SemitonesToTune(0)},
               {"DCO1_Tune", 127, SemitonesToTune(12)}, {"ENV1_Attack", 77, 77}};
  for (const Case& c : cases) EXPECT_EQ(LearnedValue(FindToneParam(c.control)->index, c.cc), c.value) << c.control << " " << c.cc;
  // The setting keeps the elements by name; what cannot be read is left out.
  const std::vector<LearnBinding> b = {{1, index("VCF_Res")}, {74, index("VCF_CutoffF")}};
  EXPECT_EQ(LearnSettingText(b), "1=VCF_Res,74=VCF_CutoffF");
  EXPECT_EQ(ParseLearnSetting(" 74 = VCF_CutoffF,1=VCF_Res"), b);
  EXPECT_EQ(ParseLearnSetting("64=VCF_Res,x=VCF_Res,3=Nothing,120=VCA_Level,5,,9=Tone_Name,1=VCF_Res,1=VCA_Level"),
            (std::vector<LearnBinding>{{1, index("VCF_Res")}}));
}

// The keys of the window: where a strike lands, how loud it plays, the computer keys and the
// octave buttons.
TEST_F(PlayTest, KeyboardWindowPlaysItsKeys) {
  ShowKeyboardWindow(p());
  ASSERT_TRUE(p().keyboard);
  KeyboardWindow& k = *p().keyboard;
  using W = KeyboardWindow;
  EXPECT_EQ(k.Oct_Display.text, "C2 - C7");
  struct Case {
    int x, y, note, velocity;
  } hits[] = {
      {1, 0, 36, 1},                                    // C2, struck at its back edge
      {1, W::WhiteHeight - 1, 36, 127},                 // and at its front
      {W::WhiteWidth - 2, 10, 37, 1 + 10 * 126 / (W::BlackHeight - 1)},  // C#2 lies over C and D
      {W::WhiteWidth + 1, 10, 37, 1 + 10 * 126 / (W::BlackHeight - 1)},
      {W::WhiteWidth - 2, W::BlackHeight + 2, 36, 1 + (W::BlackHeight + 2) * 126 / (W::WhiteHeight - 1)},
      {3 * W::WhiteWidth - 1, 5, 40, 1 + 5 * 126 / (W::WhiteHeight - 1)},  // E has no black key after it
      {W::WhiteKeys * W::WhiteWidth - 1, 5, 96, 1 + 5 * 126 / (W::WhiteHeight - 1)},  // the top C7
  };
  for (const Case& c : hits) {
    const auto h = k.keyAt(c.x, c.y);
    ASSERT_TRUE(h) << c.x << "," << c.y;
    EXPECT_EQ(h->note, c.note) << c.x << "," << c.y;
    EXPECT_EQ(h->velocity, c.velocity) << c.x << "," << c.y;
  }
  EXPECT_FALSE(k.keyAt(W::WhiteKeys * W::WhiteWidth, 5));

  sent();
  k.Keys_MouseDown({ui::LeftButton, 0, 1, W::WhiteHeight - 1});
  k.Keys_MouseMove({ui::LeftButton, 0, W::WhiteWidth + 3, W::WhiteHeight - 1});  // slides onto D
  k.Keys_MouseUp({ui::LeftButton, 0, W::WhiteWidth + 3, W::WhiteHeight - 1});
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 36, 127}, {0x80, 36, 64}, {0x90, 38, 127}, {0x80, 38, 64}}));

  ui::KeyEvent a{'A'};
  k.Form_KeyDown(a);
  EXPECT_TRUE(a.handled);
  ui::KeyEvent repeat{'A', 0, false, true};
  k.Form_KeyDown(repeat);
  ui::KeyEvent w{'W'};
  k.Form_KeyDown(w);
  EXPECT_TRUE(NoteSounds(p(), 60));
  EXPECT_EQ(SoundingNotes(p()), 2);
  ui::KeyEvent up{'A'};
  k.Form_KeyUp(up);
  k.onDeactivate();  // the focus leaves: a key held then never reports its release here
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 61, 100}, {0x80, 60, 64}, {0x80, 61, 64}}));

  ui::KeyEvent x{'X'};
  k.Form_KeyDown(x);
  k.Oct_Up.onClick();
  k.Oct_Up.onClick();  // beyond the top: stays
  EXPECT_EQ(k.octaveShift(), W::MaxShift);
  EXPECT_FALSE(k.Oct_Up.enabled);
  EXPECT_EQ(k.Oct_Display.text, "C4 - C9");
  ui::KeyEvent a2{'A'};
  k.Form_KeyDown(a2);
  k.Sustain.value = 1;
  k.Sustain_Click();
  ui::KeyEvent a2up{'A'};
  k.Form_KeyUp(a2up);
  EXPECT_EQ(SoundingNotes(p()), 1);  // held by the sustain
  EXPECT_EQ(k.Sustain_Led.picture, pictures::ref(pictures::LedColor::Red));
  p().ui().close(k);
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 84, 100}, {0xB0, 64, 127}, {0x80, 84, 64}, {0xB0, 64, 0}}));
  host.runPosted();
  EXPECT_FALSE(p().keyboard);
}

// The Library's preview with a note held on a keyboard: the held note is the preview, so the
// check note gives way to it and the preview's end leaves it sounding.
TEST_F(PlayTest, TheLibrarysPreviewHoldsTheKeyboardsNote) {
  LibraryLinks l = MakeLibraryLinks(p());
  const std::uint8_t check = static_cast<std::uint8_t>(p().shell.SoundcheckNote);
  l.playCheckNote();
  l.endPreview();
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, check, 80}, {0xB0, 123, 0}}));  // nothing held: as ever
  Play_Note(p(), 60, 90);
  sent();
  l.playCheckNote();
  l.endPreview();
  EXPECT_TRUE(sent().empty());
  // A check note that began before the key: its end silences it alone.
  Play_Note(p(), 60, 0);
  l.playCheckNote();
  Play_Note(p(), 62, 90);
  l.endPreview();
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x80, 60, 64}, {0x90, check, 80}, {0x90, 62, 90}, {0x90, check, 0}}));
  EXPECT_TRUE(NoteSounds(p(), 62));
}

class PlaySetupTest : public PlayTest {
 protected:
  std::string setting(const std::string& key) { return ReadSetting(p(), "MIDI", key, "<none>"); }
  MidiSetup& openDialog() {
    ShowMidiSetup(p());
    return *p().midiSetup;
  }
  static void pick(ui::Control& list, int i) {
    list.listIndex = i;
    list.text = i >= 0 ? list.items.at(static_cast<std::size_t>(i)) : "";
    if (list.onClick) list.onClick();
  }
};

// MIDI Setup: the keyboard input by name (effective at once), Learn, the list of learned
// controllers with Remove, and all of it kept in the settings when the dialog closes.
TEST_F(PlaySetupTest, KeyboardInputAndLearnInMidiSetup) {
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.Keyboard_Input.items, (std::vector<std::string>{"None", "Synth Out", "USB Keys:MIDI 1"}));
  EXPECT_EQ(d.Keyboard_Input.listIndex, 0);
  EXPECT_FALSE(d.Cmd_Learn.enabled);  // nothing to learn from
  pick(d.Keyboard_Input, 2);
  EXPECT_TRUE(midi().keyboardOpen());
  EXPECT_TRUE(d.Cmd_Learn.enabled);
  pick(d.Learn_Param, static_cast<int>(std::find(d.Learn_Param.items.begin(), d.Learn_Param.items.end(), "VCF Resonance") -
                                       d.Learn_Param.items.begin()));
  ASSERT_GE(d.Learn_Param.listIndex, 0);
  ASSERT_LT(d.Learn_Param.listIndex, static_cast<int>(d.Learn_Param.items.size()));
  d.Cmd_Learn.onClick();
  EXPECT_EQ(d.Cmd_Learn.caption, "Move a knob...");
  play(0xB0, 71, 3);
  EXPECT_EQ(d.Learn_List.items, (std::vector<std::string>{"CC 71 - VCF Resonance"}));
  EXPECT_EQ(d.Cmd_Learn.caption, "MIDI &Learn");
  EXPECT_EQ(setting("MIDI Learn"), "<none>");  // written when the dialog closes
  d.Cmd_Ok.onClick();
  EXPECT_EQ(setting("Keyboard Input"), "USB Keys:MIDI 1");
  EXPECT_EQ(setting("MIDI Learn"), "71=VCF_Res");
  EXPECT_TRUE(midi().keyboardOpen());  // MIDI Setup's OK keeps it open

  MidiSetup& again = openDialog();
  EXPECT_EQ(again.Keyboard_Input.listIndex, 2);
  pick(again.Learn_List, 0);
  again.Cmd_Learn_Remove.onClick();
  EXPECT_TRUE(again.Learn_List.items.empty());
  pick(again.Keyboard_Input, 0);
  EXPECT_FALSE(midi().keyboardOpen());
  p().ui().close(again);  // the close box (as Escape) keeps what was chosen
  EXPECT_EQ(setting("Keyboard Input"), "");
  EXPECT_EQ(setting("MIDI Learn"), "");
  // A learn outside the dialog goes to the settings at once.
  p().play.KeyboardInput = "USB Keys:MIDI 1";
  KeyboardInput_Open(p());
  Learn_Arm(p(), index("VCA_Level"));
  play(0xB0, 7, 1);
  EXPECT_EQ(setting("MIDI Learn"), "7=VCA_Level");
}

// Cancel closes writing nothing and gives back what the dialog changed at once.
TEST_F(PlaySetupTest, CancelWritesNothing) {
  p().midi.AutoSend = 1;
  p().play.bindings = {{71, index("VCF_Res")}};
  MidiSetup& d = openDialog();
  pick(d.Synth_Type_List, 1);
  pick(d.Input_Devices, 1);
  pick(d.Keyboard_Input, 2);
  d.AutoSend.value = 0;
  d.AutoSend.onClick();
  d.Enable.value = 0;
  d.Enable.onClick();
  pick(d.Learn_List, 0);
  d.Cmd_Learn_Remove.onClick();
  d.Cmd_Cancel.onClick();
  EXPECT_FALSE(d.visible);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_FALSE(std::filesystem::exists(SettingsPath(p())));
  EXPECT_EQ(p().midi.SynthType, "Roland JX-8P");
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_EQ(p().midi.MidiInDevice, 0);
  EXPECT_EQ(p().play.KeyboardInput, "");
  EXPECT_FALSE(midi().keyboardOpen());
  EXPECT_EQ(p().play.bindings, (std::vector<LearnBinding>{{71, index("VCF_Res")}}));
}

// A device the start-up chose by itself shows no selection, so that leaving the dialog does not
// write it; one the user picks is written.
TEST_F(PlaySetupTest, AnAutomaticChoiceIsNotWrittenUnpicked) {
  p().midi.MidiInDevice = 1;
  p().midiOut.MidiOutDevice = 0;
  p().midi.InDeviceAutomatic = p().midi.OutDeviceAutomatic = true;
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.Input_Devices.listIndex, -1);
  EXPECT_EQ(d.Output_Devices.listIndex, -1);
  d.Cmd_Ok.onClick();
  EXPECT_EQ(p().midi.MidiInDevice, 1);
  EXPECT_EQ(setting("Input"), "<none>");
  EXPECT_EQ(setting("Output"), "<none>");
  MidiSetup& again = openDialog();
  pick(again.Output_Devices, 0);
  again.Cmd_Ok.onClick();
  EXPECT_EQ(setting("Output"), "Loopback Out");
  EXPECT_FALSE(p().midi.OutDeviceAutomatic);
  EXPECT_EQ(setting("Input"), "<none>");
}

}  // namespace
}  // namespace zephyra::test
