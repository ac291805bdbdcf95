// zephyra-render as a user runs it: a valid WAV file for a tone, numbered files for a bank, a
// sequence played, and a clear error with a non-zero exit for a bad file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

using zephyra::test::CliRun;

// zephyra-render with these arguments; what it writes to both outputs in out.
CliRun run(const std::string& args) { return zephyra::test::runCommand(std::string(ZEPHYRA_RENDER_BIN) + " " + args); }

std::string fixture(const std::string& name) { return std::string(ZEPHYRA_FIXTURES) + "/tones/" + name; }

// When the file can't be opened, both members keep their zero values, so the format, channel and
// frame count checks fail instead of reading garbage.
struct Wav {
  SF_INFO info{};
  double peak = 0;
};
// Reads the file in blocks of 4096 floats and keeps the largest absolute value over all channels
// together. libsndfile scales integer samples to the range -1 to 1, so the peak is a fraction of
// full scale.
Wav readWav(const std::string& path) {
  Wav w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
  if (!f) return w;
  std::vector<float> buf(4096);
  sf_count_t n;
  // sf_read_float counts single samples, not frames, and needs a whole number of frames per
  // request: 4096 holds 2048 stereo frames. It returns 0 at the end, which ends the loop.
  while ((n = sf_read_float(f, buf.data(), static_cast<sf_count_t>(buf.size()))) > 0)
    for (sf_count_t i = 0; i < n; ++i) w.peak = std::max(w.peak, static_cast<double>(std::fabs(buf[static_cast<std::size_t>(i)])));
  sf_close(f);
  return w;
}

// Each test gets its own folder and loses it afterwards, so a WAV left by one test can't satisfy
// the existence or content checks of another.
class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("zephyra-render-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(RenderCli, WritesAValidWavOfTheRequestedLength) {
  const CliRun r = run(fixture("bright.syx") + " -o " + at("bright.wav") + " --note 57 --velocity 90 --length 1 --release 0.5");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("BRIGHT"), std::string::npos);
  const Wav w = readWav(at("bright.wav"));
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(w.info.channels, 2);
  EXPECT_EQ(w.info.samplerate, 48000);
  // One second of note plus 0.5 s of release at 48000 Hz: 1.5 * 48000 = 72000 frames.
  EXPECT_EQ(w.info.frames, 72000);
  EXPECT_GT(w.peak, 0.01);
  EXPECT_LT(w.peak, 1.0);
}

TEST_F(RenderCli, AllTonesOfABankIntoNumberedFiles) {
  const CliRun r = run(fixture("bank-rom0.syx") + " --all -o " + at("bank.wav") + " --length 0.2 --release 0.1 --rate 44100");
  ASSERT_EQ(r.status, 0) << r.out;
  for (int i = 1; i <= 32; ++i) {
    char name[32];
    // Numbers start at 1 and are padded to two digits: bank-01.wav to bank-32.wav, placed before
    // the extension of the name given to -o.
    std::snprintf(name, sizeof name, "bank-%02d.wav", i);
    const Wav w = readWav(at(name));
    EXPECT_EQ(w.info.samplerate, 44100) << name;
    // (0.2 + 0.1) s * 44100 Hz = 13230 frames.
    EXPECT_EQ(w.info.frames, 13230) << name;
  }
  EXPECT_FALSE(fs::exists(at("bank-33.wav")));
  EXPECT_NE(r.out.find("bank-01.wav  CATHEDRAL"), std::string::npos) << r.out;
}

TEST_F(RenderCli, PlaysASequence) {
  // Tempo 120 (62 ms steps), base note 48, a note on every step of the top row.
  std::vector<char> seq(110, 0);
  // Four identifying bytes, tempo and base note make six bytes; eight steps of 13 bytes follow,
  // and 6 + 8 * 13 gives the 110 bytes allocated.
  seq[0] = 'S', seq[1] = 'E', seq[2] = 'Q', seq[3] = '1', seq[4] = 120, seq[5] = 48;
  // Sets the first byte of each step, at offsets 6, 19, 32 and so on up to 97; the other twelve
  // stay 0.
  for (int step = 0; step < 8; ++step) seq[static_cast<std::size_t>(6 + step * 13)] = 127;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the renderer opens it.
  std::ofstream(at("demo.seq"), std::ios::binary).write(seq.data(), static_cast<std::streamsize>(seq.size()));
  // No --length is given, so the steps set the duration: 2 * 8 * 0.062 = 0.992 s, or 47616 frames,
  // and with 24000 frames of release 71616.
  const CliRun r = run(fixture("good-bass.syx") + " --sequence " + at("demo.seq") + " -o " + at("seq.wav") + " --release 0.5");
  ASSERT_EQ(r.status, 0) << r.out;
  const Wav w = readWav(at("seq.wav"));
  // Two passes of 8 steps of 62 ms, then the release.
  EXPECT_EQ(w.info.frames, static_cast<sf_count_t>(std::llround(0.992 * 48000) + 24000));
  EXPECT_GT(w.peak, 0.01);
}

TEST_F(RenderCli, BadInputFailsCleanly) {
  std::ofstream(at("text.syx")) << "not a tone file";
  std::ofstream(at("short.seq")) << "SEQ1";
  // Status 2 goes with a wrong command line, status 1 with a file that can't be used. The rows
  // hold only argument text, so the files they name can be created below, before the loop.
  const struct {
    const char* what;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"missing file", at("nothing.syx") + " -o " + at("out.wav"), 1, "No such file"},
      {"no tone in the file", at("text.syx") + " -o " + at("out.wav"), 1, "no JX-8P tone"},
      {"tone number beyond the file", fixture("bright.syx") + " --tone 2 -o " + at("out.wav"), 1, "no tone 2"},
      {"bad sequence file", fixture("bright.syx") + " --sequence " + at("short.seq") + " -o " + at("out.wav"), 1,
       "not a sequence file"},
      {"output folder missing", fixture("bright.syx") + " -o " + at("no/such/dir/out.wav"), 1, "out.wav"},
      {"no output", fixture("bright.syx"), 2, "no output file"},
      {"bad note", fixture("bright.syx") + " -o " + at("out.wav") + " --note 200", 2, "--note"},
      {"unknown option", fixture("bright.syx") + " -o " + at("out.wav") + " --loud", 2, "unknown option --loud"},
      {"a FIFO", at("fifo") + " -o " + at("out.wav"), 1, "not a regular file"},
      {"a device that never ends", "/dev/zero -o " + at("out.wav"), 1, "not a regular file"},
      {"a folder", dir.string() + " -o " + at("out.wav"), 1, "is a folder"},
      {"a file that cannot be read", "/proc/self/mem -o " + at("out.wav"), 1, "read error"},
      {"too large", at("huge.syx") + " -o " + at("out.wav"), 1, "too large"},
      {"a FIFO of messages", fixture("bright.syx") + " --messages " + at("fifo") + " -o " + at("out.wav"), 1,
       "not a regular file"},
      {"bad messages", fixture("bright.syx") + " --messages " + at("bad.txt") + " -o " + at("out.wav"), 1, "line 2"},
      {"bad key mode", fixture("bright.syx") + " -o " + at("out.wav") + " --key-mode duo", 2, "--key-mode"},
      {"bad chord", fixture("bright.syx") + " -o " + at("out.wav") + " --notes 60,,67", 2, "--notes"},
  };
  // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait forever and
  // hang the test.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::ofstream(at("bad.txt")) << "0 90 3C 64\n0.5 F0 41 XYZ\n";
  {
    std::ofstream huge(at("huge.syx"), std::ios::binary);
    // Seeking past the end and writing one byte gives a size of 17 MiB + 1 without writing the
    // rest. The enclosing block closes the stream before the loop runs.
    huge.seekp(17 * 1024 * 1024);
    huge.put('\0');
  }
  for (const auto& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    // The rows share one output name, so a file left by a failed run would also fail the rows
    // after it.
    EXPECT_FALSE(fs::exists(at("out.wav"))) << c.what;
  }
  const CliRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: zephyra-render TONE.syx -o OUT.wav"), std::string::npos);
  const CliRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zephyra-render ", 0), 0u) << version.out;

  // The output is never a file being read: the tone file stays as it was, also under another name.
  fs::copy_file(fixture("bright.syx"), at("mine.syx"));
  // A hard link is a second path to the same file, so comparing path text alone would not notice
  // it.
  fs::create_hard_link(at("mine.syx"), at("other-name.wav"));
  for (const std::string& out : {at("mine.syx"), at("other-name.wav")}) {
    const CliRun r = run(at("mine.syx") + " -o " + out);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("is a file being read"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(at("mine.syx")), 67u);
  }
}

// Reads the whole file at once and keeps the first channel, so the peak here covers that channel
// alone. If the file can't be opened, left is not touched; callers pass an empty vector.
Wav readWavSamples(const std::string& path, std::vector<float>& left) {
  Wav w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
  if (!f) return w;
  std::vector<float> buf(static_cast<std::size_t>(w.info.frames * w.info.channels));
  sf_readf_float(f, buf.data(), w.info.frames);
  sf_close(f);
  left.clear();
  // Samples are interleaved: in stereo, frame i has its first channel at index 2 * i.
  for (sf_count_t i = 0; i < w.info.frames; ++i) left.push_back(buf[static_cast<std::size_t>(i * w.info.channels)]);
  for (float x : left) w.peak = std::max(w.peak, static_cast<double>(std::fabs(x)));
  return w;
}

// Root mean square over the half-open range from..to. The range must not be empty, which would
// divide by zero, and must end within x.
double rmsOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

// GNU option syntax, a chord, the key mode, messages during the note and the automatic release.
TEST_F(RenderCli, ChordsKeyModesMessagesAndAnAutomaticRelease) {
  // A fifth (C and G) in each key mode: poly plays both notes, unison and solo the newest alone
  // (exactly as the G alone in that mode).
  auto render = [&](const std::string& args) {
    std::vector<float> x;
    const CliRun r = run(args + " --length=1 --release=0 -o" + at("k.wav") + " -- " + fixture("good-bass.syx"));
    EXPECT_EQ(r.status, 0) << r.out;
    readWavSamples(at("k.wav"), x);
    return x;
  };
  for (const char* mode : {"poly", "unison", "solo"}) {
    const auto fifth = render(std::string("--notes 60,67 --key-mode=") + mode);
    const auto g = render(std::string("--note 67 --key-mode ") + mode);
    // Two empty vectors would compare equal below, so the length is settled first.
    ASSERT_EQ(fifth.size(), 48000u);
    if (std::string(mode) == "poly") {
      EXPECT_NE(fifth, g);
    } else {
      EXPECT_EQ(fifth, g) << mode;
    }
  }
  EXPECT_NE(render("--note 67 --key-mode unison"), render("--note 67 --key-mode solo"));

  // The VCA level set to 0 half way through the note (a comment and a blank line too).
  std::vector<float> edited;
  std::ofstream(at("edit.txt")) << "# silence\n\n0.5 F0 41 36 00 21 20 01 29 00 F7\n";
  ASSERT_EQ(run(fixture("bright.syx") + " --note=60 --length 1 --release 0 --messages " + at("edit.txt") + " -o " + at("edit.wav")).status, 0);
  readWavSamples(at("edit.wav"), edited);
  ASSERT_EQ(edited.size(), 48000u);
  // Frames 12000 to 24000 are 0.25 s to 0.5 s, just before the message. This level must be
  // audible, as the next check is relative to it.
  EXPECT_GT(rmsOf(edited, 12000, 24000), 0.001);
  // Starts at 0.55 s, leaving 50 ms for the level to fall; a factor of 0.01 is 40 dB down.
  EXPECT_LT(rmsOf(edited, 26400, 48000), 0.01 * rmsOf(edited, 12000, 24000)) << "silent after the message";

  // --release auto: until the tail is below -90 dBFS, and no longer than a fixed release would be.
  std::vector<float> tail;
  const CliRun r = run(fixture("stab-orch.syx") + " --length 0.5 --release auto -o " + at("tail.wav"));
  ASSERT_EQ(r.status, 0) << r.out;
  readWavSamples(at("tail.wav"), tail);
  // The note takes 24000 frames, so the last 4800 frames (0.1 s) examined below lie wholly in the
  // release.
  ASSERT_GT(tail.size(), 24000u + 4800u);
  EXPECT_LT(tail.size(), 24000u + 60u * 48000u);
  float last = 0;
  for (std::size_t i = tail.size() - 4800; i < tail.size(); ++i) last = std::max(last, std::fabs(tail[i]));
  // -90 dBFS is 10^(-90/20), about 3.16e-5, rounded up slightly here.
  EXPECT_LT(last, 3.2e-5f);
}

}  // namespace
