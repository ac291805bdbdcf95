// zephyra-render: renders JX-8P tone files with Zephyra's built-in voice to WAV files.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render.h"
#include "synth/jx8p_format.h"

#ifndef ZEPHYRA_VERSION
// Lets the program compile when the build sets no version.
#define ZEPHYRA_VERSION "unknown"
#endif

namespace {

using namespace zephyra::render;

const char* const Usage =
    "Usage: zephyra-render TONE.syx -o OUT.wav [options]\n"
    "\n"
    "Renders a JX-8P tone file (any .syx file holding a whole-tone message) with Zephyra's\n"
    "built-in JX-8P voice to a 24-bit stereo WAV file.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     the WAV file to write (required; never the tone file itself)\n"
    "      --note N          MIDI note 0..127 (default 60)\n"
    "      --notes N,N,...   a chord: several notes at once (e.g. 60,64,67)\n"
    "      --velocity V      velocity 1..127 (default 100)\n"
    "      --length S        seconds the notes are held (default 2)\n"
    "      --release S|auto  seconds rendered after the note off (default 1); auto renders\n"
    "                        until the sound is below -90 dBFS (60 s at most)\n"
    "      --key-mode MODE   poly, unison or solo (default: the patch values the file\n"
    "                        carries, else poly)\n"
    "      --messages FILE   MIDI messages sent during the render: one per line, the time in\n"
    "                        seconds from the start, then the bytes in hexadecimal (SysEx too),\n"
    "                        e.g. \"0.5 F0 41 36 00 21 20 01 22 40 F7\"; '#' starts a comment\n"
    "      --tone N          which tone of a file with several (1 = the first, the default)\n"
    "      --all             every tone of the file, into OUT-01.wav, OUT-02.wav, ...\n"
    "      --sequence FILE   play a sequencer pattern with the tone instead of the notes\n"
    "                        (--length then gives the seconds played, default two passes)\n"
    "      --rate HZ         sample rate 8000..192000 (default 48000)\n"
    "  -h, --help            this text\n"
    "      --version         the program's version\n"
    "\n"
    "Options take their value as the next word or after '=' (--note=60, -oOUT.wav); '--' ends\n"
    "the options.\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be read or written, 2 wrong arguments.\n";

// The files zephyra-render reads are small (a bank of 64 tones is 5 KB); anything above this is
// not one of them.
constexpr off_t MaxInputBytes = 16 * 1024 * 1024;

// Returns the exit code for wrong arguments, so that main() can print and leave in one statement;
// fileError() does the same for files.
int usageError(const std::string& what) {
  std::fprintf(stderr, "zephyra-render: %s\nTry 'zephyra-render --help'.\n", what.c_str());
  return 2;
}

int fileError(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "zephyra-render: %s: %s\n", file.c_str(), what.c_str());
  return 1;
}

// Reads a whole file: only a regular file of at most MaxInputBytes (a FIFO, a device, a folder
// or /proc's endless files are refused before a byte is read).
bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error, struct stat* info) {
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO, so the type check
  // below is reached.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the opened descriptor, not the path, so the file checked is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    ::close(fd);
    return false;
  }
  if (st.st_size > MaxInputBytes) {
    error = "is too large (" + std::to_string(st.st_size) + " bytes) for a tone, sequence or message file";
    ::close(fd);
    return false;
  }
  out.clear();
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("read error: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if (out.size() > static_cast<std::size_t>(MaxInputBytes)) {  // it grew while being read
      error = "is too large for a tone, sequence or message file";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  // Handed out for isOneOf(), which needs the device and inode of each input.
  if (info) *info = st;
  return true;
}

// Accepts a number when it fills the whole text and lies in lo..hi; "60x", an empty text and NaN
// are refused. out changes on success alone, so a default in it survives a refusal.
bool parseNumber(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// Splits at the commas and replaces what out held. "60,64,67" gives three notes; a fraction, an
// empty field or more than 16 notes makes it return false, and out may then hold some of them.
// Notes given twice are kept twice.
bool parseNotes(const char* text, std::vector<int>& out) {
  out.clear();
  std::string s(text);
  std::size_t pos = 0;
  // The <= lets an empty last field be looked at: in "60," pos becomes 3, the length of the text,
  // and the empty field is refused. Without a further comma, pos ends one past the length and the
  // loop stops.
  while (pos <= s.size()) {
    const std::size_t comma = std::min(s.find(',', pos), s.size());
    double v = 0;
    if (!parseNumber(s.substr(pos, comma - pos).c_str(), 0, 127, v) || v != static_cast<int>(v)) return false;
    out.push_back(static_cast<int>(v));
    pos = comma + 1;
  }
  return !out.empty() && out.size() <= 16;
}

// OUT.wav -> OUT-07.wav
std::string numbered(const std::string& out, std::size_t index) {
  char num[32];
  // Two digits at least; index 100 gives "-100".
  std::snprintf(num, sizeof num, "-%02zu", index);
  const auto slash = out.find_last_of('/');
  const auto dot = out.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/OUT" becomes "v1.2/OUT-01.wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return out + num + ".wav";
  return out.substr(0, dot) + num + out.substr(dot);
}

// True when path names one of the files read (the same file, also through another name).
bool isOneOf(const std::string& path, const std::vector<struct stat>& inputs) {
  struct stat st {};
  // stat() follows symbolic links, and hard links share an inode, so other names of an input are
  // recognized as well. An output that does not exist yet cannot be an input.
  if (::stat(path.c_str(), &st) != 0) return false;
  for (const auto& in : inputs)
    if (in.st_dev == st.st_dev && in.st_ino == st.st_ino) return true;
  return false;
}

// Starts above the range of a character, so that no long option shares a value with 'o', 'h', ':'
// or '?' in the switch.
enum Opt { OptNote = 256, OptNotes, OptVelocity, OptLength, OptRelease, OptTone, OptAll, OptSequence, OptRate,
           OptKeyMode, OptMessages, OptVersion };

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, seqFile, msgFile;
  // Collects the options as they are read; what is not given keeps the defaults of NoteRender.
  NoteRender note;
  // lengthGiven tells a typed --length from the default, since a sequence has a default length of
  // its own.
  bool all = false, lengthGiven = false;
  double rate = 48000, toneIndex = 1;

  static const option longOptions[] = {
      {"output", required_argument, nullptr, 'o'},    {"help", no_argument, nullptr, 'h'},
      {"note", required_argument, nullptr, OptNote},  {"notes", required_argument, nullptr, OptNotes},
      {"velocity", required_argument, nullptr, OptVelocity}, {"length", required_argument, nullptr, OptLength},
      {"release", required_argument, nullptr, OptRelease},   {"tone", required_argument, nullptr, OptTone},
      {"all", no_argument, nullptr, OptAll},                 {"sequence", required_argument, nullptr, OptSequence},
      {"rate", required_argument, nullptr, OptRate},         {"key-mode", required_argument, nullptr, OptKeyMode},
      {"messages", required_argument, nullptr, OptMessages}, {"version", no_argument, nullptr, OptVersion},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the messages are the program's own
  for (;;) {
    const int prev = optind;
    // The leading colon in the option string makes getopt return ':' for a missing value, apart
    // from the '?' for an unknown option.
    const int c = getopt_long(argc, argv, ":o:h", longOptions, nullptr);
    if (c == -1) break;
    const char* arg = optarg;
    double v = 0;
    switch (c) {
      case 'h':
        std::fputs(Usage, stdout);
        return 0;
      case OptVersion:
        std::printf("zephyra-render %s\n", ZEPHYRA_VERSION);
        return 0;
      case 'o':
        output = arg;
        break;
      case OptSequence:
        seqFile = arg;
        break;
      case OptMessages:
        msgFile = arg;
        break;
      case OptNote:
        if (!parseNumber(arg, 0, 127, v)) return usageError("--note takes a MIDI note 0..127");
        // Replaces the list, as --notes does, so the last of the two options on the command line
        // counts.
        note.notes = {static_cast<int>(v)};
        break;
      case OptNotes:
        if (!parseNotes(arg, note.notes)) return usageError("--notes takes up to 16 MIDI notes 0..127 apart by commas (60,64,67)");
        break;
      case OptVelocity:
        if (!parseNumber(arg, 1, 127, v)) return usageError("--velocity takes 1..127");
        note.velocity = static_cast<int>(v);
        break;
      case OptLength:
        if (!parseNumber(arg, 0, 3600, v)) return usageError("--length takes seconds 0..3600");
        note.length = v;
        lengthGiven = true;
        break;
      case OptRelease:
        if (std::strcmp(arg, "auto") == 0) {
          // A marker instead of a number of seconds; the renderer finds the end itself.
          note.release = ReleaseAuto;
        } else {
          if (!parseNumber(arg, 0, 3600, v)) return usageError("--release takes seconds 0..3600 or auto");
          note.release = v;
        }
        break;
      case OptKeyMode:
        if (std::strcmp(arg, "poly") == 0) {
          note.keyMode = zephyra::synth::jx8p::keymode::Poly1;
        } else if (std::strcmp(arg, "unison") == 0) {
          note.keyMode = zephyra::synth::jx8p::keymode::Unison1;
        } else if (std::strcmp(arg, "solo") == 0) {
          note.keyMode = zephyra::synth::jx8p::keymode::Mono1;
        } else {
          return usageError("--key-mode takes poly, unison or solo");
        }
        break;
      case OptTone:
        if (!parseNumber(arg, 1, 100000, toneIndex)) return usageError("--tone takes a number from 1");
        break;
      case OptRate:
        if (!parseNumber(arg, 8000, 192000, rate)) return usageError("--rate takes 8000..192000");
        break;
      case OptAll:
        all = true;
        break;
      case ':':
        return usageError(std::string("missing value after ") + argv[prev < argc ? prev : argc - 1]);
      default: {
        // The word getopt stopped at (an unknown long option keeps its "=value" out).
        std::string word = prev < argc ? argv[prev] : "?";
        if (optopt != 0 && word.rfind("--", 0) != 0) word = std::string("-") + static_cast<char>(optopt);
        return usageError("unknown option " + word.substr(0, word.find('=')));
      }
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!input.empty()) return usageError("more than one tone file given");
    input = argv[i];
  }
  if (input.empty()) return usageError("no tone file given");
  if (output.empty()) return usageError("no output file given (-o OUT.wav)");

  std::vector<std::uint8_t> bytes;
  std::string error;
  // One entry for each input file, so that renderOne() can refuse to write over any of them. An
  // input added later has to be entered here too.
  std::vector<struct stat> read;
  struct stat st {};
  // All inputs are read and checked before the first rendering, so a bad sequence or message file
  // leaves no output behind.
  if (!readFile(input, bytes, error, &st)) return fileError(input, error);
  read.push_back(st);
  const std::vector<ToneEntry> tones = ReadTones(bytes);
  if (tones.empty()) return fileError(input, "no JX-8P tone in this file");

  std::optional<Sequence> seq;
  if (!seqFile.empty()) {
    std::vector<std::uint8_t> sb;
    if (!readFile(seqFile, sb, error, &st)) return fileError(seqFile, error);
    read.push_back(st);
    seq = ReadSequence(sb, &error);
    if (!seq) return fileError(seqFile, error);
    // Two passes of 8 steps, from milliseconds to seconds: a step of 125 ms gives 2 * 8 * 125 /
    // 1000 = 2 s. A --length on the command line takes precedence.
    if (!lengthGiven) note.length = 2 * 8 * StepIntervalMs(seq->tempo) / 1000.0;
  }
  if (!msgFile.empty()) {
    std::vector<std::uint8_t> mb;
    if (!readFile(msgFile, mb, error, &st)) return fileError(msgFile, error);
    read.push_back(st);
    const auto messages = ReadMessages(std::string(mb.begin(), mb.end()), &error);
    if (!messages) return fileError(msgFile, error);
    // The messages go into the same note that both render functions receive, so they apply to
    // notes and sequences alike.
    note.messages = *messages;
  }

  // Renders one tone into one file and returns the exit code, 0 or the 1 of fileError(). The
  // output is compared with the inputs before the rendering, so a refused path costs no time.
  auto renderOne = [&](const ToneEntry& t, const std::string& path) {
    if (isOneOf(path, read)) return fileError(path, "is a file being read: choose another output file");
    // A sequence takes the place of the notes, but note is still passed along for its other
    // settings, such as the length.
    const Audio audio = seq ? RenderSequence(t, *seq, note, static_cast<int>(rate)) : RenderNote(t, note, static_cast<int>(rate));
    std::string err;
    if (!WriteWav(path, audio, &err)) return fileError(path, err);
    std::printf("%s  %s\n", path.c_str(), t.name.empty() ? "(no name)" : t.name.c_str());
    return 0;
  };

  if (all) {
    // Checks every output name before the first file is written. Otherwise a clash at the third
    // tone would show up after two files had been made. With --all the value of --tone plays no
    // part.
    for (std::size_t k = 0; k < tones.size(); ++k)
      if (isOneOf(numbered(output, k + 1), read))
        return fileError(numbered(output, k + 1), "is a file being read: choose another output file");
    // Stops at the first tone that fails; the files written before it stay.
    for (std::size_t k = 0; k < tones.size(); ++k)
      if (const int rc = renderOne(tones[k], numbered(output, k + 1))) return rc;
    return 0;
  }
  const auto index = static_cast<std::size_t>(toneIndex);
  // --tone starts at 1, so index - 1 below cannot wrap; this test guards the upper end.
  if (index > tones.size())
    return fileError(input, "has " + std::to_string(tones.size()) + " tone(s), no tone " + std::to_string(index));
  return renderOne(tones[index - 1], output);
}
