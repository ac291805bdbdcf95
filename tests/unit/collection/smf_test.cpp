/*
 * Builds small Standard MIDI Files in memory and checks that the system exclusive messages in them
 * come out whole and in track order. Two helpers wrap hand-made events in chunk headers, so that
 * reading is also tested on files ComposeSmf did not write. The last test takes the same path
 * through Library and files on disk.
 */
#include <gtest/gtest.h>

#include "library/library.h"
#include "tone/smf.h"
#include "collection_fixture.h"

namespace zephyra {
namespace {

using test::NamedTone;
using test::WholeTone;

// The chunk length is four bytes, high byte first; the upper two stay 0, so events must be shorter
// than 65536 bytes.
Bytes track(const Bytes& events) {
  Bytes b{'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(events.size() >> 8), static_cast<std::uint8_t>(events.size())};
  b.insert(b.end(), events.begin(), events.end());
  return b;
}

Bytes smf(int format, const std::vector<Bytes>& tracks) {
  Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks.size()), 0, 96};
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

TEST(Smf, WriterAndReaderAgreeOnABank) {
  const Bytes bank = test::BankOf({NamedTone("ONE"), NamedTone("TWO")});
  const Bytes file = ComposeSmf(bank);
  ASSERT_TRUE(LooksLikeSmf(file));
  EXPECT_EQ(file[9], 0);  // type 0
  EXPECT_EQ(SysexOfSmf(file), bank);
}

TEST(Smf, ReadsTheSysexOfAnyTrackAmongOtherEvents) {
  const Bytes tone = WholeTone(NamedTone("SPLIT"));
  // Track 1: tempo, a note with running status, the tone in two packets (F0 ... then F7 ... F7).
  Bytes t1{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100, 0x10, 60, 0};
  const std::size_t half = 30;
  t1.push_back(0x00);
  t1.push_back(0xF0);
  // F0 is the event's status byte and is not counted: 29 data bytes follow, tone[1] to tone[29]. A
  // length must stay below 128 to fit in one byte.
  t1.push_back(static_cast<std::uint8_t>(half - 1));
  t1.insert(t1.end(), tone.begin() + 1, tone.begin() + static_cast<std::ptrdiff_t>(half));
  // Five ticks later the rest follows, from tone[30] on. This F7 marks a continuation and must not
  // turn up in the result; the tone's own last byte ends the message.
  t1.push_back(0x05);
  t1.push_back(0xF7);
  t1.push_back(static_cast<std::uint8_t>(tone.size() - half));
  t1.insert(t1.end(), tone.begin() + static_cast<std::ptrdiff_t>(half), tone.end());
  t1.insert(t1.end(), {0x00, 0xC0, 5, 0x00, 0xFF, 0x2F, 0x00});
  // Track 2: a second tone in one packet.
  const Bytes tone2 = WholeTone(NamedTone("SECOND"));
  Bytes t2{0x00, 0xF0, static_cast<std::uint8_t>(tone2.size() - 1)};
  t2.insert(t2.end(), tone2.begin() + 1, tone2.end());
  t2.insert(t2.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes both = tone;
  both.insert(both.end(), tone2.begin(), tone2.end());
  EXPECT_EQ(SysexOfSmf(smf(1, {track(t1), track(t2)})), both);
}

TEST(Smf, DamagedFilesGiveWhatWasCompleteAndNeverReadPastTheEnd) {
  const Bytes good = ComposeSmf(WholeTone(NamedTone("CUT")));
  // Cut inside the message: nothing complete.
  Bytes cut(good.begin(), good.begin() + 40);
  // Empty bytes mean an SMF without a complete message; nullopt, below, means the data was not
  // accepted as an SMF. The chunk headers take 14 + 8 = 22 bytes, so 18 bytes of events are left.
  EXPECT_EQ(SysexOfSmf(cut), Bytes{});
  // A header that claims more than there is, a bare "MThd", not an SMF at all.
  EXPECT_EQ(SysexOfSmf(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 200, 0, 0}), std::nullopt);
  EXPECT_EQ(SysexOfSmf(Bytes{'M', 'T', 'h', 'd'}), std::nullopt);
  EXPECT_EQ(SysexOfSmf(WholeTone(NamedTone("X"))), std::nullopt);
  // Every prefix of a valid file reads without fault.
  for (std::size_t n = 0; n <= good.size(); ++n) (void)SysexOfSmf(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
}

TEST(Smf, TheLibraryOpensAndSavesMidiFiles) {
  test::TempDir dir;
  test::WriteBytes(dir.file("in.mid"), ComposeSmf(test::BankOf({NamedTone("ALPHA"), NamedTone("BETA")})));
  platform::PosixFileSystem fs;
  Library lib;
  ASSERT_FALSE(lib.openFile(fs, dir.file("in.mid")));
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib.name(1), "BETA");
  ASSERT_FALSE(lib.save(fs, dir.file("out.mid"), LibraryFormat::Bank));
  platform::ReadResult r = fs.readFile(dir.file("out.mid"));
  ASSERT_TRUE(LooksLikeSmf(r.data));
  Bytes expected;
  ASSERT_FALSE(lib.compose(LibraryFormat::Bank, expected));
  EXPECT_EQ(SysexOfSmf(r.data), expected);
}

}  // namespace
}  // namespace zephyra
