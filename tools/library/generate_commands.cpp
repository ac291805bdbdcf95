/*
 * Makes new tones out of tones read from files: one changed at random, several bred together, or
 * two interpolated. A command has parse() turn its words into a Common, checks the number of files
 * and, where it takes one, the section list, and then loads each source into a FileTone. The
 * functions of tone/tone_generate.h compute the result, and writeTone() stores it with the channel
 * and patch of one of the sources. Arguments are checked before a tone file is opened and the
 * output is written last, so an earlier failure leaves the output path as it was.
 */
#include "generate_commands.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tone/jx8p_protocol.h"
#include "tone/tone_file.h"
#include "tone/tone_generate.h"

namespace zephyra::cli {

namespace {

// parse() prints this for --help. The section keys are listed again in the message of
// parseSections(), and both lists have to agree with what SectionFromKey() accepts.
const char* const MutateUsage =
    "Usage: zephyra-library mutate IN.syx -o OUT.syx --amount A [--seed S] [--lock SECTIONS]\n"
    "\n"
    "Writes a mutant of the tone in IN.syx: every level (slider, tune knob) of an unlocked\n"
    "section moves by at most A x 127, every switch changes its position with probability A.\n"
    "The name stays. The same seed gives the same tone.\n"
    "\n"
    "  -o, --output FILE   the tone file to write (required)\n"
    "  --amount A          0..1 (required)\n"
    "  --seed S            a whole number (default: drawn from the clock and reported)\n"
    "  --lock SECTIONS     sections left alone, separated by commas:\n"
    "                      dco1,dco2,mixer,vcf,vca,lfo,env1,env2,chorus\n"
    "                      (dco1 includes DCO DYNAMICS and ENV MODE; vca its ENV MODE and DYNAMICS)\n"
    "  --tone N            which tone of a file with several (1 = the first, the default)\n";

const char* const BreedUsage =
    "Usage: zephyra-library breed A.syx B.syx [C.syx ...] -o OUT.syx [--seed S] [--whole SECTIONS]\n"
    "\n"
    "Writes a child of two or more tones: every level a random value between the parents',\n"
    "every switch one parent's. The name is the first parent's. The same seed gives the same tone.\n"
    "\n"
    "  -o, --output FILE   the tone file to write (required)\n"
    "  --seed S            a whole number (default: drawn from the clock and reported)\n"
    "  --whole SECTIONS    sections taken whole from one parent, separated by commas; SECTION=N\n"
    "                      takes it from parent N (1 = the first file), else the seed draws one:\n"
    "                      dco1,dco2,mixer,vcf,vca,lfo,env1,env2,chorus\n";

const char* const MorphUsage =
    "Usage: zephyra-library morph A.syx B.syx --at X -o OUT.syx\n"
    "\n"
    "Writes the tone at X between A (X = 0: A's parameters) and B (X = 1: B's): levels\n"
    "interpolated, switches and the name from the nearer side (B from 0.5 on).\n"
    "\n"
    "  -o, --output FILE   the tone file to write (required)\n"
    "  --at X              0..1 (required)\n";

// A tone as read from a file, with what is needed to write it back in the same form.
struct FileTone {
  ToneArray tone{};
  // Holds a value when a patch message directly followed the tone; composeFile() then writes a
  // second message.
  std::optional<std::array<std::uint8_t, jx8p::PatchPairs>> patch;
  // The low four bits of the channel byte, so 0..15; the headers written later reuse it.
  std::uint8_t channel = 0;
};

// Finds tone number which, counted from 1, by passing over messages of other kinds. On failure the
// message is already printed and rc holds the exit code; on success rc is not touched. With the
// messages tone, patch, tone and which = 2, the count reaches 2 at k = 2, and no patch is taken
// because nothing follows.
bool loadTone(const std::string& path, std::size_t which, FileTone& out, int& rc) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readFile(path, bytes, error)) {
    rc = fileError(path, error);
    return false;
  }
  const std::vector<ToneFileMessage> msgs = ReadToneFileMessages(bytes);
  std::size_t seen = 0;
  for (std::size_t k = 0; k < msgs.size(); ++k) {
    if (msgs[k].kind != ToneFileItem::Tone) continue;
    if (++seen != which) continue;
    out.tone = msgs[k].tone;
    // The offset counts within bytes, so this must be the same buffer that the messages were read
    // from.
    out.channel = bytes[msgs[k].offset + jx8p::AtChannel] & 0x0F;
    if (k + 1 < msgs.size() && msgs[k + 1].kind == ToneFileItem::Patch) out.patch = msgs[k + 1].patch;
    return true;
  }
  // The loop has run to its end here, so seen is the number of tones in the whole file and can be
  // reported.
  if (seen == 0)
    rc = fileError(path, "no JX-8P tone in this file");
  else
    rc = fileError(path, "has " + std::to_string(seen) + " tone(s), no tone " + std::to_string(which));
  return false;
}

// The file as the program writes a JX-8P tone: the whole tone, and the patch pairs when the
// tone came with them. Values are written as stored.
std::vector<std::uint8_t> composeFile(const ToneArray& tone, const FileTone& like) {
  std::vector<std::uint8_t> b;
  // The channel comes from the source file, the parameters from the new tone.
  const auto h = jx8p::MakeHeader(jx8p::OpAllParams, like.channel, jx8p::FormatJx8p, jx8p::LevelTone, jx8p::Group);
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), tone.begin(), tone.end());
  b.push_back(jx8p::Eox);
  if (like.patch) {
    const auto ph =
        jx8p::MakeHeader(jx8p::OpIndividual, like.channel, jx8p::FormatJx8p, jx8p::LevelPatch, jx8p::Group);
    b.insert(b.end(), ph.begin(), ph.end());
    // Each value is preceded by its index: a patch starting 5, 9 is written as 0 5 1 9 and so on.
    for (std::size_t i = 0; i < like.patch->size(); ++i) {
      b.push_back(static_cast<std::uint8_t>(i));
      b.push_back((*like.patch)[i]);
    }
    b.push_back(jx8p::Eox);
  }
  return b;
}

// Takes the parameters and the printed name from tone, the channel and patch from like. The line
// on stdout follows the rename, so a script that reads it finds the finished file in place.
int writeTone(const std::string& path, const ToneArray& tone, const FileTone& like) {
  std::string error;
  if (!writeFileAtomic(path, composeFile(tone, like), error)) return fileError(path, error);
  const std::string name = PrintableToneName(tone);
  std::printf("%s  %s\n", path.c_str(), name.empty() ? "(no name)" : name.c_str());
  return ExitOk;
}

std::uint64_t clockSeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The words shared by the three commands; the rest is left to each.
struct Common {
  std::vector<std::string> files;
  std::string output;
  // Empty when --seed was not given, which makes seedOf() draw one. 0 is a valid seed, so no
  // number could mark that case.
  std::optional<std::uint64_t> seed;
  std::optional<double> number;  // --amount or --at
  std::string sections;          // --lock or --whole
  std::size_t tone = 1;
};

// Reads the words; returns -1 when the command is to go on, else its exit code.
int parse(std::string_view cmd, const Args& args, const char* usage, std::string_view numberOption,
          std::string_view sectionOption, bool seeded, Common& c) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as the option's value and moves i past it, so that the loop does not
    // read it again as a file. Null when the words have run out. The value may itself begin with a
    // dash.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "-h" || a == "--help") {
      std::fputs(usage, stdout);
      return ExitOk;
    } else if (a == "-o" || a == "--output") {
      const std::string* v = value();
      if (!v) return usageError(cmd, "missing file after " + a);
      c.output = *v;
    } else if (!numberOption.empty() && a == numberOption) {
      const std::string* v = value();
      if (!v || !(c.number = parseNumber(*v, 0, 1))) return usageError(cmd, a + " takes a number 0..1");
    } else if (seeded && a == "--seed") {
      const std::string* v = value();
      if (!v || !(c.seed = parseSeed(*v))) return usageError(cmd, "--seed takes a whole number 0 or more");
    } else if (!sectionOption.empty() && a == sectionOption) {
      const std::string* v = value();
      if (!v) return usageError(cmd, "missing sections after " + a);
      c.sections = *v;
    } else if (cmd == "mutate" && a == "--tone") {
      const std::string* v = value();
      const auto n = v ? parseNumber(*v, 1, 100000) : std::nullopt;
      // Refuses fractions: 2.5 cast to a whole number is 2, which differs. The upper limit in the
      // line above keeps the cast within range.
      if (!n || *n != static_cast<double>(static_cast<std::size_t>(*n)))
        return usageError(cmd, "--tone takes a number from 1");
      c.tone = static_cast<std::size_t>(*n);
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError(cmd, "unknown option " + a);
    } else {
      c.files.push_back(a);
    }
  }
  if (c.output.empty()) return usageError(cmd, "no output file given (-o OUT.syx)");
  // A command without a number option has to fill c.number before calling parse(), or it would
  // always end here.
  if (!c.number) return usageError(cmd, std::string("no ") + std::string(numberOption) + " given");
  return -1;
}

// "vcf,env2=1" -> the sections and, where given, the parent (0-based) each comes from.
bool parseSections(std::string_view list, SectionSet& set, std::array<std::optional<int>, ToneSectionCount>* from,
                   std::size_t parents, std::string& error) {
  // In "vcf,env2=1" the first pass marks vcf without a parent, the second marks env2 with parent
  // 0. Empty items, as in "vcf,,lfo", are passed over, and an empty list succeeds with nothing
  // marked. When a section is named twice, the later item decides its parent.
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // Without the test, npos + 1 would wrap to 0 and the last item would be read again without
    // end.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    std::optional<int> parent;
    const auto eq = item.find('=');
    if (eq != std::string_view::npos) {
      // mutate passes a null from, so n stays empty and "vcf=1" is refused as an unknown section.
      const auto n = from ? parseNumber(item.substr(eq + 1), 1, static_cast<double>(parents)) : std::nullopt;
      if (!n || *n != static_cast<double>(static_cast<int>(*n))) {
        error = from ? "parent number in '" + std::string(item) + "' is not 1.." + std::to_string(parents)
                     : "unknown section '" + std::string(item) + "'";
        return false;
      }
      parent = static_cast<int>(*n) - 1;
      item = item.substr(0, eq);
    }
    const auto s = SectionFromKey(item);
    if (!s) {
      error = "unknown section '" + std::string(item) + "' (dco1,dco2,mixer,vcf,vca,lfo,env1,env2,chorus)";
      return false;
    }
    set[static_cast<std::size_t>(*s)] = true;
    if (from) (*from)[static_cast<std::size_t>(*s)] = parent;
  }
  return true;
}

// A drawn seed is reported on stderr, apart from the result line on stdout, so that the run can be
// repeated with --seed.
std::uint64_t seedOf(const Common& c) {
  if (c.seed) return *c.seed;
  const std::uint64_t s = clockSeed();
  std::fprintf(stderr, "seed %llu\n", static_cast<unsigned long long>(s));
  return s;
}

}  // namespace

int RunMutate(const Args& args) {
  Common c;
  if (const int rc = parse("mutate", args, MutateUsage, "--amount", "--lock", true, c); rc >= 0) return rc;
  if (c.files.size() != 1) return usageError("mutate", "give one tone file");
  SectionSet locked{};
  std::string error;
  if (!parseSections(c.sections, locked, nullptr, 0, error)) return usageError("mutate", error);
  FileTone in;
  int rc = 0;
  if (!loadTone(c.files[0], c.tone, in, rc)) return rc;
  // The seed is settled after the tone has loaded, so a file that cannot be used reports no seed.
  ToneRng rng(seedOf(c));
  return writeTone(c.output, MutateTone(in.tone, *c.number, locked, rng), in);
}

int RunBreed(const Args& args) {
  Common c;
  c.number = 0;  // breed takes no number
  if (const int rc = parse("breed", args, BreedUsage, "", "--whole", true, c); rc >= 0) return rc;
  // Has to come before parseSections(), since the number of files is the upper limit for N in
  // SECTION=N.
  if (c.files.size() < 2) return usageError("breed", "give two or more tone files");
  SectionSet whole{};
  std::array<std::optional<int>, ToneSectionCount> from{};
  std::string error;
  if (!parseSections(c.sections, whole, &from, c.files.size(), error)) return usageError("breed", error);
  std::vector<FileTone> parents(c.files.size());
  for (std::size_t k = 0; k < c.files.size(); ++k) {
    int rc = 0;
    if (!loadTone(c.files[k], 1, parents[k], rc)) return rc;
  }
  // Keeps the order of the command line, which the parent indices in from refer to.
  std::vector<ToneArray> tones;
  for (const FileTone& t : parents) tones.push_back(t.tone);
  ToneRng rng(seedOf(c));
  // The child is stored with the first parent's channel and patch.
  return writeTone(c.output, BreedTones(tones, whole, rng, from), parents.front());
}

int RunMorph(const Args& args) {
  Common c;
  if (const int rc = parse("morph", args, MorphUsage, "--at", "", false, c); rc >= 0) return rc;
  if (c.files.size() != 2) return usageError("morph", "give two tone files");
  FileTone a, b;
  int rc = 0;
  // The || stops at the first file that fails, so rc and the printed message belong to that one.
  if (!loadTone(c.files[0], 1, a, rc) || !loadTone(c.files[1], 1, b, rc)) return rc;
  // The channel and patch switch sides at 0.5 as well: at 0.49 they are A's, at exactly 0.5 they
  // are B's.
  return writeTone(c.output, MorphTones(a.tone, b.tone, *c.number), *c.number >= 0.5 ? b : a);
}

}  // namespace zephyra::cli
