// The Tone menu's Send entries and Receive over the SysEx codec, in the program. (The codec on
// its own: tests/unit/tone/sysex_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/tone_menus.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

// Drives the Tone menu and the receive path through a whole program with a main window, and checks
// the MIDI bytes the test host records. The constructor needs the window before the menus are
// wired to it, and it ends with SetupHeaders so that the headers match the MIDI settings. Tests
// then click a Send entry or pass bytes to ParseToneDump, and read the result from the recorded
// messages and the program's state.
class ToneMenusTest : public ProgramTest {
 protected:
  ToneMenusTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    p().main = std::make_unique<MainWindow>(p());
    WireToneMenus(p());
    NewTone(p());
    SetupHeaders(p());
  }
  // Only stores the settings; the menu entries, headers and MksTone follow once the test calls
  // SetupHeaders. Channels count from 1 here but from 0 in the messages, so channel 3 is sent as
  // 02.
  void selectMks(int channelA, int channelB, int control = 1) {
    p().midi.SynthType = "Roland MKS-70";
    p().midi.ChannelA = channelA;
    p().midi.ChannelB = channelB;
    p().midi.MidiChannel = control;
  }
  std::vector<Bytes> sent() { return midi().messages(); }
};

TEST_F(ToneMenusTest, SendEntriesFollowTheSynthesizer) {
  MainFrame& w = *p().main;
  EXPECT_TRUE(w.Menu_Tone_Send.visible);
  EXPECT_FALSE(w.Menu_Tone_Send_A.visible);
  EXPECT_FALSE(w.Menu_Tone_Send_B.visible);
  selectMks(1, 2);
  SetupHeaders(p());
  EXPECT_FALSE(w.Menu_Tone_Send.visible);
  EXPECT_TRUE(w.Menu_Tone_Send_A.visible);
  EXPECT_TRUE(w.Menu_Tone_Send_B.visible);
}

TEST_F(ToneMenusTest, ToneSendForTheJx8pIsOneBufferOfToneAndPatchPairs) {
  ShowTone(p());
  // Each position gets a different value, so a shifted or swapped byte shows up. All stay below
  // 0x80, as SysEx data bytes must.
  for (int i = 0; i < 59; ++i) p().tone.ToneData[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
  for (int i = 0; i < 9; ++i) p().tone.PatchData[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x70 + i);
  p().main->Menu_Tone_Send.onClick();

  const std::vector<Bytes> all = sent();
  ASSERT_EQ(all.size(), 1u);
  const Bytes& m = all[0];
  // The tone message takes 7 header bytes, 59 values and F7, which is 67; the patch message takes
  // 7, seven index and value pairs and F7, which is 22. PatchData entries 7 and 8 are not sent.
  ASSERT_EQ(m.size(), 89u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 7), bytes("F0 41 35 00 21 20 01"));
  for (int i = 0; i < 59; ++i) EXPECT_EQ(m[static_cast<std::size_t>(7 + i)], i + 1) << i;
  EXPECT_EQ(m[66], 0xF7);
  EXPECT_EQ(Bytes(m.begin() + 67, m.end()),
            bytes("F0 41 36 00 21 30 01 00 70 01 71 02 72 03 73 04 74 05 75 06 76 F7"));
  EXPECT_EQ(p().tone.MksTone, "");
}

TEST_F(ToneMenusTest, ToneSendForTheMks70AddressesTheCheckedTone) {
  selectMks(1, 3);
  SetupHeaders(p());
  p().main->Menu_Tone_Send_B.onClick();
  EXPECT_TRUE(p().main->Menu_Tone_Send_B.checked);
  EXPECT_FALSE(p().main->Menu_Tone_Send_A.checked);
  EXPECT_EQ(p().tone.MksTone, "Tone B");
  p().main->Menu_Tone_Send_A.onClick();
  EXPECT_TRUE(p().main->Menu_Tone_Send_A.checked);
  EXPECT_FALSE(p().main->Menu_Tone_Send_B.checked);

  const std::vector<Bytes> all = sent();
  ASSERT_EQ(all.size(), 2u);
  // 67 bytes is the tone message alone: unlike the JX-8P send, no patch pairs follow.
  for (const Bytes& m : all) {
    ASSERT_EQ(m.size(), 67u);
    EXPECT_EQ(m.back(), 0xF7);
  }
  EXPECT_EQ(Bytes(all[0].begin(), all[0].begin() + 7), bytes("F0 41 35 02 24 20 02"));
  EXPECT_EQ(Bytes(all[1].begin(), all[1].begin() + 7), bytes("F0 41 35 00 24 20 01"));
  // Later edits address the tone last sent.
  midi().clear();
  // Tone A was clicked last, so the edit carries channel byte 00 and tone byte 01; index 35 is
  // sent as 23 hex.
  SetToneParam(p(), 1, 35);
  EXPECT_EQ(sent().at(0), bytes("F0 41 36 00 24 20 01 23 01 F7"));
}

TEST_F(ToneMenusTest, TheFirstDataEndsReceiveAndLaterDataIsStillTaken) {
  const bool savedTone = p().tone.ToneSaved;
  MIDI_ReceiveToggle(p());
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  EXPECT_EQ(p().midi.AutoSend, 0);

  // Any data ends the receive mode, even a note message that holds no tone, and turns AutoSend
  // back on.
  ParseToneDump(p(), bytes("90 3C 40"));  // a short message before the exclusive data
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().midi.AutoSend, 1);
  const Bytes good = readFile(fixture("tones/good-bass.syx"));
  ParseToneDump(p(), good);
  EXPECT_EQ(p().tone.ToneName, "GOOD BASS");
  EXPECT_EQ(p().midi.ReceiveMode, 0);  // not started again
  EXPECT_EQ(p().tone.ToneSaved, savedTone);
}

// "Send Tone A" carries the check mark at start-up; the MKS-70's tone follows the check marks.
TEST_F(ToneMenusTest, TheMks70ToneIsTheCheckedOne) {
  selectMks(3, 12, 5);
  SetupHeaders(p());
  EXPECT_EQ(p().tone.MksTone, "Tone A");
  // Tone B is never checked here, so clearing A's mark is enough to select it at the next
  // SetupHeaders.
  p().main->Menu_Tone_Send_A.checked = false;
  SetupHeaders(p());
  EXPECT_EQ(p().tone.MksTone, "Tone B");
}

TEST_F(ToneMenusTest, SendSendsNothingWhileMidiIsOff) {
  // Switched off after the headers were built, so the click itself has to heed the setting.
  p().midi.MidiEnabled = 0;
  p().main->Menu_Tone_Send.onClick();
  EXPECT_TRUE(midi().events.empty());
}

}  // namespace
}  // namespace zephyra::test
