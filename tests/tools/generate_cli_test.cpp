// zephyra-library mutate, breed and morph as a script runs them: the same seed gives the same
// file, locks and whole sections hold, morph's ends are the tones themselves, and wrong words
// or files end with a message and the documented exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_run.h"
#include "tone/tone_file.h"
#include "tone/tone_generate.h"

namespace zephyra {
namespace {

namespace fs = std::filesystem;

using test::CliRun;

// zephyra-library with these arguments; what it writes to both outputs in out.
CliRun run(const std::string& args) { return test::runCommand(std::string(ZEPHYRA_LIBRARY_BIN) + " " + args); }

// The name is only joined to the tones folder; whether the file is there shows first when a test
// or the tool reads it.
std::string fixture(const std::string& name) { return std::string(ZEPHYRA_FIXTURES) + "/tones/" + name; }

// A file that can't be opened gives an empty result, not an error, so two missing files would
// compare equal. The tests therefore assert the exit status of the run that writes a file before
// they compare its bytes.
Bytes bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the first whole tone in the file and passes over other kinds of message. ADD_FAILURE is
// used because the fatal FAIL can only stand in a function that returns void; the test goes on
// with an empty tone and is still marked as failed.
ToneArray toneOf(const std::string& path) {
  for (const auto& m : ReadToneFileMessages(bytesOf(path)))
    if (m.kind == ToneFileItem::Tone) return m.tone;
  ADD_FAILURE() << "no tone in " << path;
  return {};
}

class GenerateCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    // Tests within one process share the name, which works because TearDown removes the folder
    // before the next SetUp makes it again.
    dir = fs::temp_directory_path() / ("zephyra-library-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(GenerateCli, MutateIsTheLibrarysMutantAndRepeatsForTheSameSeed) {
  const std::string in = fixture("bright.syx");
  ASSERT_EQ(run(in + " -o " + at("a.syx") + " --amount 0.2 --seed 11").status, 2);  // no command
  const CliRun r = run("mutate " + in + " -o " + at("a.syx") + " --amount 0.2 --seed 11");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("BRIGHT"), std::string::npos) << r.out;
  ASSERT_EQ(run("mutate " + in + " -o " + at("b.syx") + " --amount 0.2 --seed 11").status, 0);
  ASSERT_EQ(run("mutate " + in + " -o " + at("c.syx") + " --amount 0.2 --seed 12").status, 0);
  EXPECT_EQ(bytesOf(at("a.syx")), bytesOf(at("b.syx")));
  EXPECT_NE(bytesOf(at("a.syx")), bytesOf(at("c.syx")));
  // 7 bytes of header, 59 tone values and the closing F7 make 67.
  EXPECT_EQ(bytesOf(at("a.syx")).size(), 67u);  // a whole-tone message, as the input

  // A generator started here with the tool's seed must lead the library to the same tone. This
  // ties the tool to one order of random draws: an extra draw before the mutation would change the
  // file and fail here. The empty SectionSet stands for a run without --lock.
  ToneRng rng(11);
  EXPECT_EQ(toneOf(at("a.syx")), MutateTone(toneOf(in), 0.2, SectionSet{}, rng));
}

TEST_F(GenerateCli, LocksKeepTheirSections) {
  const std::string in = fixture("stab-orch.syx");
  // Amount 1 is the top of the accepted range, so a section that isn't really locked has the best
  // chance to show a change.
  ASSERT_EQ(run("mutate " + in + " -o " + at("m.syx") + " --amount 1 --seed 3 --lock dco1,vca,chorus").status, 0);
  const ToneArray src = toneOf(in), m = toneOf(at("m.syx"));
  for (int i : {11, 12, 13, 14, 15, 26, 27, 41, 42, 58, 43}) EXPECT_EQ(m[static_cast<std::size_t>(i)], src[static_cast<std::size_t>(i)]) << i;
  // Without this the test would also pass if the tool merely copied its input.
  EXPECT_NE(m, src);
}

TEST_F(GenerateCli, BreedAndMorph) {
  const std::string a = fixture("bright.syx"), b = fixture("good-bass.syx"), c = fixture("stab-orch.syx");
  // The number after vcf= counts the parents from 1 in the order given, so 2 means good-bass.syx.
  // The child must then hold that parent's values 33 to 40 unmixed, as the loop below checks.
  ASSERT_EQ(run("breed " + a + " " + b + " " + c + " -o " + at("k1.syx") + " --seed 5 --whole vcf=2").status, 0);
  ASSERT_EQ(run("breed " + a + " " + b + " " + c + " -o " + at("k2.syx") + " --seed 5 --whole vcf=2").status, 0);
  EXPECT_EQ(bytesOf(at("k1.syx")), bytesOf(at("k2.syx")));
  const ToneArray kid = toneOf(at("k1.syx")), pb = toneOf(b);
  for (int i = 33; i <= 40; ++i) EXPECT_EQ(kid[static_cast<std::size_t>(i)], pb[static_cast<std::size_t>(i)]) << i;

  ASSERT_EQ(run("morph " + a + " " + b + " --at 0 -o " + at("m0.syx")).status, 0);
  ASSERT_EQ(run("morph " + a + " " + b + " --at 1 -o " + at("m1.syx")).status, 0);
  ASSERT_EQ(run("morph " + a + " " + b + " --at 0.3 -o " + at("m3.syx")).status, 0);
  // The ends are compared as whole files, message bytes included, while the point between them is
  // compared as a tone with what the library computes.
  EXPECT_EQ(bytesOf(at("m0.syx")), bytesOf(a));
  EXPECT_EQ(bytesOf(at("m1.syx")), bytesOf(b));
  EXPECT_EQ(toneOf(at("m3.syx")), MorphTones(toneOf(a), toneOf(b), 0.3));
}

TEST_F(GenerateCli, WrongWordsAndFiles) {
  const std::string a = fixture("bright.syx"), b = fixture("good-bass.syx");
  // The text in says need only occur somewhere in the output, so the rest of a message can change
  // freely.
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // Status 2 goes with a wrong command line, status 1 with words that are right but a file that
  // can't be used: missing, without a tone, without the tone asked for, or impossible to write.
  // The tool's own program file serves as an input that exists but holds no tone.
  const Case cases[] = {
      {"mutate " + a + " -o " + at("x.syx") + " --amount 1.5 --seed 1", 2, "--amount takes a number 0..1"},
      {"mutate " + a + " -o " + at("x.syx") + " --seed 1", 2, "no --amount given"},
      {"mutate " + a + " --amount 0.1", 2, "no output file"},
      {"mutate " + a + " -o " + at("x.syx") + " --amount 0.1 --seed -4", 2, "--seed takes"},
      {"mutate " + a + " -o " + at("x.syx") + " --amount 0.1 --lock vcf,dco3", 2, "unknown section 'dco3'"},
      {"mutate " + a + " -o " + at("x.syx") + " --amount 0.1 --frob", 2, "unknown option --frob"},
      {"breed " + a + " -o " + at("x.syx") + " --seed 1", 2, "two or more"},
      {"breed " + a + " " + b + " -o " + at("x.syx") + " --whole vcf=3", 2, "not 1..2"},
      {"morph " + a + " " + b + " -o " + at("x.syx"), 2, "no --at given"},
      {"morph " + a + " " + at("missing.syx") + " --at 0.5 -o " + at("x.syx"), 1, "missing.syx"},
      {"mutate " + std::string(ZEPHYRA_LIBRARY_BIN) + " -o " + at("x.syx") + " --amount 0.1", 1, "no JX-8P tone"},
      {"mutate " + fixture("bank-rom0.syx") + " --tone 33 -o " + at("x.syx") + " --amount 0.1", 1, "no tone 33"},
      {"mutate " + a + " -o " + at("nodir/x.syx") + " --amount 0.1 --seed 1", 1, "x.syx"},
      {"frobnicate", 2, "unknown command"},
  };
  for (const Case& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  // No failed run may leave an output file behind, not even one that got as far as reading its
  // input.
  EXPECT_FALSE(fs::exists(at("x.syx")));
  EXPECT_EQ(run("mutate --help").status, 0);
  EXPECT_EQ(run("--help").status, 0);
}

}  // namespace
}  // namespace zephyra
