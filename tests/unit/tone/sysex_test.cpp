// The SysEx codec: headers, hex text, the composed messages, the sends and the dump reader, on
// the tone layer alone. (The Tone menu's Send and Receive over them: tests/unit/shell/tone_menus_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hook.h"
#include "test_basics.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

class SysExTest : public ToneLayerTest {
 protected:
  SysExTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    // What the main window does when the synthesizer is decided: the MKS-70's tone is the one
    // its Send Tone A / B check marks choose (here `toneA`).
    listening_.to(p().tone.hooks.onSynthChanged, [this](bool mks) {
      if (mks) p().tone.MksTone = toneA ? "Tone A" : "Tone B";
    });
    // What Receive does when the dump reader took what it waited for: the wait ends.
    listening_.to(p().tone.hooks.onToneReceived, [this] { p().midi.ReceiveMode = 0; });
    NewTone(p());
    SetupHeaders(p());
  }
  bool toneA = true;
  Listening listening_;
  void selectMks(int channelA, int channelB, int control = 1) {
    p().midi.SynthType = "Roland MKS-70";
    p().midi.ChannelA = channelA;
    p().midi.ChannelB = channelB;
    p().midi.MidiChannel = control;
  }
  std::vector<Bytes> sent() { return midi().messages(); }
};

// ---- hex text ---------------------------------------------------------------------------------

TEST(HexText, NumbersAreUpperCaseWithoutLeadingZeros) {
  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(5), "5");
  EXPECT_EQ(Hex(0x2D), "2D");
  EXPECT_EQ(Hex(0xF7), "F7");
  EXPECT_EQ(Hex(0x100), "100");
}

TEST(HexText, HexToBytesReadsTwoCharactersAndSkipsOneBlank) {
  struct Case {
    std::string text, expected;
  };
  // A digit plus the blank after it counts as one two-character number. In the first case "0 "
  // gives 00, the next character is already the 2 of "21", and no further blank is skipped.
  // One-digit numbers as Hex writes them, each followed by a single blank, are therefore read back
  // unchanged.
  const std::vector<Case> cases{
      {"F0 41 36 0 21 20 01 2D 5 F7", "F0 41 36 00 21 20 01 2D 05 F7"},
      {"", ""},
      {"5", "05"},
      {"2d 0a", "2D 0A"},        // lower-case digits read as hex
      {"F7F0", "F7 F0"},         // two digits at a time, no blank needed
      {"1 2", "01 02"},
      {"5  6", "05 06"},         // "5 " is one number; then one blank is skipped
      {"5   6", "05 00"},        // only one blank is skipped: " 6" reads as 0
      {"ZZ 5", "00 05"},         // no hex digit reads as 0
      {"5Z", "05"},              // reading stops at the first non-digit
      {"123", "12 03"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.text), bytes(c.expected)) << '"' << c.text << '"';
}

// ---- headers and menus ------------------------------------------------------------------------

TEST_F(SysExTest, HeadersCarryTheChannelInTheirFourthByte) {
  p().midi.MidiChannel = 16;
  SetupHeaders(p());
  EXPECT_EQ(Bytes(p().tone.ToneAprHeader.begin(), p().tone.ToneAprHeader.end()), bytes("F0 41 35 0F 21 20 01"));
  EXPECT_EQ(Bytes(p().tone.ToneIprHeader.begin(), p().tone.ToneIprHeader.end()), bytes("F0 41 36 0F 21 20 01"));
  EXPECT_EQ(Bytes(p().tone.PatchIprHeader.begin(), p().tone.PatchIprHeader.end()), bytes("F0 41 36 0F 21 30 01"));
  selectMks(3, 12, 5);
  SetupHeaders(p());
  EXPECT_EQ(p().tone.MksTone, "Tone A");
  EXPECT_EQ(Bytes(p().tone.ToneAprHeader.begin(), p().tone.ToneAprHeader.end()), bytes("F0 41 35 02 24 20 01"));
  EXPECT_EQ(Bytes(p().tone.ToneIprHeader.begin(), p().tone.ToneIprHeader.end()), bytes("F0 41 36 02 24 20 01"));
  EXPECT_EQ(Bytes(p().tone.PatchIprHeader.begin(), p().tone.PatchIprHeader.end()), bytes("F0 41 36 04 24 30 01"));
  toneA = false;
  SetupHeaders(p());
  EXPECT_EQ(p().tone.MksTone, "Tone B");
  EXPECT_EQ(Bytes(p().tone.ToneAprHeader.begin(), p().tone.ToneAprHeader.end()), bytes("F0 41 35 0B 24 20 02"));
  EXPECT_EQ(Bytes(p().tone.PatchIprHeader.begin(), p().tone.PatchIprHeader.end()), bytes("F0 41 36 04 24 30 01"));
}

TEST(SysExHeaders, WorkWithoutTheMainWindow) {
  platform::HeadlessHost host;
  ToneContext p(host);
  p.midi.SynthType = "Roland MKS-70";
  p.midi.ChannelB = 3;
  p.tone.MksTone = "Tone B";
  SetupHeaders(p);
  EXPECT_EQ(Bytes(p.tone.ToneAprHeader.begin(), p.tone.ToneAprHeader.end()), bytes("F0 41 35 02 24 20 02"));
}

// ---- the messages -----------------------------------------------------------------------------

TEST_F(SysExTest, SingleParameterGoesToTheToneChannel) {
  struct Case {
    const char* synth;
    int control, a, b;
    bool toneB;
    int index, value;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Roland JX-8P", 1, 1, 2, false, 35, 5, "F0 41 36 00 21 20 01 23 05 F7"},
      {"Roland JX-8P", 16, 1, 2, false, 35, 5, "F0 41 36 0F 21 20 01 23 05 F7"},
      {"Roland JX-8P", 1, 1, 2, false, 58, 127, "F0 41 36 00 21 20 01 3A 7F F7"},
      {"Roland MKS-70", 9, 4, 3, false, 13, 56, "F0 41 36 03 24 20 01 0D 38 F7"},
      {"Roland MKS-70", 9, 4, 3, true, 13, 56, "F0 41 36 02 24 20 02 0D 38 F7"},
  };
  for (const Case& c : cases) {
    p().midi.SynthType = c.synth;
    p().midi.MidiChannel = c.control;
    p().midi.ChannelA = c.a;
    p().midi.ChannelB = c.b;
    toneA = !c.toneB;
    SetupHeaders(p());
    midi().clear();
    SetToneParam(p(), c.value, c.index);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], bytes(c.expected)) << c.synth << " index " << c.index;
  }
}

TEST_F(SysExTest, ToneNameMessageIsTwentyEightBytes) {
  StoreToneName(p(), "bright");
  SendToneName(p());
  ASSERT_EQ(sent().size(), 1u);
  // The name goes out in capitals, filled with blanks (20) to ten characters, each one after its
  // position: 7 + 10 * 2 + 1 = 28 bytes.
  EXPECT_EQ(sent()[0], bytes("F0 41 36 00 21 20 01 00 42 01 52 02 49 03 47 04 48 05 54 06 20 07 20 08 20 09 20 F7"));
  // No name message without AutoSend.
  p().midi.AutoSend = 0;
  SendToneName(p());
  // The log was not cleared, so a count of 1 means that the second call added nothing.
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(SysExTest, ToneNameGoesToTheChannelOfTheAddressedTone) {
  StoreToneName(p(), "ab");
  const std::string names = "00 41 01 42 02 20 03 20 04 20 05 20 06 20 07 20 08 20 09 20 F7";
  struct Case {
    const char* synth;
    bool toneB;
    std::string header;
  };
  const std::vector<Case> cases{{"Roland JX-8P", false, "F0 41 36 06 21 20 01"},
                                {"Roland MKS-70", false, "F0 41 36 09 24 20 01"},
                                {"Roland MKS-70", true, "F0 41 36 0C 24 20 02"}};
  for (const Case& c : cases) {
    selectMks(10, 13, 7);
    p().midi.SynthType = c.synth;
    toneA = !c.toneB;
    SetupHeaders(p());
    midi().clear();
    SendToneName(p());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], bytes(c.header + " " + names)) << c.synth << (c.toneB ? " tone B" : "");
    EXPECT_EQ(sent()[0].size(), 28u);
  }
}

TEST_F(SysExTest, PatchParameterMessages) {
  p().midi.MidiChannel = 2;
  EXPECT_EQ(ComposePatchParamMessage(p(), PatchSynth::JX8P, 3, 0x40), bytes("F0 41 36 01 21 30 01 03 40 F7"));
  p().midi.MidiChannel = 1;
  // The format byte 24 follows from the argument; SynthType is not changed in this test.
  EXPECT_EQ(ComposePatchParamMessage(p(), PatchSynth::MKS70, 32, 63), bytes("F0 41 36 00 24 30 01 20 3F F7"));
  // Index 41 is 29 in hex, and 0x80 keeps only its low seven bits, 00.
  EXPECT_EQ(ComposePatchParamMessage(p(), PatchSynth::MKS70, 41, 0x80), bytes("F0 41 36 00 24 30 01 29 00 F7"));
}

TEST_F(SysExTest, NothingIsSentWhileMidiIsOff) {
  p().midi.MidiEnabled = 0;
  SendTone(p());
  SendToneName(p());
  SendToneParam(p(), 35);
  EXPECT_TRUE(midi().events.empty());
  // SendTone does not depend on AutoSend.
  p().midi.MidiEnabled = 1;
  p().midi.AutoSend = 0;
  SendTone(p());
  EXPECT_EQ(sent().size(), 1u);
}

// Real files hold bytes of 0x80 ("H ORGAN", tone 16 of the bank, at index 25). The model and the
// file keep them; the synthesizer receives their low seven bits.
TEST_F(SysExTest, StoredValuesAbove127GoOutAsTheirLowSevenBits) {
  const Bytes bank = readFile(fixture("tones/bank-rom0.syx"));
  ASSERT_EQ(bank.size(), 2496u);
  // The bank holds 32 tones at steps of 78 bytes (32 * 78 = 2496). Tone 16 starts at 15 * 78 =
  // 1170, and its message is the first 67 bytes of that step.
  const Bytes organ(bank.begin() + 15 * 78, bank.begin() + 15 * 78 + 67);
  ParseToneDump(p(), organ);
  ASSERT_EQ(p().tone.ToneName, "H ORGAN");
  ASSERT_EQ(p().tone.ToneData[25], 0x80);
  p().tone.PatchData[4] = 0xFF;

  SendTone(p());
  SendToneParam(p(), 25);
  const std::vector<Bytes> all = sent();
  ASSERT_EQ(all.size(), 2u);
  const Bytes& tone = all[0];
  EXPECT_EQ(tone[7 + 25], 0x00);
  // Leaves out byte 0 (F0) and byte 66 (F7), the two that must have the high bit set.
  for (std::size_t i = 1; i + 1 < 67; ++i) EXPECT_LT(tone[i], 0x80) << "byte " << i;
  // The value of patch number 4 comes after 67 bytes of tone, 7 of header, four pairs and its own
  // number, so at index 83.
  EXPECT_EQ(tone[67 + 7 + 9], 0x7F);
  EXPECT_EQ(all[1], bytes("F0 41 36 00 21 20 01 19 00 F7"));

  EXPECT_EQ(p().tone.ToneData[25], 0x80);
  // The bytes were cut to seven bits only on their way out; the raw form still gives back the
  // file's own 67 bytes.
  const Bytes raw = ComposeToneMessage(p(), DataBytes::Raw);
  ASSERT_EQ(raw.size(), 89u);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 67), organ);
  EXPECT_EQ(raw[67 + 7 + 9], 0xFF);
}

// ---- the dump reader --------------------------------------------------------------------------

// Only a JX-8P's whole tone is taken as the tone; any other exclusive data leaves the tone as
// it is and lets Receive wait on; data that is no exclusive message ends Receive.
TEST_F(SysExTest, OnlyAWholeToneIsTakenWhileReceiving) {
  const Bytes bright = readFile(fixture("tones/bright.syx"));
  ASSERT_EQ(bright.size(), 67u);
  auto edited = [&](auto change) {
    Bytes b = bright;
    change(b);
    return b;
  };
  Bytes yamaha(67, 0x11);  // another maker's 67-byte dump whose bytes 8..17 read as a name
  yamaha[0] = 0xF0;
  yamaha[1] = 0x43;
  const char* name = "YAMAHA DX7";
  std::copy(name, name + 10, yamaha.begin() + 7);
  yamaha.back() = 0xF7;
  struct Case {
    const char* what;
    Bytes bytes;
    bool taken;
    bool endsReceive;
  } cases[] = {
      {"the whole tone", bright, true, true},
      {"the whole tone on channel 16", edited([](Bytes& b) { b[3] = 0x0F; }), true, true},
      {"the first 20 bytes of it", Bytes(bright.begin(), bright.begin() + 20), false, false},
      {"without its F7", Bytes(bright.begin(), bright.end() - 1), false, false},
      {"a byte more", edited([](Bytes& b) { b.insert(b.end() - 1, 0x00); }), false, false},
      {"another maker's dump", yamaha, false, false},
      {"an identity reply", bytes("F0 7E 00 06 02 41 35 00 00 00 01 00 00 00 F7"), false, false},
      {"an individual parameter", bytes("F0 41 36 00 21 20 01 23 05 F7"), false, false},
      {"an MKS-70 tone", edited([](Bytes& b) { b[4] = 0x24; }), false, false},
      {"a patch level", edited([](Bytes& b) { b[5] = 0x30; }), false, false},
      {"a channel byte above 0F", edited([](Bytes& b) { b[3] = 0x10; }), false, false},
      {"a lone F0", bytes("F0"), false, false},
      {"a note played on the synthesizer", bytes("90 3C 40"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p().tone.ToneData.fill(0x0E);
    p().tone.ToneSaved = true;
    p().midi.ReceiveMode = 1;  // Receive waits
    ParseToneDump(p(), c.bytes);
    for (int i = 0; i < 59; ++i) {
      const std::uint8_t expected = c.taken ? bright.at(static_cast<std::size_t>(7 + i)) : 0x0E;
      EXPECT_EQ(p().tone.ToneData[static_cast<std::size_t>(i)], expected) << "index " << i;
    }
    EXPECT_EQ(p().midi.ReceiveMode, c.endsReceive ? 0 : 1);
    p().midi.ReceiveMode = 0;
  }
  midi().clear();
  ParseToneDump(p(), bright);  // without Receive too
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  EXPECT_TRUE(midi().events.empty());  // taking a dump sends nothing back
}

}  // namespace
}  // namespace zephyra::test
