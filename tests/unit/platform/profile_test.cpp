// The profile (INI) module: classic lookup rules, in-place writes that keep the rest of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fs.h"
#include "platform/profile.h"
#include "test_support.h"

namespace zephyra::platform {
namespace {

using namespace std::string_literals;

std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kIni =
    "; Zephyra settings\n"
    "[Main Window]\n"
    "Left=10\n"
    "  Top = 20  \n"
    "\n"
    "[MIDI]\n"
    "; the output port\n"
    "OUTPUT=Roland UM-ONE:MIDI 1\n"
    "Autoplay=1\n"
    "\n"
    "\n"
    "[Recent Files]\n"
    "Tone1=/home/ann/Tones/BRASS.SYX\n";

TEST(Profile, ReadsByTheClassicRules) {
  struct Case {
    std::string contents, section, key, want;
  };
  const std::string crlf = "[MIDI]\r\nAutosend = 0 \r\n[Windows]\r\nSave Positions=1\r\n";
  const Case cases[] = {
      {kIni, "Main Window", "Left", "10"},
      {kIni, "main window", "LEFT", "10"},             // names without regard to case
      {kIni, "  MIDI ", " output ", "Roland UM-ONE:MIDI 1"},  // names trimmed
      {kIni, "Main Window", "Top", "20"},              // value trimmed
      {kIni, "MIDI", "Left", "dflt"},                  // a key of another section
      {kIni, "Windows", "Left", "dflt"},               // missing section
      {kIni, "MIDI", "Autosend", "dflt"},              // missing key
      {kIni, "MIDI", "; the output port", "dflt"},     // a comment is no key
      {kIni, "", "Left", "dflt"},
      {"", "MIDI", "Autoplay", "dflt"},                // empty file
      {crlf, "midi", "AUTOSEND", "0"},                 // CRLF line breaks
      {crlf, "Windows", "Save Positions", "1"},
      {"Left=5\n[A]\nLeft=6\n", "A", "Left", "6"},     // keys before any section belong to none
      {"[A]\nk=1\nk=2\n[a]\nk=3\n", "A", "K", "1"},   // the first one counts
      {"[A]\nx=1\n[a]\nk=3\n", "A", "k", "3"},         // a section given twice is searched on
      {"[A]\nk=\n", "A", "k", ""},                     // an empty value is a value
      {"[A]\nk=a=b\n", "A", "k", "a=b"},
      {"[A\nk=1\n", "A", "k", "1"},                    // a header without its bracket
      {"\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},       // a byte-order mark from an editor
      {"[A]\nk=v\0w\n\xFF\xFE=\x80\n[\x00]\n"s, "A", "k", "v\0w"s},  // any bytes
      {"[A]\nlast=no break at the end", "A", "LAST", "no break at the end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Profile::readFrom(c.contents, c.section, c.key, "dflt"), c.want) << c.section << "/" << c.key;
}

TEST(Profile, WritesInPlaceAndKeepsEveryOtherLine) {
  struct Case {
    const char* what;
    std::string before, section, key, value, after;
  };
  const Case cases[] = {
      {"replace in place", kIni, "midi", "autoplay", "0",
       "; Zephyra settings\n[Main Window]\nLeft=10\n  Top = 20  \n\n[MIDI]\n; the output port\n"
       "OUTPUT=Roland UM-ONE:MIDI 1\nAutoplay=0\n\n\n[Recent Files]\nTone1=/home/ann/Tones/BRASS.SYX\n"},
      {"replace keeps the key's own spelling and indent", kIni, "Main Window", "TOP", "99",
       "; Zephyra settings\n[Main Window]\nLeft=10\n  Top = 99\n\n[MIDI]\n; the output port\n"
       "OUTPUT=Roland UM-ONE:MIDI 1\nAutoplay=1\n\n\n[Recent Files]\nTone1=/home/ann/Tones/BRASS.SYX\n"},
      {"new key at the end of its section, before the blank lines", kIni, "MIDI", "Autosend", "1",
       "; Zephyra settings\n[Main Window]\nLeft=10\n  Top = 20  \n\n[MIDI]\n; the output port\n"
       "OUTPUT=Roland UM-ONE:MIDI 1\nAutoplay=1\nAutosend=1\n\n\n[Recent Files]\nTone1=/home/ann/Tones/BRASS.SYX\n"},
      {"new section at the end", kIni, "Windows", "Patch Left", "300",
       kIni + "\n[Windows]\nPatch Left=300\n"},
      {"empty file", "", "MIDI", "Autoplay", "1", "[MIDI]\nAutoplay=1\n"},
      {"CRLF file gets CRLF lines", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"last line without a break", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"new key in a section with nothing in it", "[A]\n[B]\nz=1\n", "a", "k", "v", "[A]\nk=v\n[B]\nz=1\n"},
      {"an empty value", "[A]\nk=old\n", "A", "k", "", "[A]\nk=\n"},
      {"blanks around the value are left out", "[A]\nk = old\n", "A", "k", "  new  ", "[A]\nk = new\n"},
      {"value with a line break is refused", kIni, "MIDI", "Autoplay", "0\n[Evil]\nx=1", kIni},
      {"value with a carriage return is refused", kIni, "MIDI", "Autoplay", "0\r", kIni},
      {"key with '=' is refused", kIni, "MIDI", "a=b", "1", kIni},
      {"empty key is refused", kIni, "MIDI", " ", "1", kIni},
      {"section with ']' is refused", kIni, "MI]DI", "x", "1", kIni},
  };
  for (const Case& c : cases) {
    std::string out = Profile::writeInto(c.before, c.section, c.key, c.value);
    EXPECT_EQ(out, c.after) << c.what;
    if (out != c.before) {
      EXPECT_EQ(Profile::readFrom(out, c.section, c.key, "?"), Profile::readFrom("[x]\nv=" + c.value, "x", "v", "?"))
          << c.what;
      EXPECT_EQ(Profile::writeInto(out, c.section, c.key, c.value), out) << c.what << ": writing again changes nothing";
    }
  }
}

TEST(Profile, OnTheFileSystem) {
  test::TempDir tmp;
  PosixFileSystem fs;
  Profile ini(fs);
  const std::string file = tmp.file("config/zephyra/ZEPHYRA.INI");

  // No file (not even its folder): defaults; the first write creates folder and file.
  EXPECT_EQ(ini.read(file, "MIDI", "Autoplay", "1"), "1");
  ASSERT_TRUE(ini.write(file, "MIDI", "Autoplay", "0"));
  EXPECT_EQ(get(file), "[MIDI]\nAutoplay=0\n");
  ASSERT_TRUE(ini.write(file, "Main Window", "Left", "12"));
  ASSERT_TRUE(ini.write(file, "midi", "AUTOPLAY", "1"));
  EXPECT_EQ(get(file), "[MIDI]\nAutoplay=1\n\n[Main Window]\nLeft=12\n");
  EXPECT_EQ(ini.read(file, "main window", "left", "0"), "12");

  // A refused value changes nothing on disk.
  EXPECT_FALSE(ini.write(file, "MIDI", "Autoplay", "1\nAutosend=0"));
  EXPECT_EQ(get(file), "[MIDI]\nAutoplay=1\n\n[Main Window]\nLeft=12\n");

  // A path that cannot hold the file: the write reports failure.
  EXPECT_FALSE(ini.write(tmp.path(), "MIDI", "Autoplay", "1"));
  EXPECT_EQ(ini.read(tmp.path(), "MIDI", "Autoplay", "d"), "d");
}

}  // namespace
}  // namespace zephyra::platform
