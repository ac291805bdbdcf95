// zephyra-library as scripts run it: output lines, exit status and messages.
#include <gtest/gtest.h>

#include <regex>

#include "cli_run.h"
#include "collection_fixture.h"

namespace zephyra::test {
namespace {

// zephyra-library with these arguments; its output and its error output apart.
CliRun run(const std::string& args) {
  // The arguments are appended as one piece of command line, so a caller quotes what holds spaces
  // or >. Error output is kept apart so that out can be compared exactly.
  return runCommand(std::string(ZEPHYRA_LIBRARY_CLI) + " " + args, ErrorOutput::Apart);
}

TEST(LibraryCli, ExitStatusAndMessages) {
  TempDir dir;
  const std::string db = "--db " + dir.file("c.db");
  // Status 2 stands for a command line that is wrong in itself, such as a missing command or a bad
  // number; 1 for a well-formed one that fails on its files, such as a tone file that is not
  // there.
  const struct {
    std::string args;
    int status;
    std::string inErr;  // a piece of the message
  } cases[] = {
      {"--help", 0, ""},
      {"--version", 0, ""},
      {"", 2, "Usage: zephyra-library [--db FILE] COMMAND"},
      {db + " frobnicate", 2, "unknown command 'frobnicate'"},
      {"--db", 2, "--db needs a file"},
      {db + " similar", 2, "name a tone file"},
      {db + " similar a.syx -n 0", 2, "-n takes a whole number"},
      {db + " similar " + dir.file("missing.syx"), 1, "missing.syx: No such file or directory"},
      {db + " index " + dir.file("nowhere"), 1, "nowhere: not a folder"},
      {db + " index", 2, "name a folder"},
      {db + " duplicates extra", 2, "duplicates: takes no arguments"},
      {db + " search --help", 0, ""},
      {db + " search 'VCF RES >'", 2, "A number must follow >."},
      {"--db /proc/no/such/c.db search x", 1, "Can't open the collection /proc/no/such/c.db"},
  };
  for (const auto& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_NE(run("--help").out.find("similar TONE.syx[:SLOT] [-n N]"), std::string::npos);
  EXPECT_NE(run("similar --help").out.find("<distance> TAB <path>[:<slot>] TAB <name>"), std::string::npos);
  EXPECT_EQ(run("--version").out, std::string("zephyra-library ") + ZEPHYRA_VERSION + "\n");
}

TEST(LibraryCli, IndexSimilarDuplicatesSearch) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("t"));
  const collection::ToneBytes a = NamedTone("GOOD BASS");
  collection::ToneBytes b = a;
  // Byte 34 is the VCF cutoff: b keeps the name GOOD BASS but is another sound, and 20 puts it
  // under the 30 searched for at the end.
  b[34] = 20;
  WriteBytes(dir.file("t/a.syx"), WholeTone(a));
  WriteBytes(dir.file("t/bank.syx"), BankOf({NamedTone("OTHER"), b, a}));
  const std::string db = "--db " + dir.file("c.db") + " ";
  CliRun r = run(db + "index " + dir.file("t"));
  ASSERT_EQ(r.status, 0) << r.err;
  // OTHER and a differ in name alone and count as one tone, b is the second. The places are a.syx
  // and three bank slots, 1 + 3 = 4.
  EXPECT_NE(r.out.find("2 tones in 4 places"), std::string::npos) << r.out;

  r = run(db + "similar " + dir.file("t/a.syx") + " -n 2");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each sound gets one line: slots 1 and 3 sound like a.syx and are not listed again, so b comes
  // second.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("0\\.0000\t" + dir.file("t/a.syx") + "\tGOOD BASS\n[0-9]+\\.[0-9]{4}\t" +
                                                 dir.file("t/bank.syx") + ":2\tGOOD BASS\n")))
      << r.out;

  // A place as the commands print it picks a tone of a bank.
  r = run(db + "similar " + dir.file("t/bank.syx") + ":2 -n 1");
  EXPECT_EQ(r.out, "0.0000\t" + dir.file("t/bank.syx") + ":2\tGOOD BASS\n") << r.err;
  // Slots count from 1, so a bank of three ends at :3.
  r = run(db + "similar " + dir.file("t/bank.syx") + ":4");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds 3 tone(s), no tone 4"), std::string::npos) << r.err;

  r = run(db + "duplicates");
  // Names play no part: OTHER is listed with both places of a, while b is left out in spite of its
  // equal name.
  EXPECT_EQ(r.out, dir.file("t/a.syx") + "\tGOOD BASS\n" + dir.file("t/bank.syx") + ":1\tOTHER\n" + dir.file("t/bank.syx") +
                       ":3\tGOOD BASS\n");

  r = run(db + "search 'VCF CUTOFF < 30'");
  EXPECT_EQ(r.out, dir.file("t/bank.syx") + ":2\tGOOD BASS\n");
}

}  // namespace
}  // namespace zephyra::test
