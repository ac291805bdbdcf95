// What the program reads of its command line before anything starts, and the hand-over frame a
// later start sends to the running one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/hand_over.h"

namespace zephyra::platform {
namespace {

using Args = std::vector<std::string>;

// The two lookups are checked on the same arguments and don't hide each other: "--version --bogus"
// yields both Version and the unknown "--bogus". A bare "--" ends the options, so "--help" after
// it counts as a plain argument. An option that takes a value uses up the next argument even if
// that starts with a dash, while "-reverse" takes none, which makes "-reverse=1" unknown.
TEST(CommandLine, InfoOptionsAndUnknownOptionsAreFoundBeforeQtStarts) {
  struct Case {
    Args args;
    InfoOption info;
    std::optional<std::string> unknown;
  } cases[] = {
      {{"zephyra"}, InfoOption::None, std::nullopt},
      {{"zephyra", "--help"}, InfoOption::Help, std::nullopt},
      {{"zephyra", "a.syx", "-h"}, InfoOption::Help, std::nullopt},
      {{"zephyra", "--version", "--bogus"}, InfoOption::Version, "--bogus"},
      {{"zephyra", "--", "--help"}, InfoOption::None, std::nullopt},
      {{"zephyra", "--bogus"}, InfoOption::None, "--bogus"},
      {{"zephyra", "-x", "a.syx"}, InfoOption::None, "-x"},
      {{"zephyra", "-platform", "offscreen", "a.syx"}, InfoOption::None, std::nullopt},
      {{"zephyra", "--platform", "offscreen"}, InfoOption::None, std::nullopt},
      {{"zephyra", "-style=fusion", "-reverse"}, InfoOption::None, std::nullopt},
      {{"zephyra", "-style", "-bogus"}, InfoOption::None, std::nullopt},  // the style's name
      {{"zephyra", "-reverse=1"}, InfoOption::None, "-reverse=1"},
      {{"zephyra", "-", "--", "-b.syx"}, InfoOption::None, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(FindInfoOption(c.args), c.info);
    EXPECT_EQ(UnknownOption(c.args), c.unknown);
  }
}

TEST(HandOverFrame, RoundTripAndEveryBrokenFrame) {
  // The second path holds a two-byte UTF-8 character and a newline, so neither may act as a
  // separator in the frame.
  const HandOver h{{"/home/ann/bass.syx", "/tmp/\xC3\xBC\n.seq"}, "id_TIME1", "tok"};
  const std::string frame = EncodeHandOver(h);
  HandOver got;
  std::size_t used = 0;
  ASSERT_EQ(DecodeHandOver(frame, got, &used), HandOverFrame::Complete);
  EXPECT_EQ(got, h);
  EXPECT_EQ(used, frame.size());
  // Every strict prefix, the empty one included, has to ask for more bytes and not be rejected,
  // since a frame can arrive in pieces.
  for (std::size_t n = 0; n < frame.size(); ++n)
    EXPECT_EQ(DecodeHandOver(frame.substr(0, n), got), HandOverFrame::Incomplete) << n;

  // The length is passed apart from the payload so that a frame can claim more than it carries.
  auto withPayload = [](const std::string& payload, std::uint32_t claimed) {
    std::string f(HandOverMagic);
    // Most significant byte first: a claim of 7 is written as 00 00 00 07.
    for (int s = 24; s >= 0; s -= 8) f += static_cast<char>((claimed >> s) & 0xFF);
    return f + payload;
  };
  // The oversized claim must fail on its header alone, not wait as Incomplete. The explicit string
  // lengths keep the NUL bytes that a plain literal would lose.
  struct Case {
    const char* what;
    std::string frame;
  } invalid[] = {
      {"another magic", "ZEPHYRA\x01" + frame.substr(8)},
      {"not ours at all", "GET / HTTP/1.0\r\n"},
      {"a longer claim than allowed", withPayload("", HandOverMaxPayload + 1)},
      {"an unknown entry", withPayload(std::string("Xabc\0", 5), 5)},
      {"an entry without its NUL", withPayload("F/a.syx", 7)},
      {"an empty entry", withPayload(std::string("\0", 1), 1)},
  };
  for (const Case& c : invalid) EXPECT_EQ(DecodeHandOver(c.frame, got), HandOverFrame::Invalid) << c.what;
  // An empty hand-over is still a complete frame, and got is reused here, so no files from an
  // earlier decode may remain in it.
  EXPECT_EQ(DecodeHandOver(EncodeHandOver(HandOver{}), got), HandOverFrame::Complete);
  EXPECT_TRUE(got.files.empty());
}

}  // namespace
}  // namespace zephyra::platform
