// Tone > Receive: receive mode over the input device, its buffers and the hand-over to the dump
// reader, driven through the loopback device. (The input on its own: tests/unit/midi/midi_in_test.cpp.)
#include <fstream>
#include <iterator>
#include <variant>

#include "dialogs/tone_menus.h"
#include "midi/midi_in.h"
#include "shell/main_window.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

using platform::LoopbackMidi;
using platform::MidiInMsg;
using platform::MsgAnswer;

std::array<std::uint8_t, 59> toneOf(const Bytes& dump) {
  std::array<std::uint8_t, 59> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = dump.at(7 + i);
  return t;
}

class ReceiveTest : public ProgramTest {
 protected:
  ReceiveTest() {
    p().main = std::make_unique<MainWindow>(p());
    p().tone.ToneName = "OLD NAME";
    for (std::size_t i = 0; i < 59; ++i) p().tone.ToneData[i] = static_cast<std::uint8_t>(i);
    oldTone = p().tone.ToneData;
    p().midi.AutoSend = 1;
  }

  void startReceive() {
    MIDI_ReceiveToggle(p());
    ASSERT_EQ(p().midi.ReceiveMode, 1);
    host.runPosted();  // the open notification
  }

  bool menusEnabled() {
    for (ui::MenuItem* m : p().main->menus)
      if (!m->enabled) return false;
    return true;
  }

  bool buffersReleased() {
    for (const auto& b : p().midi.InBuffers)
      if (!b.data.empty()) return false;
    return true;
  }

  std::array<std::uint8_t, 59> oldTone{};
};

TEST_F(ReceiveTest, ReceiveModeWaitsWithMenusOffAndAutoSendOffAndRestoresOnStop) {
  startReceive();
  EXPECT_EQ(p().tone.ToneName, "Waiting...");
  EXPECT_EQ(p().midi.ReceiveSavedName, "OLD NAME");
  EXPECT_EQ(p().midi.AutoSend, 0);
  EXPECT_FALSE(menusEnabled());
  EXPECT_TRUE(midi().inputOpen());
  EXPECT_TRUE(midi().inputStarted());
  EXPECT_EQ(midi().queuedInputBuffers(), 4u);
  for (const auto& b : p().midi.InBuffers) EXPECT_EQ(b.data.size(), MidiInBufferSize);

  MIDI_ReceiveToggle(p());
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_TRUE(menusEnabled());
  EXPECT_FALSE(midi().inputOpen());
  EXPECT_TRUE(buffersReleased());
  EXPECT_TRUE(host.boxes.empty());
}

// What each short message does to a waiting program: bytes by status, and whether it ends
// receive mode. No short message changes the tone.
TEST_F(ReceiveTest, ShortMessagesDuringReceive) {
  struct Case {
    std::uint32_t packed;
    bool endsReceive;
  } cases[] = {
      {0xF8, false},       // timing clock
      {0xFE, false},       // active sensing
      {0x7766F8, false},   // clock with stray data bytes from a driver
      {0x0005C3, false},   // program change
      {0x0040D0, false},   // channel pressure
      {0x00F4, false},     // undefined system common
      {0x643C90, true},    // a note played on the synthesizer
      {0x007BB0, true},    // control change
      {0x0102F2, true},    // song position
      {0xFA, true},        // start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    startReceive();
    midi().deliverShort(c.packed);
    host.runPosted();
    EXPECT_EQ(p().midi.ReceiveMode, c.endsReceive ? 0 : 1);
    EXPECT_EQ(midi().inputOpen(), !c.endsReceive);
    EXPECT_EQ(p().tone.ToneData, oldTone);
    EXPECT_TRUE(p().midi.ShortInText.empty());
    if (p().midi.ReceiveMode == 1) MIDI_ReceiveToggle(p());
    EXPECT_EQ(p().midi.AutoSend, 1);
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ReceiveTest, ReceivedToneBecomesCurrentAndEndsReceive) {
  const Bytes dump = readFile(fixture("tones/bright.syx"));
  ASSERT_EQ(dump.size(), 67u);
  startReceive();
  midi().deliverShort(0xF8);
  midi().deliverSysEx(dump);
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, toneOf(dump));
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_FALSE(midi().inputOpen());
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_TRUE(menusEnabled());
  EXPECT_TRUE(midi().wire().empty());  // nothing was sent back
}

// Each input message hands over, even one that buffers nothing: data already waiting in a
// receive buffer goes to the reader after a clock byte.
TEST_F(ReceiveTest, ClockStillCausesAHandOver) {
  const Bytes dump = readFile(fixture("tones/bright.syx"));
  startReceive();
  p().midi.LongInText.assign(dump.begin(), dump.end());
  midi().deliverShort(0xF8);
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, toneOf(dump));
  EXPECT_EQ(p().midi.ReceiveMode, 0);
}

// A note and a dump in one hand-over: the note ends receive mode, the dump is still taken, and
// receive mode stays off (the input is not opened again).
TEST_F(ReceiveTest, BothBuffersAtOneHandOver) {
  const Bytes dump = readFile(fixture("tones/bright.syx"));
  startReceive();
  midi().deliverShort(0x643C90);
  midi().deliverSysEx(dump);
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, toneOf(dump));
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_FALSE(midi().inputOpen());
  EXPECT_EQ(midi().count(LoopbackMidi::Op::InOpen), 1u);
  EXPECT_EQ(p().midi.AutoSend, 1);
}

TEST_F(ReceiveTest, NoteFirstThenDumpLeavesTheTone) {
  startReceive();
  midi().deliverShort(0x643C90);
  host.runPosted();
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  midi().deliverSysEx(readFile(fixture("tones/bright.syx")));  // the input is closed by now
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, oldTone);
}

// The user stops receiving while a dump has come in but its hand-over is still on its way: the
// stop wins, the tone stays as it was, and the next receive starts with empty buffers.
TEST_F(ReceiveTest, StopBetweenArrivalAndHandOverKeepsTheTone) {
  const Bytes dump = readFile(fixture("tones/bright.syx"));
  startReceive();
  midi().deliverShort(0x643C90);
  midi().deliverSysEx(dump);
  host.post([&] {  // the stop button's click, queued behind the input
    p().tone.ToneName = p().midi.ReceiveSavedName;
    MIDI_ReceiveToggle(p());
  });
  host.runPosted();
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().tone.ToneData, oldTone);
  EXPECT_EQ(p().tone.ToneName, "OLD NAME");
  EXPECT_TRUE(p().midi.ShortInText.empty());
  EXPECT_TRUE(p().midi.LongInText.empty());
  startReceive();
  midi().deliverShort(0xFE);
  host.runPosted();
  EXPECT_EQ(p().midi.ReceiveMode, 1);
  MIDI_ReceiveToggle(p());
  host.runPosted();
}

// Received bytes as the input's buffers bring them: each piece fills one buffer, which comes
// back with what it holds, and all of them are handed over together. Real-time bytes are never
// data; a new F0 drops an unfinished message; a status byte ends the dump, which is then no whole
// tone and is not taken (the wait goes on); stray bytes before it are no part of it.
TEST_F(ReceiveTest, DumpAssemblyAcrossBufferBoundaries) {
  const Bytes tone = readFile(fixture("tones/bright.syx"));
  ASSERT_EQ(tone.size(), 67u);
  auto part = [&](std::size_t from, std::size_t to, Bytes before = {}, Bytes after = {}) {
    before.insert(before.end(), tone.begin() + static_cast<std::ptrdiff_t>(from),
                  tone.begin() + static_cast<std::ptrdiff_t>(to));
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  using Piece = std::variant<Bytes, std::uint32_t>;  // a buffer's bytes, or a short message
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    bool taken;         // the tone became the dump's (else the old tone stays)
    bool endsReceive;   // else the wait goes on
  } cases[] = {
      {"clock and active sensing inside and between the pieces",
       {part(0, 3, {}, {0xF8}), part(3, 20, {0xFE}, {0xF8}), part(20, 40, {0xF8, 0xF8}, {0xFC, 0xFA, 0xFF}),
        part(40, 67, {0xFE})},
       true, true},
      {"an unfinished dump before a whole one", {Bytes{0xF0, 0x41, 0x35, 0x00}, tone}, true, true},
      {"an unfinished dump in the same piece", {part(0, 67, {0xF0, 0x41, 0x35, 0x00})}, true, true},
      {"a note inside the dump ends it", {part(0, 30, {}, {0x90, 0x3C, 0x64}), part(30, 67)}, false, false},
      {"a program change inside the dump ends it", {part(0, 50, {}, {0xC5}), part(50, 67)}, false, false},
      {"a note handed over between the pieces ends it", {part(0, 40), 0x643C90u, part(40, 67)}, false, true},
      {"a clock handed over between the pieces does not", {part(0, 40), 0xF8u, part(40, 67)}, true, true},
      {"stray bytes before the dump", {Bytes{0x12, 0x34, 0xF7, 0x56}, part(0, 67, {0x3C, 0x64})}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p().tone.ToneData = oldTone;
    startReceive();
    for (const Piece& piece : c.pieces) {
      if (const Bytes* bytes = std::get_if<Bytes>(&piece))
        midi().deliverSysEx(*bytes);
      else
        midi().deliverShort(std::get<std::uint32_t>(piece));
    }
    host.runPosted();
    EXPECT_EQ(p().midi.ReceiveMode, c.endsReceive ? 0 : 1);
    EXPECT_EQ(p().tone.ToneData, c.taken ? toneOf(tone) : oldTone);
    if (p().midi.ReceiveMode) MIDI_ReceiveToggle(p());
  }
}

// Bytes that found no free buffer are lost; the device says so (LongError), and what arrived of
// that message is dropped. Otherwise the head of one tone and the tail of the next would make a
// tone of 67 bytes that neither synthesizer sent.
TEST_F(ReceiveTest, AMessageThatLostBytesIsNeverTaken) {
  const Bytes a = readFile(fixture("tones/bright.syx"));
  const Bytes b = readFile(fixture("tones/good-bass.syx"));
  ASSERT_EQ(a.size(), 67u);
  ASSERT_GE(b.size(), 67u);
  auto piece = [](const Bytes& m, std::size_t from, std::size_t to) {
    return Bytes(m.begin() + static_cast<std::ptrdiff_t>(from), m.begin() + static_cast<std::ptrdiff_t>(to));
  };
  startReceive();
  // Four pieces take the four buffers (their return is still on its way); the fifth finds none.
  midi().deliverSysEx(piece(a, 0, 30));
  midi().deliverSysEx(piece(a, 30, 40));
  midi().deliverSysEx(piece(a, 40, 50));
  midi().deliverSysEx(piece(a, 50, 60));
  Bytes lost = piece(a, 60, 67);
  const Bytes headOfB = piece(b, 0, 60);
  lost.insert(lost.end(), headOfB.begin(), headOfB.end());
  midi().deliverSysEx(lost);
  host.runPosted();
  midi().deliverSysEx(piece(b, 60, 67));
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, oldTone);
  EXPECT_EQ(p().midi.ReceiveMode, 1);  // still waiting: the next whole tone is taken
  midi().deliverSysEx(a);
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, toneOf(a));
  EXPECT_EQ(p().midi.ReceiveMode, 0);
}

// A burst longer than the text the input keeps (a bank dump sent over and over, more than the
// 32000 bytes): the first tone is taken, as a hand-over right after the first message would.
TEST_F(ReceiveTest, ALongBurstStillGivesItsFirstTone) {
  const Bytes bank = readFile(fixture("tones/bank-rom0.syx"));
  ASSERT_EQ(bank.size(), 2496u);
  Bytes burst;
  while (burst.size() <= MidiInTextLimit) burst.insert(burst.end(), bank.begin(), bank.end());
  ASSERT_LE(burst.size(), 4 * MidiInBufferSize);  // the four buffers take it all
  startReceive();
  midi().deliverSysEx(burst);
  host.runPosted();
  EXPECT_EQ(p().tone.ToneData, toneOf(bank));
  EXPECT_EQ(p().tone.ToneName, "CATHEDRAL");
  EXPECT_EQ(p().midi.ReceiveMode, 0);
}

// The buffers a reset gives back while the input closes belong to no open input: they add
// nothing and are not queued again, even when the input opens anew before they arrive.
TEST_F(ReceiveTest, BuffersReturnedByTheCloseAddNothing) {
  startReceive();
  MIDI_ReceiveToggle(p());
  MIDI_ReceiveToggle(p());  // open again before the reset's notifications ran
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  host.runPosted();
  EXPECT_TRUE(p().midi.LongInText.empty());
  EXPECT_EQ(p().midi.ReceiveMode, 1);
  EXPECT_EQ(midi().queuedInputBuffers(), 4u);
  EXPECT_TRUE(host.boxes.empty());
  MIDI_ReceiveToggle(p());
  host.runPosted();
  EXPECT_TRUE(p().midi.LongInText.empty());
  EXPECT_EQ(p().tone.ToneData, oldTone);
}

TEST_F(ReceiveTest, FailedOpenLeavesReceiveModeOff) {
  struct Case {
    const char* what;
    int device;
    int code;
    std::string text;
  } cases[] = {
      {"no such device (-1)", -1, 0, "vbMidiInOpen: The device ID is out of range."},
      {"device busy", 0, platform::mmsys::Allocated,
       "vbMidiInOpen: The specified device is already in use. Wait until it is free, and then try again."},
      {"a code without text", 0, 4711, "vbMidiInOpen: Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    p().midi.MidiInDevice = c.device;
    if (c.code) midi().scriptResult(LoopbackMidi::Op::InOpen, {c.code});
    host.expectBox(MsgAnswer::OK, c.text);
    MIDI_ReceiveToggle(p());
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(p().midi.ReceiveMode, 0);
    EXPECT_EQ(p().midi.hMidiIn, -1);
    EXPECT_EQ(p().tone.ToneName, "OLD NAME");
    EXPECT_EQ(p().midi.AutoSend, 1);
    EXPECT_TRUE(menusEnabled());
    EXPECT_FALSE(midi().inputOpen());
  }
}

// A device that opens but cannot take its buffers is closed again with the buffers released;
// the next attempt starts clean.
TEST_F(ReceiveTest, FailedPrepareOrAddClosesTheDevice) {
  const std::string noMem = "The system is out of memory or resources. Please close some applications.";
  struct Case {
    LoopbackMidi::Op op;
    std::vector<int> codes;
    std::vector<std::string> boxes;
  } cases[] = {
      {LoopbackMidi::Op::InPrepare, {0, 7}, {"vbMidiInPrepareHeader: " + noMem, "vbMidiInOpen: " + noMem}},
      {LoopbackMidi::Op::InAddBuffer, {0, 0, 7}, {"vbMidiInAddBuffer: " + noMem, "vbMidiInOpen: " + noMem}},
  };
  for (const Case& c : cases) {
    host.boxes.clear();
    midi().scriptResult(c.op, c.codes);
    for (const auto& t : c.boxes) host.expectBox(MsgAnswer::OK, t);
    MIDI_ReceiveToggle(p());
    ASSERT_EQ(host.boxes.size(), c.boxes.size());
    EXPECT_EQ(p().midi.ReceiveMode, 0);
    EXPECT_EQ(p().midi.hMidiIn, -1);
    EXPECT_FALSE(midi().inputOpen());
    EXPECT_EQ(midi().queuedInputBuffers(), 0u);
    EXPECT_TRUE(buffersReleased());
    host.runPosted();
    startReceive();
    EXPECT_EQ(midi().queuedInputBuffers(), 4u);
    MIDI_ReceiveToggle(p());
    host.runPosted();
  }
}

TEST_F(ReceiveTest, CloseErrorIsReportedAndReceiveModeEnds) {
  startReceive();
  midi().scriptResult(LoopbackMidi::Op::InClose, {platform::mmsys::InvalHandle});
  host.expectBox(MsgAnswer::OK, "vbMidiInClose: The specified device handle is invalid.");
  MIDI_ReceiveToggle(p());
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_EQ(p().midi.hMidiIn, -1);
  EXPECT_TRUE(buffersReleased());
}

}  // namespace
}  // namespace zephyra::test
