// The loopback MIDI device: bytes on the wire, scripted results, input over buffers.
#include <gtest/gtest.h>

#include "hosts/headless/headless_host.h"
#include "devices/loopback/loopback_midi.h"

namespace zephyra::platform {
namespace {

using Op = LoopbackMidi::Op;

// Builds a short message with the status in the low byte and the data bytes above it: pack(0x90,
// 0x3C, 0x64) gives 0x00643C90.
std::uint32_t pack(std::uint8_t s, std::uint8_t d1 = 0, std::uint8_t d2 = 0) {
  return s | (static_cast<std::uint32_t>(d1) << 8) | (static_cast<std::uint32_t>(d2) << 16);
}

int sendLong(LoopbackMidi& m, MidiHandle h, const Bytes& bytes) { return m.outLongMsg(h, bytes, 0); }

TEST(LoopbackMidi, RecordsTheBytesOnTheWireInOrder) {
  LoopbackMidi m;
  MidiHandle h = -1;
  ASSERT_EQ(m.outOpen(0, h), 0);
  EXPECT_EQ(h, 1);
  EXPECT_TRUE(m.outputOpen());

  const Bytes sysex{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x40, 0xF7};
  EXPECT_EQ(m.outShortMsg(h, pack(0x90, 0x3C, 0x64)), 0);  // note on: 3 bytes
  // The status byte decides how many bytes go out. The surplus 0x77 here, like the surplus bytes
  // after 0xF8 and 0xF3 below, must not show up in want.
  EXPECT_EQ(m.outShortMsg(h, pack(0xC0, 0x05, 0x77)), 0);  // program change: 2 bytes
  EXPECT_EQ(m.outShortMsg(h, pack(0xF8, 0x11, 0x22)), 0);  // clock: 1 byte
  EXPECT_EQ(sendLong(m, h, sysex), 0);
  EXPECT_EQ(m.outShortMsg(h, pack(0xE0, 0x00, 0x40)), 0);  // pitch bend: 3 bytes
  EXPECT_EQ(m.outShortMsg(h, pack(0xF3, 0x02, 0x09)), 0);  // song select: 2 bytes
  EXPECT_EQ(m.outShortMsg(h + 7, pack(0x80, 0x3C)), mmsys::InvalHandle);  // not on the wire

  const std::vector<Bytes> want{{0x90, 0x3C, 0x64}, {0xC0, 0x05}, {0xF8}, sysex, {0xE0, 0x00, 0x40}, {0xF3, 0x02}};
  EXPECT_EQ(m.messages(), want);
  Bytes wire;
  for (auto& w : want) wire.insert(wire.end(), w.begin(), w.end());
  EXPECT_EQ(m.wire(), wire);
  // Five short messages went out and one was refused. The refused call is counted and logged as an
  // event too, though it adds nothing to the wire.
  EXPECT_EQ(m.count(Op::OutShort), 6u);
  EXPECT_EQ(m.events.back().result, mmsys::InvalHandle);

  EXPECT_EQ(m.outClose(h), 0);
  EXPECT_FALSE(m.outputOpen());
  EXPECT_EQ(m.outShortMsg(h, pack(0x90, 0x3C, 0x64)), mmsys::InvalHandle) << "a closed handle";
  MidiHandle h2 = -1;
  // The new handle differs from the closed one, so a stale copy of handle 1 cannot reach the newly
  // opened output.
  ASSERT_EQ(m.outOpen(MidiMapper, h2), 0);
  EXPECT_EQ(h2, 2) << "handles count up";
}

TEST(LoopbackMidi, ScriptedResultsAreConsumedInOrder) {
  LoopbackMidi m;
  MidiHandle h = -1;
  ASSERT_EQ(m.outOpen(0, h), 0);
  m.scriptResult(Op::OutClose, {65, 65, 65, 0});
  std::vector<int> results;
  // The bound of 10 ends the loop even if close never succeeds. Normally the fourth result, 0,
  // closes the output and stops it.
  for (int i = 0; i < 10 && m.outputOpen(); ++i) {
    results.push_back(m.outClose(h));
    if (results.back() != 0) {
      EXPECT_TRUE(m.outputOpen()) << "a failed close leaves the output open";
    }
  }
  EXPECT_EQ(results, (std::vector<int>{65, 65, 65, 0}));
  EXPECT_EQ(m.count(Op::OutClose), 4u);

  // A scripted failure of a send keeps its bytes off the wire; afterwards sends work again.
  ASSERT_EQ(m.outOpen(0, h), 0);
  m.scriptResult(Op::OutLong, {67});
  EXPECT_EQ(sendLong(m, h, {0xF0, 0x01, 0xF7}), 67);
  EXPECT_EQ(sendLong(m, h, {0xF0, 0x02, 0xF7}), 0);
  // The script held one result, so only the second send reached the wire.
  EXPECT_EQ(m.wire(), (Bytes{0xF0, 0x02, 0xF7}));

  // A scripted failure of open leaves it closed.
  LoopbackMidi m2;
  m2.scriptResult(Op::OutOpen, {mmsys::Allocated});
  MidiHandle h2 = -1;
  EXPECT_EQ(m2.outOpen(0, h2), mmsys::Allocated);
  EXPECT_FALSE(m2.outputOpen());
  // A failed open leaves the caller's handle variable untouched.
  EXPECT_EQ(h2, -1);
}

TEST(LoopbackMidi, RefusesBadDevicesHandlesAndHeaders) {
  LoopbackMidi m;
  // Two names make 0 and 1 the valid device numbers, so 2 is the first one past the end.
  m.outNames = {"A", "B"};
  MidiHandle h = -1;
  EXPECT_EQ(m.outOpen(2, h), mmsys::BadDeviceId);
  EXPECT_EQ(m.outOpen(-2, h), mmsys::BadDeviceId);
  std::string name;
  EXPECT_EQ(m.outGetName(1, name), 0);
  EXPECT_EQ(name, "B");
  EXPECT_EQ(m.outGetName(2, name), mmsys::BadDeviceId);
  ASSERT_EQ(m.outOpen(1, h), 0);
  MidiHandle again = -1;
  EXPECT_EQ(m.outOpen(0, again), mmsys::Allocated) << "one output at a time";

  EXPECT_EQ(m.outLongMsg(h, {}, 0), mmsys::InvalParam) << "no bytes";
  EXPECT_TRUE(m.wire().empty());

  LoopbackMidi none;
  none.outNames.clear();
  EXPECT_EQ(none.outOpen(MidiMapper, h), mmsys::BadDeviceId) << "the mapper needs a device";
}

// One notification as the callback saw it. The pointer shows which buffer came back and is null
// for messages without one. The bytes are copied at that moment, so later changes to the buffer do
// not alter the record.
struct Received {
  MidiInMsg msg;
  std::uint32_t param;
  MidiInBuffer* buffer;
  Bytes bytes;  // the buffer's bytes when the notification ran
};

// The loopback device belongs to the host, so its notifications wait there until runPosted() and
// only then reach got. A test has to call runPosted() before it looks at got.
class LoopbackInput : public ::testing::Test {
 protected:
  HeadlessHost host;
  LoopbackMidi& m = host.loopback();
  MidiHandle h = -1;
  std::vector<Received> got;
  // The device hands back pointers to these elements and the tests compare addresses, so the
  // vector must not be resized while buffers are lent out.
  std::vector<MidiInBuffer> buffers;

  // Opens input, lends count buffers of size bytes each and starts the device. Each buffer must be
  // prepared before it is added, or the device answers Unprepared. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void open(std::size_t count, std::size_t size) {
    ASSERT_EQ(m.inOpen(0, h, [this](MidiInMsg msg, std::uint32_t param, MidiInBuffer* b) {
      Bytes bytes;
      // Only the recorded part is kept: a buffer of 4 holding 2 bytes yields 2. Open and similar
      // messages come without a buffer, hence the null check.
      if (b) bytes.assign(b->data.begin(), b->data.begin() + b->bytesRecorded);
      got.push_back({msg, param, b, bytes});
    }), 0);
    // The vector gets its full size before the loop lends out the first element, so the addresses
    // stay put.
    buffers.assign(count, MidiInBuffer{});
    for (auto& b : buffers) {
      b.data.assign(size, 0);
      ASSERT_EQ(m.inPrepareHeader(h, b), 0);
      ASSERT_EQ(m.inAddBuffer(h, b), 0);
    }
    ASSERT_EQ(m.inStart(h), 0);
  }
};

TEST_F(LoopbackInput, SysExIsSplitOverTheBuffersInOrderAndPosted) {
  // Three buffers of 4 take the 10 bytes as 4 + 4 + 2, and the last comes back partly filled.
  open(3, 4);
  Bytes dump;
  for (int i = 0; i < 10; ++i) dump.push_back(static_cast<std::uint8_t>(0xF0 + i));
  m.deliverSysEx(dump);
  ASSERT_EQ(got.size(), 0u) << "notifications arrive through the host, on its thread";
  host.runPosted();

  // The Open notification was still waiting as well, so it comes first and buffer i is found at
  // got[i + 1].
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].msg, MidiInMsg::Open);
  const Bytes parts[] = {{0xF0, 0xF1, 0xF2, 0xF3}, {0xF4, 0xF5, 0xF6, 0xF7}, {0xF8, 0xF9}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i + 1].msg, MidiInMsg::LongData);
    EXPECT_EQ(got[i + 1].buffer, &buffers[i]) << "buffers come back in the order they were added";
    EXPECT_EQ(got[i + 1].bytes, parts[i]);
    EXPECT_FALSE(buffers[i].queued);
  }
  EXPECT_EQ(m.queuedInputBuffers(), 0u);

  // With no buffer left, input is lost as with a driver that ran out of buffers, and the loss is
  // told (LongError without a buffer).
  m.deliverSysEx({0xF0, 0x00, 0xF7});
  host.runPosted();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4].msg, MidiInMsg::LongError);
  EXPECT_EQ(got[4].buffer, nullptr);
}

TEST_F(LoopbackInput, AMessageLongerThanTheBuffersKeepsWhatFits) {
  // Two buffers of 3 hold 6 of the 9 bytes. Bytes 7, 8 and 9 are lost, and a LongError after the
  // two filled buffers reports it.
  open(2, 3);
  m.deliverSysEx({1, 2, 3, 4, 5, 6, 7, 8, 9});
  host.runPosted();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(got[2].bytes, (Bytes{4, 5, 6}));
  EXPECT_EQ(got[3].msg, MidiInMsg::LongError);
}

TEST_F(LoopbackInput, ResetReturnsEveryBufferAndCloseWaitsForIt) {
  open(3, 8);
  m.deliverShort(pack(0x90, 0x40, 0x7F));
  EXPECT_EQ(m.inClose(h), mmsys::StillPlaying) << "buffers are still lent to the device";
  EXPECT_TRUE(m.inputOpen());
  EXPECT_EQ(m.inUnprepareHeader(h, buffers[0]), mmsys::StillPlaying);

  // Reset is what gets the lent buffers back. After it, unprepare and close succeed where both
  // were refused above.
  EXPECT_EQ(m.inReset(h), 0);
  EXPECT_FALSE(m.inputStarted());
  EXPECT_EQ(m.queuedInputBuffers(), 0u);
  m.deliverShort(pack(0x80, 0x40, 0x00));  // stopped: not delivered
  host.runPosted();

  // Open, the one short message, then three returned buffers. Those are LongData with
  // bytesRecorded 0, so a listener must expect empty buffers and not take them for a dump.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].msg, MidiInMsg::Data);
  EXPECT_EQ(got[1].param, pack(0x90, 0x40, 0x7F));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i + 2].msg, MidiInMsg::LongData);
    EXPECT_EQ(got[i + 2].buffer, &buffers[i]);
    EXPECT_EQ(buffers[i].bytesRecorded, 0u);
  }
  for (auto& b : buffers) EXPECT_EQ(m.inUnprepareHeader(h, b), 0);
  EXPECT_EQ(m.inClose(h), 0);
  EXPECT_FALSE(m.inputOpen());
  // Close is posted like the other notifications, so it needs another run before it appears.
  host.runPosted();
  EXPECT_EQ(got.back().msg, MidiInMsg::Close);
}

TEST_F(LoopbackInput, BuffersMustBePreparedAndTheHandleRight) {
  // Opened by hand, because open() would already have prepared and queued its buffers.
  ASSERT_EQ(m.inOpen(0, h, [](MidiInMsg, std::uint32_t, MidiInBuffer*) {}), 0);
  MidiInBuffer b;
  b.data.assign(16, 0);
  EXPECT_EQ(m.inAddBuffer(h, b), mmsys::Unprepared);
  EXPECT_EQ(m.inPrepareHeader(h + 1, b), mmsys::InvalHandle);
  ASSERT_EQ(m.inPrepareHeader(h, b), 0);
  EXPECT_EQ(m.inAddBuffer(h, b), 0);
  EXPECT_EQ(m.inAddBuffer(h, b), mmsys::StillPlaying) << "a buffer is queued once";
  EXPECT_EQ(m.queuedInputBuffers(), 1u);
  MidiHandle other = -1;
  EXPECT_EQ(m.inOpen(0, other, nullptr), mmsys::Allocated);
  // A bad device number is reported as such even while the input is in use.
  EXPECT_EQ(m.inOpen(1, other, nullptr), mmsys::BadDeviceId);
  // The scripted result replaces the reset itself, so the queued buffer stays with the device.
  m.scriptResult(Op::InReset, {mmsys::NotReady});
  EXPECT_EQ(m.inReset(h), mmsys::NotReady);
  EXPECT_EQ(m.queuedInputBuffers(), 1u) << "a failed reset keeps the buffers";
  // Refused calls count too: one unprepared, one accepted, one already queued.
  EXPECT_EQ(m.count(Op::InAddBuffer), 3u);
}

TEST(MidiErrorText, ClassicTexts) {
  std::string t;
  const std::pair<int, const char*> known[] = {
      {2, "The device ID is out of range."},
      {4, "The specified device is already in use. Wait until it is free, and then try again."},
      {5, "The specified device handle is invalid."},
      {6, "There is no driver installed on your system."},
      {7, "The system is out of memory or resources. Please close some applications."},
      {65, "The buffer cannot be closed because it is still playing."},
      {67, "The hardware is busy."},
  };
  for (auto [code, text] : known) {
    ASSERT_TRUE(classicMidiErrorText(code, t)) << code;
    EXPECT_EQ(t, text);
  }
  // With the table above, these cover every code from 0 to 11 and from 64 to 69. Here only the
  // presence of a text is checked, not its wording.
  for (int code : {0, 1, 3, 8, 9, 10, 11, 64, 66, 68, 69}) {
    // Without clearing, a text left from the previous code would satisfy the check for a non-empty
    // one.
    t.clear();
    EXPECT_TRUE(classicMidiErrorText(code, t)) << code;
    EXPECT_FALSE(t.empty()) << code;
  }
  t = "kept";
  // The codes -1, 12, 63 and 70 lie just outside the two known ranges. For an unknown code the
  // function returns false and leaves the string alone.
  for (int code : {-1, 12, 63, 70, 1000}) EXPECT_FALSE(classicMidiErrorText(code, t)) << code;
  EXPECT_EQ(t, "kept");
  LoopbackMidi m;
  EXPECT_TRUE(m.outErrorText(68, t));
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(t.rfind("There is no MIDI device", 0), 0u);
}

}  // namespace
}  // namespace zephyra::platform
