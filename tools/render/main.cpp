// zephyra-render: renders JX-8P tone files with Zephyra's built-in voice to WAV files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render.h"

namespace {

using namespace zephyra::render;

// Turns command line arguments into one or more WAV files. main parses all arguments first, then
// reads the tone file and the optional sequence, and only then renders, so wrong arguments are
// reported before any file is opened. Helpers report a failure on stderr and return the exit
// status, which main passes straight on.
const char* const Usage =
    "Usage: zephyra-render TONE.syx -o OUT.wav [options]\n"
    "\n"
    "Renders a JX-8P tone file (any .syx file holding a whole-tone message) with Zephyra's\n"
    "built-in JX-8P voice to a 24-bit stereo WAV file.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    the WAV file to write (required)\n"
    "  --note N             MIDI note 0..127 (default 60)\n"
    "  --velocity V         velocity 1..127 (default 100)\n"
    "  --length S           seconds the note is held (default 2)\n"
    "  --release S          seconds rendered after the note off (default 1)\n"
    "  --tone N             which tone of a file with several (1 = the first, the default)\n"
    "  --all                every tone of the file, into OUT-01.wav, OUT-02.wav, ...\n"
    "  --sequence FILE.seq  play a sequencer pattern with the tone instead of one note\n"
    "                       (--length then gives the seconds played, default two passes)\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  -h, --help           this text\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be read or written, 2 wrong arguments.\n";

// Returns the exit status 2, so a caller can report and leave in one statement.
int usageError(const std::string& what) {
  std::fprintf(stderr, "zephyra-render: %s\nTry 'zephyra-render --help'.\n", what.c_str());
  return 2;
}

int fileError(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "zephyra-render: %s: %s\n", file.c_str(), what.c_str());
  return 1;
}

// Fills error only on failure. An empty file counts as a success and leaves out empty.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A stream need not set errno when opening fails, so a zero falls back to the text for a
    // missing file.
    error = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  // Stream buffer iterators take every byte as it is; formatted reading would skip whitespace
  // bytes.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

// Accepts the text only if all of it is a number within lo..hi, and leaves out unchanged
// otherwise.
bool parseNumber(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would look like a
  // failure.
  errno = 0;
  const double v = std::strtod(text, &end);
  // The range test is written as a negation so that "nan" fails too, since every comparison with
  // it is false. Text such as "60x" fails because end stops at the x.
  if (end == text || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// OUT.wav -> OUT-07.wav
std::string numbered(const std::string& out, std::size_t index) {
  char num[32];
  // Two digits are the minimum, not a limit: 7 gives -07 and 100 gives -100.
  std::snprintf(num, sizeof num, "-%02zu", index);
  const auto slash = out.find_last_of('/');
  const auto dot = out.find_last_of('.');
  // A dot before the last slash belongs to a directory, so "a.b/out" becomes "a.b/out-01.wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return out + num + ".wav";
  return out.substr(0, dot) + num + out.substr(dot);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, seqFile;
  NoteRender note;
  bool all = false, lengthGiven = false;
  double rate = 48000, toneIndex = 1;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an option
    // or file.
    auto value = [&](double lo, double hi, double& out) {
      if (i + 1 >= argc) return false;
      return parseNumber(argv[++i], lo, hi, out);
    };
    double v = 0;
    if (a == "-h" || a == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= argc) return usageError("missing file after " + a);
      output = argv[++i];
    } else if (a == "--sequence") {
      if (i + 1 >= argc) return usageError("missing file after --sequence");
      seqFile = argv[++i];
    } else if (a == "--note") {
      if (!value(0, 127, v)) return usageError("--note takes a MIDI note 0..127");
      // Fractions pass the range check and are cut off here: 60.9 plays note 60.
      note.note = static_cast<int>(v);
    } else if (a == "--velocity") {
      if (!value(1, 127, v)) return usageError("--velocity takes 1..127");
      note.velocity = static_cast<int>(v);
    } else if (a == "--length") {
      if (!value(0, 3600, v)) return usageError("--length takes seconds 0..3600");
      note.length = v;
      lengthGiven = true;
    } else if (a == "--release") {
      if (!value(0, 3600, v)) return usageError("--release takes seconds 0..3600");
      note.release = v;
    } else if (a == "--tone") {
      if (!value(1, 100000, toneIndex)) return usageError("--tone takes a number from 1");
    } else if (a == "--rate") {
      if (!value(8000, 192000, rate)) return usageError("--rate takes 8000..192000");
    } else if (a == "--all") {
      all = true;
    } else if (!a.empty() && a[0] == '-') {
      // Must come after the known options. A tone file whose name begins with a dash needs a path
      // such as ./-x.syx.
      return usageError("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      return usageError("more than one tone file given");
    }
  }
  // Checked after the loop because options and the file may come in any order.
  if (input.empty()) return usageError("no tone file given");
  if (output.empty()) return usageError("no output file given (-o OUT.wav)");

  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readFile(input, bytes, error)) return fileError(input, error);
  const std::vector<ToneEntry> tones = ReadTones(bytes);
  if (tones.empty()) return fileError(input, "no JX-8P tone in this file");

  // Stays empty without --sequence, which is how renderOne chooses between a note and a pattern.
  std::optional<Sequence> seq;
  if (!seqFile.empty()) {
    std::vector<std::uint8_t> sb;
    if (!readFile(seqFile, sb, error)) return fileError(seqFile, error);
    seq = ReadSequence(sb, &error);
    if (!seq) return fileError(seqFile, error);
    // Two passes of 8 steps, turned from milliseconds into seconds: a step of 250 ms gives 16 *
    // 250 / 1000 = 4 seconds. A given --length wins.
    if (!lengthGiven) note.length = 2 * 8 * StepIntervalMs(seq->tempo) / 1000.0;
  }

  // Returns an exit status. It reads note and seq by reference, so both must be final before the
  // first call.
  auto renderOne = [&](const ToneEntry& t, const std::string& path) {
    const Audio audio = seq ? RenderSequence(t, *seq, note.length, note.release, static_cast<int>(rate))
                            : RenderNote(t, note, static_cast<int>(rate));
    std::string err;
    if (!WriteWav(path, audio, &err)) return fileError(path, err);
    std::printf("%s  %s\n", path.c_str(), t.name.empty() ? "(no name)" : t.name.c_str());
    return 0;
  };

  if (all) {
    // Stops at the first failure and returns its status; files already written stay. File numbers
    // start at 1, like --tone.
    for (std::size_t k = 0; k < tones.size(); ++k)
      if (const int rc = renderOne(tones[k], numbered(output, k + 1))) return rc;
    return 0;
  }
  // The parser allows nothing below 1, so index - 1 cannot wrap around.
  const auto index = static_cast<std::size_t>(toneIndex);
  if (index > tones.size())
    return fileError(input, "has " + std::to_string(tones.size()) + " tone(s), no tone " + std::to_string(index));
  return renderOne(tones[index - 1], output);
}
