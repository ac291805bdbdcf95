// Files from outside the program (the command line, a drop, a second start): each opens as
// File > Open opens it, with the same questions, and a bad file gets the usual message while the
// program goes on with the next one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/tone_files.h"
#include "hosts/headless/memory_fs.h"
#include "library/library_window.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/open_files.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A whole-tone message named `name` (padded to 10 characters) with plain parameter values.
Bytes toneMessage(const std::string& name) {
  Bytes b{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  const std::string padded = (name + "          ").substr(0, 10);
  b.insert(b.end(), padded.begin(), padded.end());
  for (int i = 10; i < 59; ++i) b.push_back(static_cast<std::uint8_t>(i));
  b.push_back(0xF7);
  return b;
}

Bytes seqFile(int tempo, int baseNote, std::uint8_t firstCell = 0) {
  std::array<std::uint8_t, 104> cells{};
  cells[0] = firstCell;
  return EncodeSequenceFile(tempo, baseNote, cells);
}

class OpenFilesTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    midi().clear();
  }
  std::string name() { return ToneNameFromData(p()); }
  std::string toneFile(const std::string& file, const std::string& toneName) {
    writeBytes(tmp.file(file), toneMessage(toneName));
    return tmp.file(file);
  }
  std::string seqPath(const std::string& file, int tempo) {
    writeBytes(tmp.file(file), seqFile(tempo, 48, 127));
    return tmp.file(file);
  }
};

TEST(OutsideFileKind, FromTheNameOrElseTheSignature) {
  const Bytes seq{'S', 'E', 'Q', '1', 30, 48};
  const Bytes tone{0xF0, 0x41, 0x35};
  const struct {
    const char* path;
    Bytes head;
    OutsideFileKind kind;
  } cases[] = {
      {"/t/a.seq", tone, OutsideFileKind::Sequence},    // the name wins over the bytes
      {"/t/A.SEQ", {}, OutsideFileKind::Sequence},
      {"/t/b.Syx", seq, OutsideFileKind::Tone},
      {"/t/pattern", seq, OutsideFileKind::Sequence},   // no known name: the signature
      {"/t/dump.bin", tone, OutsideFileKind::Tone},
      {"/t/empty", {}, OutsideFileKind::Tone},
      {"/t/x.seq/tone", tone, OutsideFileKind::Tone},   // a dot in a folder name is no extension
      {"/t/seq", {'S', 'E'}, OutsideFileKind::Tone},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfOutsideFile(c.path, c.head), c.kind) << c.path;
}

TEST_F(OpenFilesTest, AToneFileAndASequenceOpenAsFileOpenOpensThem) {
  const std::string tone = fixture("tones/bright.syx");
  const std::string seq = seqPath("pattern.seq", 100);
  ASSERT_FALSE(p().seq.SequencerOpen);

  OpenFilesFromOutside(p(), {tone, seq});

  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(name(), "BRIGHT");
  EXPECT_EQ(p().tone.CurrentToneFile, tone);
  EXPECT_EQ(p().main->caption, "Zephyra - " + [&] {
    std::string u = tone;
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return u;
  }());
  EXPECT_EQ(p().shell.RecentTones[0], tone);
  EXPECT_TRUE(p().main->Menu_File_Save.enabled);
  // With Auto Send the synthesizer gets the tone as it is read.
  const std::vector<Bytes> messages = midi().messages();
  ASSERT_FALSE(messages.empty());
  const Bytes& sent = messages.front();
  ASSERT_GE(sent.size(), 67u);
  EXPECT_EQ(std::string(sent.begin() + 7, sent.begin() + 13), "BRIGHT");

  // The sequence comes up in the Sequencer with its tempo and cells.
  ASSERT_TRUE(p().seq.SequencerOpen);
  EXPECT_TRUE(host.headlessUi().isShown(*p().sequencer));
  EXPECT_EQ(p().sequencer->Seq_Tempo.value, 100);
  EXPECT_EQ(p().seq.SeqCells[0], 127);
  EXPECT_EQ(p().seq.CurrentSeqFile, seq);
  EXPECT_EQ(p().shell.RecentSequences[0], seq);
}

// A file of several tones (a bank, a cartridge) opens in the Library, asking nothing about the
// Editor's tone; a single tone opens in the Editor; a drop on the Library opens there.
TEST_F(OpenFilesTest, ABankOpensInTheLibraryAndASingleToneInTheEditor) {
  Bytes bank = toneMessage("FIRST");
  const Bytes second = toneMessage("SECOND");
  bank.insert(bank.end(), second.begin(), second.end());
  writeBytes(tmp.file("bank.syx"), bank);
  const std::string rom = tmp.file("rom.syx");
  writeBytes(rom, [] {
    std::ifstream f(fixture("tones/bank-rom0.syx"), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }());
  const auto editorTone = p().tone.ToneData;
  p().tone.ToneSaved = false;

  OpenFilesFromOutside(p(), {tmp.file("bank.syx")});
  ASSERT_TRUE(p().library && p().library->visible);
  EXPECT_EQ(p().library->library().size(), 2u);
  EXPECT_EQ(p().library->library().name(1), "SECOND");
  EXPECT_EQ(p().tone.ToneData, editorTone);
  EXPECT_TRUE(host.boxes.empty());

  OpenFilesFromOutside(p(), {rom});
  EXPECT_EQ(p().library->library().size(), 32u);
  EXPECT_EQ(p().library->library().path(), rom);

  // A single tone: the Editor's, with its question first.
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  OpenFilesFromOutside(p(), {toneFile("one.syx", "ONE")});
  EXPECT_EQ(name(), "ONE");
  EXPECT_EQ(p().library->library().size(), 32u);

  // Dropped on the Library, the single tone opens there.
  OpenFilesInLibrary(p(), {tmp.file("one.syx")});
  EXPECT_EQ(p().library->library().size(), 1u);
  EXPECT_EQ(p().library->library().name(0), "ONE");
}

// The Library's Open dialog previews a bank by its first tone and asks nothing.
TEST_F(OpenFilesTest, PreviewingABankForTheLibraryAsksNothing) {
  Bytes bank = toneMessage("FIRST");
  const Bytes second = toneMessage("SECOND");
  bank.insert(bank.end(), second.begin(), second.end());
  writeBytes(tmp.file("bank.syx"), bank);
  p().shell.ToneDialogMode = "OpenPath";
  EXPECT_FALSE(LoadToneFile(p(), tmp.file("bank.syx"), "Soundcheck"));
  EXPECT_TRUE(p().tone.ToneFound);
  EXPECT_EQ(name(), "FIRST");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(OpenFilesTest, ChangesAreAskedForFirst) {
  const std::string seq = seqPath("next.seq", 60);
  writeBytes(tmp.file("bank.syx"), toneMessage("SECOND"));

  p().tone.ToneSaved = false;
  p().seq.SequenceSaved = false;
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  host.expectBox(MsgAnswer::No, "Save actual SEQUENCE first?");
  OpenFilesFromOutside(p(), {tmp.file("bank.syx"), seq});
  EXPECT_EQ(host.pendingAnswers(), 0u);
  EXPECT_EQ(name(), "SECOND");
  EXPECT_EQ(p().seq.CurrentSeqFile, seq);

  // Yes with a cancelled Save As keeps the changed tone: nothing is loaded.
  std::vector<std::string> dialogs;
  p().dialogs.toneDialog = [&](const std::string& mode, const std::string&) {
    dialogs.push_back(mode);
    return std::string();
  };
  p().tone.ToneData[0] = 'Z';
  p().tone.ToneSaved = false;
  host.expectBox(MsgAnswer::Yes, "Save actual TONE first?");
  OpenFilesFromOutside(p(), {toneFile("other.syx", "OTHER")});
  EXPECT_EQ(dialogs, std::vector<std::string>{"SaveAs"});
  EXPECT_EQ(name(), "ZECOND");
  EXPECT_EQ(p().tone.CurrentToneFile, tmp.file("bank.syx"));
}

TEST_F(OpenFilesTest, ABadFileGetsTheUsualMessageAndTheNextFileStillOpens) {
  writeBytes(tmp.file("noise.syx"), Bytes{0x01, 0x02, 0x03});
  Bytes cut = toneMessage("CUT");
  cut.resize(30);
  writeBytes(tmp.file("cut.syx"), cut);
  writeBytes(tmp.file("short.seq"), Bytes{'S', 'E', 'Q', '1', 30});
  writeBytes(tmp.file("still.seq"), seqFile(0, 48));
  writeBytes(tmp.file("empty.syx"), Bytes{});
  ASSERT_EQ(::mkfifo(tmp.file("fifo.syx").c_str(), 0600), 0);
  std::filesystem::create_symlink(tmp.file("loop-b.syx"), tmp.file("loop-a.syx"));
  std::filesystem::create_symlink(tmp.file("loop-a.syx"), tmp.file("loop-b.syx"));
  const struct {
    std::string file, message;
  } cases[] = {
      {tmp.file("missing.syx"), "File not found: " + tmp.file("missing.syx")},
      {tmp.file("noise.syx"), "Wrong MIDI system exclusive data!"},
      {tmp.file("cut.syx"), "Error 62: Input past end of file"},
      {tmp.file("missing.seq"), "File not found: " + tmp.file("missing.seq")},
      {tmp.file("short.seq"), "Wrong SEQUENCE format!"},
      {tmp.file("still.seq"), "Error 11: Division by zero"},
      // What the loads cannot say without the path: the path comes with it.
      {tmp.file("fifo.syx"), "Not a file (a device or a pipe): " + tmp.file("fifo.syx")},
      {"/dev/zero", "Not a file (a device or a pipe): /dev/zero"},
      {tmp.file("loop-a.syx"), "Error 75: Path/File access error: " + tmp.file("loop-a.syx")},
      {tmp.file("empty.syx"), "The file is empty: " + tmp.file("empty.syx")},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string good = toneFile("good" + std::to_string(k++) + ".syx", "GOOD");
    p().tone.ToneData[0] = 'X';
    host.boxes.clear();
    host.expectBox(MsgAnswer::OK, c.message);
    OpenFilesFromOutside(p(), {c.file, good});
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.pendingAnswers(), 0u);
    // The program is still up, and the good file after the bad one was opened.
    ASSERT_TRUE(p().main);
    EXPECT_TRUE(host.headlessUi().isShown(*p().main));
    EXPECT_EQ(name(), "GOOD");
    EXPECT_EQ(p().tone.CurrentToneFile, good);
    // A sequence that cannot be read does not bring up the Sequencer.
    EXPECT_FALSE(p().seq.SequencerOpen);
  }
}

// A handed-over file that says it is huge (a sparse file of gigabytes) is refused by its size
// and not read at all, whatever its name: not to tell its kind, not to see whether the
// Sequencer should come up.
TEST_F(OpenFilesTest, AHugeFileIsRefusedWithoutBeingRead) {
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  platform::MemoryFileSystem& fs = *mem;
  fs.addFile("/in/huge", seqFile(90, 48)).size = 2ull << 30;
  fs.addFile("/in/huge.seq", seqFile(90, 48)).size = 2ull << 30;
  host.setFileSystem(std::move(mem));
  host.boxes.clear();
  host.expectBox(MsgAnswer::OK);
  host.expectBox(MsgAnswer::OK);
  OpenFilesFromOutside(p(), {"/in/huge", "/in/huge.seq"});
  EXPECT_EQ(fs.reads, 0);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "File too large (more than 16 MB): /in/huge");
  EXPECT_EQ(host.boxes[1].text, "File too large (more than 16 MB): /in/huge.seq");
  EXPECT_FALSE(p().seq.SequencerOpen);
}

TEST_F(OpenFilesTest, APlayingSequenceStopsAsWhenTheFileMenuOpens) {
  p().seq.SeqCells[0] = 127;
  ASSERT_TRUE(SeqStart(p()));
  ASSERT_TRUE(p().seq.SequencerRunning);
  OpenFilesFromOutside(p(), {toneFile("t.syx", "TONE")});
  EXPECT_FALSE(p().seq.SequencerRunning);
  EXPECT_FALSE(p().main->Seq_Tmr->enabled());
  EXPECT_EQ(name(), "TONE");
}

TEST_F(OpenFilesTest, FilesWaitWhileADialogIsOpen) {
  EXPECT_TRUE(CanOpenFilesNow(p()));
  Menu_Help_About_Click(p());
  EXPECT_FALSE(CanOpenFilesNow(p()));
  RequestClose(p());
  EXPECT_FALSE(CanOpenFilesNow(p()));  // the program has ended
  // Files that come after the end are not opened (and nothing is asked).
  OpenFilesFromOutside(p(), {fixture("tones/bright.syx")});
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
}  // namespace zephyra::test
