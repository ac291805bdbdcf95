// The MIDI input on its own: its buffers, the texts they fill and the hand-over to the reader
// (the tone layer's dump reader, as in the program), driven through the loopback device. Receive
// mode, the command over it: tests/unit/shell/receive_test.cpp.
#include <fstream>
#include <iterator>
#include <string>

#include "midi/midi_in.h"
#include "test_basics.h"

namespace zephyra::test {
namespace {

using platform::MidiInMsg;

class MidiInTest : public ToneLayerTest {
 protected:
  MidiInTest() {
    for (std::size_t i = 0; i < 59; ++i) p().tone.ToneData[i] = static_cast<std::uint8_t>(i);
    oldTone = p().tone.ToneData;
  }
  std::array<std::uint8_t, 59> oldTone{};
};

TEST_F(MidiInTest, ShortMessageLengthByStatus) {
  struct Case {
    std::uint32_t packed;
    Bytes bytes;
  } cases[] = {
      {0x643C90, {0x90, 0x3C, 0x64}}, {0x224180, {0x80, 0x41, 0x22}}, {0x0102A5, {0xA5, 0x02, 0x01}},
      {0x7F07BF, {0xBF, 0x07, 0x7F}}, {0x4000E0, {0xE0, 0x00, 0x40}}, {0x0102F2, {0xF2, 0x02, 0x01}},
      {0x0033F1, {0xF1, 0x33}},       {0x0005F3, {0xF3, 0x05}},       {0x0000F8, {0xF8}},
      {0x0000FA, {0xFA}},             {0x0000FB, {0xFB}},             {0x0000FC, {0xFC}},
      {0x0000FE, {0xFE}},             {0x0000FF, {0xFF}},             {0x0005C0, {}},
      {0x0005CF, {}},                 {0x0040D0, {}},                 {0x0040DF, {}},
      {0x0000F0, {}},                 {0x0000F4, {}},                 {0x0000F5, {}},
      {0x0000F6, {}},                 {0x0000F7, {}},                 {0x0000F9, {}},
      {0x0000FD, {}},                 {0x00003C, {}},  // a data byte is no status
  };
  for (const Case& c : cases) EXPECT_EQ(MIDI_In_ShortBytes(c.packed), c.bytes) << std::hex << c.packed;
}

// A dump longer than one buffer arrives over several, appended in arrival order; each buffer
// goes back to the device at once.
TEST_F(MidiInTest, LongDumpOverSeveralBuffersInOrder) {
  Bytes dump(20000);
  for (std::size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<std::uint8_t>((i * 7 + i / 10000) & 0x7F);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  MIDI_In_Open(p());
  host.runPosted();
  midi().deliverSysEx(dump);
  std::string seen;
  std::size_t queued = 0;
  host.post([&] {  // runs after both buffers came back, before the first hand-over
    seen = p().midi.LongInText;
    queued = midi().queuedInputBuffers();
  });
  host.runPosted();
  EXPECT_EQ(seen, std::string(dump.begin(), dump.end()));
  EXPECT_EQ(queued, 4u);
  EXPECT_EQ(p().tone.ToneData, oldTone);  // read whole, and no tone
  EXPECT_TRUE(p().midi.LongInText.empty());
  EXPECT_TRUE(host.boxes.empty());
  MIDI_In_Close(p());
}

TEST_F(MidiInTest, EmptyBufferAddsF0) {
  MIDI_In_Open(p());
  host.runPosted();
  midi().deliverSysEx(Bytes(MidiInBufferSize, 0x11));
  p().midi.InBuffers[0].bytesRecorded = 0;  // the driver gave the buffer back without data
  std::string seen;
  host.post([&] { seen = p().midi.LongInText; });
  host.runPosted();
  EXPECT_EQ(seen, "\xF0");
  EXPECT_EQ(midi().queuedInputBuffers(), 4u);
  MIDI_In_Close(p());
}

TEST_F(MidiInTest, CappedAppend) {
  struct Case {
    std::size_t old, add, expected;
    bool keepsOld;
  } cases[] = {
      {0, 10, 10, true},
      {31990, 10, 32000, true},  // exactly at the limit
      {31991, 10, 10, false},    // one past: the old content goes in one piece
      {32000, 1, 1, false},
      {5, 0, 5, true},
  };
  for (const Case& c : cases) {
    std::string text(c.old, 'a');
    MIDI_In_AppendCapped(text, std::string(c.add, 'b'));
    EXPECT_EQ(text.size(), c.expected) << c.old << "+" << c.add;
    EXPECT_EQ(text.find('a') != std::string::npos, c.keepsOld && c.old > 0);
  }
}

TEST_F(MidiInTest, CapAppliesToReceivedShortMessages) {
  MIDI_In_Open(p());
  host.runPosted();
  p().midi.ShortInText.assign(31998, 'x');
  MIDI_In_Message(p(), p().midi.hMidiIn, MidiInMsg::Data, 0x643C90, nullptr);
  EXPECT_EQ(p().midi.ShortInText, "\x90\x3C\x64");
  MIDI_In_Close(p());
  host.runPosted();
}

}  // namespace
}  // namespace zephyra::test
