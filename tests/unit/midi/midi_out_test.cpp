// The MIDI output over the loopback device: what reaches the wire, the device calls, the error
// boxes and the close.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "midi/midi_out.h"
#include "test_basics.h"
#include "tone/sysex.h"

namespace zephyra::test {
namespace {

using Op = platform::LoopbackMidi::Op;
namespace mm = platform::mmsys;

// Starts with MIDI on and device 0 chosen but not opened, so a test either calls open() or lets
// the first send open the output.
class MidiOutTest : public ToneLayerTest {
 protected:
  MidiOutTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    p().midiOut.MidiOutDevice = 0;
  }
  std::vector<Op> ops() {
    std::vector<Op> v;
    for (const auto& e : midi().events) v.push_back(e.op);
    return v;
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> v;
    for (const auto& b : host.boxes) v.push_back(b.text);
    return v;
  }
  void open() {
    ASSERT_EQ(MIDI_Out_Open(p().midiOut), 0);
    // MIDI_Out_Open also returns 0 when MIDI is off and nothing was opened, so the handle is
    // checked as well.
    ASSERT_NE(p().midiOut.hMidiOut, -1);
    // Drops the open from the log: the sequences the tests compare begin with what they do
    // themselves.
    midi().clear();
  }
};

TEST(MidiPack, StatusAndDataBytesInTheirPlaces) {
  // The status goes into the low byte, the first data byte above it, the second above that: 0x90,
  // 60 = 0x3C and 100 = 0x64 give 0x643C90.
  EXPECT_EQ(MIDI_PackShort(0x90, 60, 100), 0x00643C90u);
  EXPECT_EQ(MIDI_PackShort(0xBF, 123, 0), 0x00007BBFu);
  // A data value above 127 cannot turn into a status byte.
  EXPECT_EQ(MIDI_PackShort(0x90, 0xBC, 0x80), 0x00003C90u);
}

TEST_F(MidiOutTest, NotesAndAllNotesOffOnTheConfiguredChannel) {
  struct Case {
    int channel;
    std::uint8_t noteOn, control;
  };
  // Channels count from 1 while the status byte holds channel - 1, so 16 gives 0x9F and 0xBF.
  for (Case c : {Case{1, 0x90, 0xB0}, Case{16, 0x9F, 0xBF}}) {
    p().midi.MidiChannel = c.channel;
    midi().clear();
    // This send comes first because it opens the output; Seq_SendNote does not open it.
    // Seq_SendNote in turn follows Seq_SendAllNotesOff, which leaves the channel's note-on status
    // in Seq_Status.
    MIDI_SendNote(p().midiOut, 60, 100);
    MIDI_AllNotesOff(p().midiOut);
    Seq_SendAllNotesOff(p().midiOut);
    Seq_SendNote(p().midiOut, 48, 0);
    const std::vector<Bytes> expected{
        {c.noteOn, 60, 100}, {c.control, 123, 0}, {c.control, 123, 0}, {c.noteOn, 48, 0}};
    EXPECT_EQ(midi().messages(), expected) << "channel " << c.channel;
  }
  // The log was emptied at the start of the second round, so a count of 0 means that the change of
  // channel did not open the device again.
  EXPECT_EQ(midi().count(Op::OutOpen), 0u);  // opened once, in the first round
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiOutTest, FirstSendOpensTheConfiguredDevice) {
  MIDI_SendNote(p().midiOut, 60, 100);
  ASSERT_EQ(ops(), (std::vector<Op>{Op::OutOpen, Op::OutShort}));
  EXPECT_EQ(midi().events[1].shortMsg, 0x00643C90u);
  EXPECT_EQ(p().midiOut.hMidiOut, midi().events[0].handle);
}

TEST_F(MidiOutTest, PutSendsOneToThreeBytes) {
  struct Case {
    Bytes in;
    std::uint32_t packed;
  };
  // At most three bytes go out: in the last case 77 and 1 are dropped. Missing data bytes stay
  // zero, so 0xC0, 5 becomes 0x05C0.
  for (const Case& c : {Case{{0xF8}, 0xF8u}, Case{{0xC0, 5}, 0x05C0u}, Case{{0x90, 60, 100, 77, 1}, 0x643C90u}}) {
    midi().clear();
    EXPECT_EQ(MIDI_Put(p().midiOut, c.in), 0);
    ASSERT_EQ(midi().count(Op::OutShort), 1u);
    EXPECT_EQ(midi().events.back().shortMsg, c.packed);
  }
  midi().clear();
  EXPECT_EQ(MIDI_Put(p().midiOut, {}), 0);  // nothing to send
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(MidiOutTest, SysExGoesOutAsOneLongMessage) {
  Bytes tone(67, 0x11);
  tone.front() = 0xF0;
  tone.back() = 0xF7;
  MIDI_SendSysEx(p().midiOut, tone);
  EXPECT_EQ(ops(), (std::vector<Op>{Op::OutOpen, Op::OutLong}));
  ASSERT_EQ(midi().messages().size(), 1u);
  EXPECT_EQ(midi().messages()[0], tone);
}

// A device that has gone (its server stopped) answers every call with an error: whatever kind
// of send comes first says so, once, and MIDI is off; nothing else is tried or shown.
TEST_F(MidiOutTest, TheFirstFailedSendOfAnyKindIsReportedOnceAndSwitchesMidiOff) {
  struct Case {
    const char* what;
    std::function<void(ToneContext&)> send;
    std::string box;
  };
  const std::vector<Case> cases{
      {"a parameter", [](ToneContext& q) { MIDI_SendSysEx(q.midiOut, {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7}); },
       "MIDI_SendSysEx*: (68) "},
      {"a whole tone (Tone > Send)", [](ToneContext& q) { SetupHeaders(q); SendTone(q); }, "MIDI_SendSysEx*: (68) "},
      {"a queue that is full", [](ToneContext& q) { MIDI_SendSysEx(q.midiOut, {0xF0, 0xF7}); }, "MIDI_SendSysEx*: (67) "},
      {"a note", [](ToneContext& q) { MIDI_SendNote(q.midiOut, 60, 100); }, "MIDI_SendNote*: (68) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failure of the round before switched MIDI off. Without this, open() would find no
    // handle.
    p().midi.MidiEnabled = 1;
    host.boxes.clear();
    open();
    const int code = c.box.find("(67)") != std::string::npos ? mm::NotReady : mm::NoDevice;
    // Both kinds of call get the error, because closing the output after the failure sends an All
    // Notes Off as a short message.
    midi().scriptResult(Op::OutLong, std::vector<int>(4, code));
    midi().scriptResult(Op::OutShort, std::vector<int>(4, code));
    host.expectBox(platform::MsgAnswer::OK);
    c.send(p());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.substr(0, c.box.size()), c.box);
    EXPECT_EQ(p().midi.MidiEnabled, 0);
    EXPECT_EQ(p().midiOut.hMidiOut, -1);
    // Further sends are silent.
    c.send(p());
    MIDI_SendSysEx(p().midiOut, {0xF0, 0xF7});
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(midi().outputOpen());
    // Results left unused must not reach the next round: the full queue scripts 67 for short
    // messages too, while the note after it expects 68.
    midi().clearScripts();
  }
}

// Sends from the window events while the box of a failure is up fail alike: no second box.
TEST_F(MidiOutTest, SendsWhileAFailureIsShownAreNotReportedAgain) {
  open();
  // One failure is for the outer send and one for the send made while its box is up. A single box
  // is expected for both.
  midi().scriptResult(Op::OutLong, {mm::NoDevice, mm::NoDevice});
  host.expectBox(platform::MsgAnswer::OK);
  host.script([this] { MIDI_SendSysEx(p().midiOut, {0xF0, 0xF7}); });
  MIDI_SendSysEx(p().midiOut, {0xF0, 0xF7});
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
  EXPECT_FALSE(p().midiOut.reportingOutputError);
}

TEST_F(MidiOutTest, OpenErrorIsReportedOnceAndSwitchesMidiOff) {
  midi().scriptResult(Op::OutOpen, {mm::NoDevice});
  host.expectBox(platform::MsgAnswer::OK,
                 "MIDI_Out_Open*: (68) There is no MIDI device installed on the system for the current MIDI setup. "
                 "Check the MIDI setup.");
  MIDI_SendNote(p().midiOut, 60, 100);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Zephyra");
  EXPECT_EQ(host.boxes[0].buttons, platform::MsgButtons::OK);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  // Further sends are silent.
  MIDI_SendNote(p().midiOut, 60, 100);
  MIDI_SendSysEx(p().midiOut, {0xF0, 0xF7});
  MIDI_AllNotesOff(p().midiOut);
  // The failed open is the whole log: there is no second try by the later sends, and no close, as
  // there was no handle.
  EXPECT_EQ(ops(), std::vector<Op>{Op::OutOpen});
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(MidiOutTest, NothingIsSentWhileMidiIsOff) {
  p().midi.MidiEnabled = 0;
  MIDI_SendNote(p().midiOut, 60, 100);
  MIDI_SendSysEx(p().midiOut, {0xF0, 0xF7});
  Seq_SendAllNotesOff(p().midiOut);
  MIDI_AllNotesOff(p().midiOut);
  // Returns 0 although nothing was opened, so a caller cannot take 0 as proof of a valid handle.
  EXPECT_EQ(MIDI_Out_Open(p().midiOut), 0);
  EXPECT_TRUE(midi().events.empty());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiOutTest, FastPathOnAClosedOutputReportsTheDevicesError) {
  host.expectBox(platform::MsgAnswer::OK, "Seq_SendNote*: (5) The specified device handle is invalid.");
  const int result = Seq_SendNote(p().midiOut, 60, 100);
  // The call went to the device with the handle -1. Unlike MIDI_SendNote, the fast path does not
  // open the output first; the device's code 5 is both reported and returned.
  EXPECT_EQ(midi().events.at(0).handle, -1);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
}

TEST_F(MidiOutTest, SeqAllNotesOffLeavesNoteOnAsRunningStatus) {
  p().midi.MidiChannel = 3;
  // Cleared so that the 0x92 below (0x90 + channel 3 - 1) can only come from Seq_SendAllNotesOff.
  p().midiOut.Seq_Status = 0;
  Seq_SendAllNotesOff(p().midiOut);
  EXPECT_EQ(p().midiOut.Seq_Status, 0x92);
  Seq_SendNote(p().midiOut, 64, 90);
  EXPECT_EQ(midi().messages().back(), (Bytes{0x92, 64, 90}));
}

TEST_F(MidiOutTest, CloseRetriesWhileTheDeviceStillPlays) {
  open();
  // Three refusals and a success make four OutClose calls. StillPlaying means try again: it shows
  // no box and leaves MIDI on.
  midi().scriptResult(Op::OutClose, {mm::StillPlaying, mm::StillPlaying, mm::StillPlaying, 0});
  const int before = host.doEventsCalls;
  MIDI_Out_Close(p().midiOut);
  EXPECT_EQ(ops(), (std::vector<Op>{Op::OutShort, Op::OutClose, Op::OutClose, Op::OutClose, Op::OutClose}));
  EXPECT_EQ(midi().messages().at(0), (Bytes{0xB0, 123, 0}));  // All Notes Off first
  EXPECT_EQ(host.doEventsCalls - before, 4);                   // events run before every try
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_FALSE(midi().outputOpen());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(p().midi.MidiEnabled, 1);
}

TEST_F(MidiOutTest, CloseErrorIsReportedAndSwitchesMidiOff) {
  open();
  midi().scriptResult(Op::OutClose, {mm::Error});
  host.expectBox(platform::MsgAnswer::OK, "MIDI_Out_Close*: (1) Undefined external error.");
  MIDI_Out_Close(p().midiOut);
  // An error other than StillPlaying is not retried. The handle is given up all the same.
  EXPECT_EQ(midi().count(Op::OutClose), 1u);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
}

// A send fails, its report closes the output, and the All Notes Off of that close fails too: the
// failure is reported once and the output is closed once.
TEST_F(MidiOutTest, FailureInsideTheCloseDoesNotStartAnotherClose) {
  open();
  // The first error meets the note, the second the All Notes Off of the close that follows. The
  // box names the note, the failure that came first.
  midi().scriptResult(Op::OutShort, {mm::InvalHandle, mm::InvalHandle});
  host.expectBox(platform::MsgAnswer::OK, "MIDI_SendNote*: (5) The specified device handle is invalid.");
  MIDI_SendNote(p().midiOut, 60, 100);
  EXPECT_EQ(midi().count(Op::OutShort), 2u);  // the All Notes Off was tried
  EXPECT_EQ(midi().count(Op::OutClose), 1u);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
  EXPECT_FALSE(p().midiOut.closingOutput);
  EXPECT_EQ(host.boxes.size(), 1u);
}

// An All Notes Off that fails inside an ordinary close is still reported.
TEST_F(MidiOutTest, AFailedAllNotesOffOfACloseIsReported) {
  open();
  // Meets the All Notes Off that MIDI_Out_Close sends before closing. No other failure is being
  // reported here, so this one gets its own box, under the name MIDI_Put.
  midi().scriptResult(Op::OutShort, {mm::NoDevice});
  host.expectBox(platform::MsgAnswer::OK);
  MIDI_Out_Close(p().midiOut);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text.substr(0, 15), "MIDI_Put*: (68)");
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.MidiEnabled, 0);
}

TEST_F(MidiOutTest, NegativeCodesAreReportedWithoutClosing) {
  open();
  host.expectBox(platform::MsgAnswer::OK, "MIDI_Put*: (-3) Unknown error");
  // A positive code would close the output and switch MIDI off. A negative one is only shown, and
  // 0 does nothing at all.
  MIDI_Out_Error(p().midiOut, -3, "MIDI_Put");
  EXPECT_NE(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  MIDI_Out_Error(p().midiOut, 0, "MIDI_Put");  // silent
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(MidiOutTest, CloseAllDoesNotSpinWhenMidiWasSwitchedOffWhileOpen) {
  open();
  // Switched off after the open, so a handle is still held that MIDI_Out_Close will not release.
  // Repeating that call until the handle is -1 would never end, so MIDI_Out_CloseAll has to close
  // the device itself.
  p().midi.MidiEnabled = 0;
  MIDI_Out_Close(p().midiOut);  // does nothing while MIDI is off
  EXPECT_NE(p().midiOut.hMidiOut, -1);
  MIDI_Out_CloseAll(p().midiOut);
  EXPECT_EQ(ops(), std::vector<Op>{Op::OutClose});  // no All Notes Off, closed directly
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_FALSE(midi().outputOpen());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MidiOutTest, CloseAllRequestedDuringACloseLeavesItToThatClose) {
  open();
  // The refusal makes the outer close wait, and the scripted step runs in that wait. Two OutClose
  // calls are then the outer close's own two tries.
  midi().scriptResult(Op::OutClose, {mm::StillPlaying, 0});
  // The user picks "Close MIDI Output" while the program waits for the device.
  host.script([this] { MIDI_Out_CloseAll(p().midiOut); });
  MIDI_Out_CloseAll(p().midiOut);
  EXPECT_EQ(midi().count(Op::OutClose), 2u);
  // A second close started from inside the first would have sent another All Notes Off.
  EXPECT_EQ(midi().count(Op::OutShort), 1u);
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  // Proves that the nested request did run; without it the counts above would hold even if it had
  // never been made.
  EXPECT_EQ(host.pendingScript(), 0u);
}

}  // namespace
}  // namespace zephyra::test
