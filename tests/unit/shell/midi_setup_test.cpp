// The MIDI settings at start-up and the "MIDI Setup" dialog.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/midi_setup.h"
#include "midi/midi_in.h"
#include "midi/midi_out.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;

class MidiSetupTest : public ProgramTest {
 protected:
  MidiSetupTest() {
    midi().inNames = {"In A", "In B"};
    midi().outNames = {"Out A", "Out B"};
  }

  std::string iniPath() { return SettingsPath(p()); }

  // The settings file as the test gives it (section "MIDI" only).
  void writeIni(const std::string& midiLines) {
    std::filesystem::create_directories(std::filesystem::path(iniPath()).parent_path());
    std::ofstream(iniPath(), std::ios::binary) << "[MIDI]\n" << midiLines;
  }

  std::string iniText() {
    std::ifstream f(iniPath(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string setting(const std::string& key) { return ReadSetting(p(), "MIDI", key, "<none>"); }

  // Start-up with both devices configured and present.
  void initConfigured(const std::string& extra = {}) {
    writeIni("INPUT=In A\nOUTPUT=Out A\n" + extra);
    MIDI_Init(p());
    ASSERT_TRUE(host.boxes.empty());
  }

  MidiSetup& openDialog() {
    ShowMidiSetup(p());
    EXPECT_TRUE(p().midiSetup);
    return *p().midiSetup;
  }

  static void pick(ui::Control& list, int index) {
    list.listIndex = index;
    list.text = index >= 0 ? list.items.at(static_cast<std::size_t>(index)) : "";
    if (list.onClick) list.onClick();
  }

  static void type(ui::Control& box, const std::string& text) {
    box.text = text;
    box.listIndex = -1;
    if (box.onChange) box.onChange();
  }

  static void escape(MidiSetup& d) {
    ui::KeyEvent e{ui::keys::Escape, 0};
    d.onKeyDown(e);
  }
};

TEST_F(MidiSetupTest, EscapeWritesTypeDevicesAndAutosendButKeepsThisRunsChannelsAndDevices) {
  initConfigured("Synthesizer=Roland JX-8P\nChannel=5\n");
  ASSERT_EQ(p().midi.MidiChannel, 5);
  MidiSetup& d = openDialog();
  pick(d.Synth_Type_List, 1);
  pick(d.Input_Devices, 1);
  pick(d.Output_Devices, 1);
  pick(d.Channel, 8);
  d.AutoSend.value = 0;
  d.AutoSend.onClick();
  escape(d);

  EXPECT_FALSE(d.visible);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_EQ(setting("Synthesizer"), "Roland MKS-70");
  EXPECT_EQ(setting("Input"), "In B");
  EXPECT_EQ(setting("Output"), "Out B");
  EXPECT_EQ(setting("Autosend"), "0");
  EXPECT_EQ(setting("Channel"), "[Not used]");
  EXPECT_EQ(setting("Control Channel"), "5");  // this run's channel, not the box's 9
  EXPECT_EQ(p().midi.MidiChannel, 5);
  EXPECT_EQ(p().midi.MidiInDevice, 0);
  EXPECT_EQ(p().midiOut.MidiOutDevice, 0);
  EXPECT_EQ(p().midi.SynthType, "Roland MKS-70");
  EXPECT_EQ(p().midiOut.Seq_Status, 0x94);
  // The MKS-70's headers on the control channel 5 (channel byte 4) for the patch.
  EXPECT_EQ(p().tone.PatchIprHeader, (jx8p::Header{0xF0, 0x41, 0x36, 0x04, 0x24, 0x30, 0x01}));

  // The next start takes the written choice.
  Program next(host);
  MIDI_Init(next);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(next.midi.SynthType, "Roland MKS-70");
  EXPECT_EQ(next.midi.MidiInDevice, 1);
  EXPECT_EQ(next.midiOut.MidiOutDevice, 1);
  EXPECT_EQ(next.midi.MidiChannel, 5);
}

TEST_F(MidiSetupTest, OkTakesEverySelection) {
  initConfigured("Synthesizer=Roland JX-8P\nChannel=5\nChannel_A=3\nChannel_B=4\n");
  p().midi.StartMidiSetup = 1;
  MidiSetup& d = openDialog();
  EXPECT_EQ(p().shell.ActiveDialog, "MidiSetup");
  pick(d.Synth_Type_List, 1);
  pick(d.Input_Devices, 1);
  pick(d.Output_Devices, 1);
  pick(d.Channel, 8);
  pick(d.Channel_A, 15);
  d.Cmd_Ok.onClick();

  EXPECT_FALSE(d.visible);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_EQ(p().midi.MidiChannel, 9);
  EXPECT_EQ(p().midi.ChannelA, 16);
  EXPECT_EQ(p().midi.ChannelB, 4);
  EXPECT_EQ(p().midi.MidiInDevice, 1);
  EXPECT_EQ(p().midiOut.MidiOutDevice, 1);
  EXPECT_EQ(p().midi.StartMidiSetup, 0);
  EXPECT_EQ(p().midiOut.Seq_Status, 0x98);
  EXPECT_EQ(setting("Channel"), "[Not used]");
  EXPECT_EQ(setting("Control Channel"), "9");
  EXPECT_EQ(setting("Channel_A"), "16");
  EXPECT_EQ(setting("Channel_B"), "4");
  EXPECT_EQ(setting("Synthesizer"), "Roland MKS-70");

  // Back to the JX-8P: the MKS-70's keys are marked unused.
  MidiSetup& again = openDialog();
  pick(again.Synth_Type_List, 0);
  again.Cmd_Ok.onClick();
  EXPECT_EQ(setting("Channel"), "9");
  EXPECT_EQ(setting("Control Channel"), "[Not used]");
  EXPECT_EQ(setting("Channel_A"), "[Not used]");
  EXPECT_EQ(setting("Channel_B"), "[Not used]");
  // One key per name, whatever case it was first written in.
  const std::string ini = iniText();
  EXPECT_EQ(ini.find("\nInput="), std::string::npos);
  EXPECT_NE(ini.find("INPUT=In B"), std::string::npos);
}

TEST_F(MidiSetupTest, ChannelsReadFromTheSettingsAreKeptIn1To16) {
  struct Case {
    std::string stored;
    int expected;
  } cases[] = {
      {"[Not used]", 1}, {"0", 1}, {"17", 1}, {"-3", 1}, {"", 1},   {"16", 16},
      {"7", 7},          {" 12", 12}, {"2.5", 2}, {"3.5", 4}, {"99999999", 1},
  };
  MIDI_EnumDevices(p());
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.stored + "\"");
    writeIni("INPUT=In A\nOUTPUT=Out A\nChannel=" + c.stored + "\nChannel_A=" + c.stored +
             "\nChannel_B=" + c.stored + "\n");
    p().midi.MidiChannel = p().midi.ChannelA = p().midi.ChannelB = 9;
    MIDI_LoadSettings(p());
    EXPECT_EQ(p().midi.ChannelA, c.expected);
    EXPECT_EQ(p().midi.ChannelB, c.expected);
    EXPECT_EQ(p().midi.MidiChannel, c.expected);
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiSetupTest, ControlChannelIsReadForTheMks70Only) {
  writeIni("INPUT=In A\nOUTPUT=Out A\nSynthesizer=Roland MKS-70\nChannel=[Not used]\nControl Channel=11\n");
  MIDI_Init(p());
  EXPECT_EQ(p().midi.SynthType, "Roland MKS-70");
  EXPECT_EQ(p().midi.MidiChannel, 11);
  // A type the program does not know counts as the JX-8P.
  writeIni("INPUT=In A\nOUTPUT=Out A\nSynthesizer=Roland JX-3P\nChannel=6\nControl Channel=11\n");
  MIDI_Init(p());
  EXPECT_EQ(p().midi.SynthType, "Roland JX-8P");
  EXPECT_EQ(p().midi.MidiChannel, 6);
}

TEST_F(MidiSetupTest, StoredNamesMatchAfterTrimmingAndUpToANul) {
  midi().inNames = {"In A", "jack:port  2  "};
  midi().outNames = {"Out A", std::string("Synth Out\0garbage", 17)};
  struct Case {
    std::string storedIn, storedOut;
    int in, out;
  } cases[] = {
      {"jack:port  2", "Synth Out", 1, 1},
      {"jack:port  2   ", std::string("Synth Out\0", 10), 1, 1},
      {std::string("jack:port  2\0xyz", 16), "  Synth Out  ", 1, 1},
      {"In A", "Out A", 0, 0},
  };
  MIDI_EnumDevices(p());
  EXPECT_EQ(p().midi.OutDevices[1], "Synth Out");
  for (const Case& c : cases) {
    writeIni("INPUT=" + c.storedIn + "\nOUTPUT=" + c.storedOut + "\n");
    p().midi.MidiInDevice = p().midiOut.MidiOutDevice = 7;
    MIDI_LoadSettings(p());
    EXPECT_EQ(p().midi.MidiInDevice, c.in) << c.storedIn;
    EXPECT_EQ(p().midiOut.MidiOutDevice, c.out) << c.storedOut;
    EXPECT_EQ(p().midi.StartMidiSetup, 0);
  }
  EXPECT_EQ(FindInputDevice(p(), "jack:port 2"), -1);  // inner blanks count
  EXPECT_EQ(FindOutputDevice(p(), "synth out"), -1);   // and so does case
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiSetupTest, MissingDevicesAreReportedAtStartUp) {
  struct Case {
    std::string ini;
    std::vector<std::string> boxes;
  } cases[] = {
      {"",
       {"MIDI input device not configured - starting MIDI setup.",
        "MIDI output device not configured - starting MIDI setup."}},
      {"INPUT=In A\nOUTPUT=USB Synth:port 1\n",
       {"MIDI output device (USB Synth:port 1) not available - starting MIDI setup."}},
      {"INPUT=Gone\nOUTPUT=Out B\n", {"MIDI input device (Gone) not available - starting MIDI setup."}},
  };
  for (const Case& c : cases) {
    writeIni(c.ini);
    host.boxes.clear();
    for (const auto& t : c.boxes) host.expectBox(MsgAnswer::OK, t);
    p().midi.StartMidiSetup = 0;
    MIDI_Init(p());
    EXPECT_EQ(host.boxes.size(), c.boxes.size());
    EXPECT_EQ(p().midi.StartMidiSetup, 1);
    EXPECT_EQ(p().midi.MidiEnabled, 1);
  }
  // Never configured: the first device of each kind is used.
  EXPECT_EQ(Program(host).midi.MidiInDevice, 0);
  EXPECT_EQ(Program(host).midiOut.MidiOutDevice, 0);
}

TEST_F(MidiSetupTest, NoOutputDeviceLeavesMidiDisabled) {
  midi().outNames.clear();
  writeIni("INPUT=In A\nOUTPUT=Out A\nAutosend=1\n");
  p().midi.AutoSend = 1;
  host.expectBox(MsgAnswer::OK, "No MIDI output device installed. MIDI functions disabled");
  MIDI_Init(p());
  EXPECT_EQ(host.boxes.size(), 1u);  // no device checks with MIDI off
  EXPECT_EQ(p().midi.MidiEnabled, 0);
  EXPECT_EQ(p().midi.AutoSend, 0);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.hMidiIn, -1);

  // The dialog, centred over the main window, shows MIDI off with everything that depends on
  // it disabled.
  p().main = std::make_unique<MainWindow>(p());
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.left, (p().main->width - d.width) / 2);
  EXPECT_EQ(d.top, (p().main->height - d.height) / 2);
  EXPECT_FALSE(p().main->Menu_MIDI.enabled);  // dialog mode
  EXPECT_EQ(d.Enable.value, 0);
  EXPECT_FALSE(d.Input_Devices.enabled);
  EXPECT_FALSE(d.Output_Devices.enabled);
  EXPECT_FALSE(d.AutoSend.enabled);
  EXPECT_FALSE(p().main->Menu_Tone_Receive.enabled);
  // Switched on, the input list is usable but the output list stays off (nothing to choose).
  d.Enable.value = 1;
  d.Enable.onClick();
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_TRUE(d.Input_Devices.enabled);
  EXPECT_FALSE(d.Output_Devices.enabled);
  EXPECT_TRUE(d.AutoSend.enabled);
  EXPECT_TRUE(d.AutoPlay.enabled);
  for (auto* m : {&p().main->Menu_Tone_Receive, &p().main->Menu_Tone_Send, &p().main->Menu_Tone_Send_A,
                  &p().main->Menu_Tone_Send_B})
    EXPECT_TRUE(m->enabled) << m->name;
  // No output entry is selected, so none is written.
  d.Cmd_Ok.onClick();
  EXPECT_EQ(setting("Output"), "Out A");
}

TEST_F(MidiSetupTest, NoInputDeviceKeepsOutputOn) {
  midi().inNames.clear();
  writeIni("OUTPUT=Out A\n");
  host.expectBox(MsgAnswer::OK, "No MIDI input device installed. MIDI functions disabled");
  host.expectBox(MsgAnswer::OK, "MIDI input device not configured - starting MIDI setup.");
  MIDI_Init(p());
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_TRUE(p().midi.InDevices.empty());
}

TEST_F(MidiSetupTest, Mks70LayoutShowsTheStoredABChannels) {
  initConfigured("Synthesizer=Roland JX-8P\nChannel_A=3\nChannel_B=7\n");
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.Label_Channel.caption, "MIDI &Channel");
  for (ui::Control* c : {&d.Channel_A, &d.Channel_B, &d.Label_Channel_A, &d.Label_Channel_B})
    EXPECT_FALSE(c->visible) << c->name;
  EXPECT_FALSE(d.Channel_A.enabled);

  pick(d.Synth_Type_List, 1);
  EXPECT_EQ(d.Label_Channel.caption, "&Control Channel");
  for (ui::Control* c : {&d.Channel_A, &d.Channel_B, &d.Label_Channel_A, &d.Label_Channel_B}) {
    EXPECT_TRUE(c->visible) << c->name;
    EXPECT_TRUE(c->enabled) << c->name;
  }
  EXPECT_EQ(d.Channel_A.listIndex, 2);
  EXPECT_EQ(d.Channel_A.text, "3");
  EXPECT_EQ(d.Channel_B.listIndex, 6);

  pick(d.Synth_Type_List, 0);
  EXPECT_FALSE(d.Channel_B.visible);
  EXPECT_EQ(d.Label_Channel.caption, "MIDI &Channel");
}

TEST_F(MidiSetupTest, OpeningShowsTheSettings) {
  initConfigured("Synthesizer=Roland MKS-70\nControl Channel=16\nChannel_A=2\nChannel_B=3\n");
  p().midi.AutoPlay = 0;
  p().midi.AutoSend = 1;
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.Synth_Type_List.items, (std::vector<std::string>{"Roland JX-8P", "Roland MKS-70"}));
  EXPECT_EQ(d.Synth_Type_List.listIndex, 1);
  EXPECT_EQ(d.Input_Devices.items, (std::vector<std::string>{"In A", "In B"}));
  EXPECT_EQ(d.Output_Devices.items, (std::vector<std::string>{"Out A", "Out B"}));
  EXPECT_EQ(d.Input_Devices.listIndex, 0);
  EXPECT_EQ(d.Channel.items.size(), 16u);
  EXPECT_EQ(d.Channel.items.front(), "1");
  EXPECT_EQ(d.Channel.items.back(), "16");
  EXPECT_EQ(d.Channel.listIndex, 15);
  EXPECT_EQ(d.Channel_A.listIndex, 1);
  EXPECT_EQ(d.Enable.value, 1);
  EXPECT_EQ(d.AutoPlay.value, 0);
  EXPECT_EQ(d.AutoSend.value, 1);
  EXPECT_TRUE(d.Channel.editable);
  EXPECT_FALSE(d.Synth_Type_List.editable);
  // A device that was not found shows no selection.
  d.Cmd_Ok.onClick();
  p().midiOut.MidiOutDevice = -1;
  MidiSetup& again = openDialog();
  EXPECT_EQ(again.Output_Devices.listIndex, -1);
}

TEST_F(MidiSetupTest, TypedChannelTextNeedsA1To16Number) {
  struct Case {
    std::string typed;
    int expected;  // the channel after OK; 4 = the one selected before typing
  } cases[] = {
      {"12", 12}, {" 16 ", 16}, {"01", 1}, {"0", 4}, {"17", 4}, {"abc", 4}, {"", 4}, {"-2", 4}, {"3.5", 4},
      {"1e1", 4},
  };
  for (const Case& c : cases) {
    for (bool leaveBox : {true, false}) {  // tabbed out of the box first, or OK at once
      SCOPED_TRACE("\"" + c.typed + "\"" + (leaveBox ? " left" : " OK at once"));
      p().midi.MidiChannel = 4;
      MidiSetup& d = openDialog();
      type(d.Channel, c.typed);
      if (leaveBox) {
        d.Channel.onLostFocus();
        EXPECT_EQ(d.Channel.text, std::to_string(c.expected));  // the box shows what counts
        EXPECT_EQ(d.Channel.listIndex, c.expected - 1);
      }
      d.Cmd_Ok.onClick();
      EXPECT_EQ(p().midi.MidiChannel, c.expected);
      EXPECT_EQ(p().midiOut.Seq_Status, 0x90 + c.expected - 1);
      EXPECT_EQ(setting("Channel"), std::to_string(c.expected));
    }
  }
  // Typed a key at a time: the "1" on the way to "17" does not count; the last valid channel is
  // the one the box held when it was last left (here a typed 14), in each of the three boxes.
  p().midi.SynthType = "Roland MKS-70";
  p().midi.MidiChannel = 5;
  p().midi.ChannelA = 6;
  p().midi.ChannelB = 7;
  MidiSetup& d = openDialog();
  for (ui::Control* box : {&d.Channel, &d.Channel_A, &d.Channel_B}) {
    SCOPED_TRACE(box->name);
    type(*box, "1");
    type(*box, "14");
    box->onLostFocus();
    type(*box, "1");
    type(*box, "17");
  }
  d.Channel_B.onLostFocus();
  EXPECT_EQ(d.Channel_B.text, "14");
  d.Cmd_Ok.onClick();
  EXPECT_EQ(p().midi.MidiChannel, 14);
  EXPECT_EQ(p().midi.ChannelA, 14);
  EXPECT_EQ(p().midi.ChannelB, 14);
  EXPECT_EQ(setting("Control Channel"), "14");
  EXPECT_EQ(setting("Channel_A"), "14");
  EXPECT_EQ(ParseChannelText("7"), 7);
  EXPECT_FALSE(ParseChannelText("7 7"));
}

TEST_F(MidiSetupTest, OpeningClosesBothDevicesAndTheCloseBoxStillWrites) {
  initConfigured();
  MIDI_Out_Open(p().midiOut);
  MIDI_In_Open(p());
  ASSERT_TRUE(midi().outputOpen());
  ASSERT_TRUE(midi().inputOpen());
  p().midi.MidiEnabled = 0;  // MIDI switched off while the output is open
  MidiSetup& d = openDialog();
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_FALSE(midi().outputOpen());
  EXPECT_FALSE(midi().inputOpen());
  host.runPosted();
  pick(d.Synth_Type_List, 1);
  EXPECT_TRUE(p().ui().close(d));  // the window's close box
  EXPECT_EQ(setting("Synthesizer"), "Roland MKS-70");
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiSetupTest, DialogGeometryAndTabOrder) {
  struct Case {
    int ppi;
    int width, height;
    int okLeft, okTop, okWidth, okHeight;
  } cases[] = {
      // The send-rate row, the audio block and the keyboard block lie between the check boxes'
      // frame and OK; OK and Cancel share the bottom row.
      {96, 269, 380, 6, 349, 126, 25},
      {120, 336, 475, 8, 436, 158, 31},
  };
  for (const Case& c : cases) {
    host.ppi = c.ppi;
    MidiSetup d(p());
    EXPECT_EQ(d.caption, "MIDI Setup");
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.Cmd_Ok.left, c.okLeft);
    EXPECT_EQ(d.Cmd_Ok.top, c.okTop);
    EXPECT_EQ(d.Cmd_Ok.width, c.okWidth);
    EXPECT_EQ(d.Cmd_Ok.height, c.okHeight);
    // Alt+O is the output device's.
    EXPECT_EQ(d.Cmd_Ok.caption, "OK");
    EXPECT_TRUE(d.Cmd_Ok.defaultButton);
    EXPECT_EQ(d.Cmd_Cancel.caption, "Cancel");
    EXPECT_FALSE(d.Cmd_Cancel.cancelButton);  // Escape keeps its own meaning
    EXPECT_EQ(d.Cmd_Cancel.top, d.Cmd_Ok.top);
    EXPECT_GT(d.Cmd_Cancel.left, d.Cmd_Ok.left + d.Cmd_Ok.width);
    // The frame holds both automatic switches.
    for (ui::Control* b : {&d.AutoSend, &d.AutoPlay}) {
      EXPECT_GE(b->left, d.Shape1.left);
      EXPECT_LE(b->top + b->height, d.Shape1.top + d.Shape1.height);
      EXPECT_LE(b->left + b->width, d.Shape1.left + d.Shape1.width);
    }
    // Every control lies inside the dialog.
    for (ui::Control* k : d.controls()) {
      EXPECT_LE(k->left + k->width, d.width) << k->name;
      EXPECT_LE(k->top + k->height, d.height) << k->name;
    }
  }
  host.ppi = 96;
  MidiSetup& d = openDialog();
  std::vector<std::string> order;
  for (int i = 0; i < 14; ++i) {
    p().ui().tab(d);
    order.push_back(p().ui().focused()->name);
  }
  // Top to bottom, left to right. The channel boxes A and B are hidden for the JX-8P; the audio
  // device list is off while the audio system is automatic; learning and removing are off
  // without a keyboard input and a learned controller.
  EXPECT_EQ(order, (std::vector<std::string>{"Synth_Type_List", "Input_Devices", "Output_Devices", "Channel", "Enable",
                                             "AutoSend", "AutoPlay", "Output_Pacing", "Audio_System", "Keyboard_Input",
                                             "Learn_List", "Cmd_Ok", "Cmd_Cancel", "Synth_Type_List"}));
}

// Ports come and go while the program runs: the dialog lists them as they are now, and the
// devices in use keep their names (the platform numbers devices by its latest list).
TEST_F(MidiSetupTest, DeviceListsAreReadAfreshWhenTheDialogOpens) {
  writeIni("INPUT=In B\nOUTPUT=Out A\n");
  MIDI_Init(p());
  ASSERT_EQ(p().midi.MidiInDevice, 1);
  midi().inNames = {"New Port", "In A", "In B"};
  midi().outNames = {"Out B"};
  MidiSetup& d = openDialog();
  EXPECT_EQ(d.Input_Devices.items, (std::vector<std::string>{"New Port", "In A", "In B"}));
  EXPECT_EQ(d.Input_Devices.listIndex, 2);
  EXPECT_EQ(d.Output_Devices.listIndex, -1);  // "Out A" is gone
  escape(d);
  EXPECT_EQ(p().midi.MidiInDevice, 2);
  EXPECT_EQ(p().midiOut.MidiOutDevice, -1);
  EXPECT_EQ(setting("Output"), "Out A");  // nothing selected, nothing written
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiSetupTest, SetupOpensOnlyOnce) {
  initConfigured();
  MidiSetup& d = openDialog();
  pick(d.Channel, 6);
  ShowMidiSetup(p());
  EXPECT_EQ(p().midiSetup.get(), &d);
  EXPECT_EQ(d.Channel.listIndex, 6);
}

}  // namespace
}  // namespace zephyra::test
