// The MIDI output's device away in the program: the main window's caption says so.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialog_api.h"
#include "midi/midi_out.h"
#include "shell/main_window.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

class OutputNoticeTest : public ProgramTest {
 protected:
  OutputNoticeTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    p().midiOut.MidiOutDevice = 0;
  }
  void open() {
    ASSERT_EQ(MIDI_Out_Open(p().midiOut), 0);
    ASSERT_NE(p().midiOut.hMidiOut, -1);
    midi().clear();
  }
};

// The output's device goes away and comes back (the interface unplugged, its program restarted):
// the main window's caption says so once while it is away, whatever is sent meanwhile and
// whatever the caption shows; no box. Back, or the output closed, the notice goes.
TEST_F(OutputNoticeTest, ADeviceThatGoesAwayIsShownInTheCaptionUntilItIsBack) {
  p().main = std::make_unique<MainWindow>(p());
  p().main->caption = "Zephyra";
  p().midi.OutDevices = {"Loopback Out"};
  open();
  midi().setOutDevicePresent(false);
  EXPECT_EQ(p().main->caption, "Zephyra") << "told on the UI thread, by posted work";
  host.runPosted();
  const std::string away = "Zephyra - Loopback Out is not connected";
  EXPECT_EQ(p().main->caption, away);
  for (int i = 0; i < 5; ++i) MIDI_SendSysEx(p().midiOut, {0xF0, 0x41, 0xF7});
  midi().setOutDevicePresent(false);
  host.runPosted();
  EXPECT_EQ(p().main->caption, away);
  SetMainCaption(p(), "Zephyra - T.SYX");  // a tone loaded meanwhile
  EXPECT_EQ(p().main->caption, "Zephyra - T.SYX - Loopback Out is not connected");
  midi().setOutDevicePresent(true);
  host.runPosted();
  EXPECT_EQ(p().main->caption, "Zephyra - T.SYX");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(p().midi.MidiEnabled, 1);

  midi().setOutDevicePresent(false);
  host.runPosted();
  MIDI_Out_Close(p().midiOut);
  EXPECT_EQ(p().main->caption, "Zephyra - T.SYX");
  // A notice of a port closed since is not shown.
  open();
  midi().setOutDevicePresent(false);
  MIDI_Out_CloseAll(p().midiOut);
  host.runPosted();
  EXPECT_EQ(p().main->caption, "Zephyra - T.SYX");
}

}  // namespace
}  // namespace zephyra::test
