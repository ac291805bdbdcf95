// The .seq file: its bytes, loading with every failure the reader can meet, saving (atomically,
// at the path the user chose), Save As with the overwrite question, and the menu entries.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hosts/headless/memory_fs.h"
#include "seq_fixture.h"
#include "shell/settings.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;
namespace fs = std::filesystem;

// Reads straight from the disk through a stream, not through the file system given to the host, so
// a test can still see the real bytes while the program's own reads or writes are made to fail. A
// file that can't be opened gives an empty result instead of an error.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the next line runs. The folder must exist already; a failed write goes
// unnoticed here and shows up in a later check.
void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A sequence file: signature, tempo, base note, cells 0..103 with cell i = i % 3 * 63 + ...
Bytes seqFile(int tempo, int base, std::string sig = "SEQ1", std::size_t size = 110) {
  Bytes b(sig.begin(), sig.end());
  b.push_back(static_cast<std::uint8_t>(tempo));
  b.push_back(static_cast<std::uint8_t>(base));
  // The test for 5 comes first and wins over 7: cells 0 and 35 get 127, cell 7 gets 63, cell 1
  // gets 0.
  for (int i = 0; i < 104; ++i) b.push_back(i % 5 == 0 ? 127 : i % 7 == 0 ? 63 : 0);
  // A whole file is 4 + 1 + 1 + 104 = 110 bytes. A smaller size cuts cells off the end (108 loses
  // the last two), a larger one appends filler (150 adds 40 bytes of 0x55) that a loader has to
  // ignore.
  b.resize(size, 0x55);
  return b;
}

// A file system whose writes fail with "Disk full".
class FullDisk : public platform::PosixFileSystem {
 public:
  // Fails before touching the disk. Everything else is inherited, so status and reads still work
  // on the real files.
  platform::FsError writeFileAtomic(const std::string&, const Bytes&) override { return error(platform::fserr::DiskFull); }
};

// Fixture that replaces the file dialog with a script. A test queues paths in dialogAnswers and
// reads back from dialogCalls which dialogs were opened, in order.
class SeqFileTest : public SeqTest {
 protected:
  void SetUp() override {
    SeqTest::SetUp();
    // Titles depend on this folder: a file below it is shown by its relative name in capitals, one
    // outside it by its whole path.
    p().shell.SequenceDir = tmp.path();
    // Logs the call as "mode|caption", then hands out the oldest queued answer. With the queue
    // empty it returns an empty string, which the program takes as a cancelled dialog, so a test
    // that queues nothing plays a user who cancels.
    p().dialogs.seqDialog = [this](const std::string& mode, const std::string& caption) {
      dialogCalls.push_back(mode + "|" + caption);
      if (dialogAnswers.empty()) return std::string();
      std::string a = dialogAnswers.front();
      dialogAnswers.erase(dialogAnswers.begin());
      return a;
    };
  }
  std::vector<std::string> dialogAnswers, dialogCalls;
};

TEST_F(SeqFileTest, SaveAsWritesTheBytesAtThePathAsChosen) {
  fs::create_directories(tmp.file("MySeqs"));
  seq().SeqTempo = 97;
  seq().SeqBaseNote = 55;
  cell(0, 0) = 127;
  // The last cell: 7 * 13 + 12 = 103, found in the file at 6 + 103, its final byte.
  cell(7, 12) = 63;
  seq().SequenceSaved = false;
  Sequencer& w = window();
  w.Seq_Tempo.value = 97;
  w.Seq_Tempo.onChange();
  seq().SeqBaseNote = 55;
  const std::string path = tmp.file("MySeqs/Demo.seq");
  dialogAnswers = {path};
  ASSERT_TRUE(SaveSequenceAs(p()));
  EXPECT_EQ(dialogCalls, (std::vector<std::string>{"SaveAs|Save Sequence File"}));

  const Bytes b = readBytes(path);  // the folder and the name keep their case
  ASSERT_EQ(b.size(), 110u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SEQ1");
  EXPECT_EQ(b[4], 97);
  EXPECT_EQ(b[5], 55);
  EXPECT_EQ(b[6], 127);
  EXPECT_EQ(b[6 + 103], 63);
  EXPECT_EQ(w.caption, "Sequencer - MYSEQS/DEMO.SEQ");
  EXPECT_TRUE(seq().SequenceSaved);
  EXPECT_EQ(seq().CurrentSeqFile, path);
  EXPECT_TRUE(mw().Menu_File_Seq_Save.enabled);
  EXPECT_EQ(p().shell.RecentSequences[0], path);

  // Save writes the current file again, whole.
  writeBytes(path, Bytes(300, 1));
  // The file was just blown up to 300 bytes of 1, so a save that wrote over its start and left the
  // tail would fail the size check. Cell (1, 1) is index 1 * 13 + 1 = 14.
  cell(1, 1) = 127;
  mw().Menu_File_Seq_Save.onClick();
  const Bytes again = readBytes(path);
  ASSERT_EQ(again.size(), 110u);
  EXPECT_EQ(again[6 + 14], 127);
  // Still the one call from Save As: with a current file, Save opens no dialog.
  EXPECT_EQ(dialogCalls.size(), 1u);
}

TEST_F(SeqFileTest, SaveAsAsksBeforeOverwriting) {
  const std::string a = tmp.file("a.seq"), b = tmp.file("b.seq");
  writeBytes(a, Bytes{1, 2, 3});
  writeBytes(b, Bytes{4, 5, 6});
  // A current file different from both candidates, so a cancelled Save As that changed it anyway
  // would be noticed.
  seq().CurrentSeqFile = tmp.file("current.seq");

  // No asks for another name; Cancel writes nothing and keeps the current file.
  dialogAnswers = {a, b};
  // The boxes are answered in the order given: No for a.seq brings the dialog back, which yields
  // b.seq, and Cancel there ends the whole Save As.
  host.expectBox(MsgAnswer::No, "File exists: overwrite?");
  host.expectBox(MsgAnswer::Cancel, "File exists: overwrite?");
  EXPECT_FALSE(SaveSequenceAs(p()));
  EXPECT_EQ(dialogCalls.size(), 2u);
  EXPECT_EQ(readBytes(a), (Bytes{1, 2, 3}));
  EXPECT_EQ(readBytes(b), (Bytes{4, 5, 6}));
  EXPECT_EQ(seq().CurrentSeqFile, tmp.file("current.seq"));
  EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Critical);

  dialogAnswers = {a};
  host.expectBox(MsgAnswer::Yes, "File exists: overwrite?");
  EXPECT_TRUE(SaveSequenceAs(p()));
  EXPECT_EQ(readBytes(a).size(), 110u);
}

TEST_F(SeqFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  const std::string path = tmp.file("keep.seq");
  writeBytes(path, seqFile(77, 48));
  ASSERT_TRUE(LoadSequence(p(), path, "Open"));
  // Makes memory differ from the file (its cell 0 is 127), so the comparison after the failed save
  // can tell an untouched file from a rewritten one.
  cell(0, 0) = 0;
  seq().SequenceSaved = false;
  host.setFileSystem(std::make_unique<FullDisk>());

  // Save and Save As word the same failure differently: "61: Disk" here, "61 :Disk" below. Both
  // texts are compared exactly.
  host.expectBox(MsgAnswer::OK, "Error 61: Disk full");
  mw().Menu_File_Seq_Save.onClick();
  EXPECT_FALSE(seq().SequenceSaved);
  EXPECT_EQ(readBytes(path), seqFile(77, 48));

  // This name does not exist yet, so no overwrite question comes before the write error.
  dialogAnswers = {tmp.file("other.seq")};
  host.expectBox(MsgAnswer::OK, "Error 61 :Disk full");
  EXPECT_FALSE(SaveSequenceAs(p()));
  EXPECT_EQ(seq().CurrentSeqFile, path);
  // Nothing left in the queue means that both error boxes did appear.
  EXPECT_EQ(host.pendingAnswers(), 0u);

  // A folder that does not exist.
  host.setFileSystem(std::make_unique<platform::PosixFileSystem>());
  seq().CurrentSeqFile = tmp.file("no/such/folder.seq");
  host.expectBox(MsgAnswer::OK);
  mw().Menu_File_Seq_Save.onClick();
  EXPECT_EQ(host.boxes.back().text.rfind("Error 76: ", 0), 0u) << host.boxes.back().text;
  EXPECT_FALSE(seq().SequenceSaved);
}

// The loader accepts more than the program writes: another digit after "SEQ", a tempo above the
// top, a base note between two ranges, bytes after the cells.
TEST_F(SeqFileTest, LoadingTakesAnySignatureDigitAndLimitsTheTempo) {
  struct Case {
    Bytes file;
    int tempo, range;
  };
  // The expected ranges fit (base - 24) / 12 rounded half to even and held to 4: 54 gives 2.5 and
  // so 2, 55 gives 2.58 and so 3, 66 gives 3.5 and so 4, 255 ends at 4. Tempo 200 is held to 120.
  const Case cases[] = {
      {seqFile(100, 48, "SEQ2"), 100, 2}, {seqFile(200, 55), 120, 3}, {seqFile(1, 54), 1, 2},
      {seqFile(120, 66), 120, 4},         {seqFile(60, 24, "SEQ1", 150), 60, 0}, {seqFile(60, 255), 60, 4},
  };
  Sequencer& w = window();
  for (const Case& c : cases) {
    SCOPED_TRACE("tempo byte " + std::to_string(c.file[4]) + " base " + std::to_string(c.file[5]));
    const std::string path = tmp.file("t.seq");
    writeBytes(path, c.file);
    ASSERT_TRUE(LoadSequence(p(), path, "Open"));
    EXPECT_EQ(seq().SeqTempo, c.tempo);
    // The clock has to follow the limited tempo, not the byte in the file: 200 becomes 120, which
    // is 62 ms.
    EXPECT_EQ(clock().interval(), SeqIntervalMs(c.tempo));
    EXPECT_EQ(w.Seq_Tempo.value, c.tempo);
    EXPECT_EQ(seq().SeqBaseNote, c.file[5]) << "the file's base note is kept";
    EXPECT_EQ(seq().SeqRangeIndex, c.range);
    EXPECT_EQ(w.Seq_Range.listIndex, c.range);
    EXPECT_TRUE(std::equal(seq().SeqCells.begin(), seq().SeqCells.end(), c.file.begin() + 6));
  }
  EXPECT_TRUE(host.boxes.empty());
}

// A refused file must be refused before the first change. The test therefore gives tempo, cells,
// base note and title known values, and compares them after each attempt.
TEST_F(SeqFileTest, BrokenFilesChangeNothing) {
  struct Case {
    const char* name;
    Bytes file;
    std::string box;
  };
  // The first four fail on length or signature, which is case sensitive. The last is well formed
  // except for tempo 0, which has no clock interval and gets a different message.
  const Case cases[] = {
      {"108 bytes", seqFile(100, 48, "SEQ1", 108), "Wrong SEQUENCE format!"},
      {"empty", Bytes{}, "Wrong SEQUENCE format!"},
      {"signature", seqFile(100, 48, "SEX1"), "Wrong SEQUENCE format!"},
      {"lower case", seqFile(100, 48, "seq1"), "Wrong SEQUENCE format!"},
      {"tempo 0", seqFile(0, 60), "Error 11: Division by zero"},
  };
  Sequencer& w = window();
  // Numbering the cells 0 to 103 gives a pattern unlike the one in seqFile, so even a partly
  // copied matrix would show.
  for (int i = 0; i < 104; ++i) seq().SeqCells[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  w.Seq_Tempo.value = 90;
  w.Seq_Tempo.onChange();
  seq().SeqTitleName = "MINE.SEQ";
  w.ShowTitle();
  const int base = seq().SeqBaseNote;
  const auto cells = seq().SeqCells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file(std::string(c.name) + ".seq");
    writeBytes(path, c.file);
    host.expectBox(MsgAnswer::OK, c.box);
    EXPECT_FALSE(LoadSequence(p(), path, "Open"));
    EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Critical);
    EXPECT_EQ(seq().SeqCells, cells);
    EXPECT_EQ(seq().SeqTempo, 90);
    EXPECT_EQ(clock().interval(), SeqIntervalMs(90));
    EXPECT_EQ(seq().SeqBaseNote, base);
    EXPECT_FALSE(seq().SequenceLoaded);
    // The title keeps naming the sequence in the window.
    EXPECT_EQ(seq().SeqTitleName, "MINE.SEQ");
    EXPECT_EQ(w.caption, "Sequencer - MINE.SEQ");
  }
  host.expectBox(MsgAnswer::OK, "File not found: " + tmp.file("gone.seq"));
  EXPECT_FALSE(LoadSequence(p(), tmp.file("gone.seq"), "Open"));
  EXPECT_EQ(seq().SeqTitleName, "MINE.SEQ");
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

// The file's status decides whether it is read: an unreadable file says why, a huge one is
// refused unread, and nothing of the sequence changes.
TEST_F(SeqFileTest, LoadChecksTheFileBeforeReadingIt) {
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  // The host takes ownership in the next statement. This reference stays usable for setting up
  // files and counting reads as long as the host keeps that file system.
  platform::MemoryFileSystem& mfs = *mem;
  host.setFileSystem(std::move(mem));
  // The status of this file is fine and the read itself fails, hence one read in the table;
  // closed/x.seq fails at the status and is never read.
  mfs.addFile("/s/locked.seq", seqFile(50, 48)).readError = platform::fserr::PermissionDenied;
  // The reported size is faked while the content stays at 110 bytes, so a refusal can only come
  // from the status. The number is one past the largest signed 32-bit value and would turn
  // negative in such an int.
  mfs.addFile("/s/huge.seq", seqFile(50, 48)).size = 2'147'483'648u;
  // The limit itself is still allowed; the load at the end of the test proves it.
  mfs.addFile("/s/limit.seq", seqFile(60, 48)).size = platform::MaxLoadFileSize;
  mfs.addFile("/closed/x.seq", seqFile(50, 48));
  mfs.statErrors["/closed/x.seq"] = platform::fserr::PermissionDenied;
  window();
  const int tempo = seq().SeqTempo;
  struct Case {
    std::string path, box;
    int reads;
  } cases[] = {
      {"/s/locked.seq", "Error 70: Permission denied", 1},
      {"/closed/x.seq", "Error 70: Permission denied", 0},
      {"/s/huge.seq", "File too large (more than 16 MB): /s/huge.seq", 0},
      {"/s/missing.seq", "File not found: /s/missing.seq", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int reads = mfs.reads;
    host.expectBox(MsgAnswer::OK, c.box);
    EXPECT_FALSE(LoadSequence(p(), c.path, "Open"));
    EXPECT_EQ(mfs.reads - reads, c.reads);
    EXPECT_EQ(seq().SeqTempo, tempo);
    EXPECT_FALSE(seq().SequenceLoaded);
  }
  EXPECT_TRUE(LoadSequence(p(), "/s/limit.seq", "Open"));
  EXPECT_EQ(seq().SeqTempo, 60);
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

TEST_F(SeqFileTest, OpenMakesTheFileCurrentAndAPreviewDoesNot) {
  const std::string path = tmp.file("demo.seq");
  Bytes file = seqFile(100, 48);
  file[6 + 1] = 200;  // kept as stored, drawn unlit
  writeBytes(path, file);
  Sequencer& w = window();
  seq().SequenceSaved = false;

  // The result is false although the cells were taken over: a preview fills the matrix but does
  // not make the file current.
  EXPECT_FALSE(LoadSequence(p(), path, "Soundcheck"));
  EXPECT_EQ(seq().SeqCells[1], 200);
  EXPECT_TRUE(seq().SequenceLoaded);
  EXPECT_FALSE(seq().SequenceSaved) << "a preview leaves the saved state";
  EXPECT_EQ(seq().CurrentSeqFile, "");
  EXPECT_EQ(w.caption, "Sequencer");

  ASSERT_TRUE(LoadSequence(p(), path, "Open"));
  EXPECT_EQ(w.caption, "Sequencer - DEMO.SEQ");
  EXPECT_TRUE(fs::exists(path)) << "the name on disk keeps its case";
  EXPECT_EQ(w.Seq_Matrix.drawing.at(1).picture, (ui::PictureRef{"Seq_Pics", 0}));
  EXPECT_EQ(w.Seq_Matrix.drawing.at(0).picture, (ui::PictureRef{"Seq_Pics", 2}));
  EXPECT_TRUE(seq().SequenceSaved);
  EXPECT_EQ(seq().CurrentSeqFile, path);
  EXPECT_EQ(p().shell.RecentSequences[0], path);
  EXPECT_TRUE(mw().Menu_File_Seq_Save.enabled);
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Enabled", -1}));

  // A file outside the sequence folder shows its whole path.
  p().shell.SequenceDir = tmp.file("seqs");
  ASSERT_TRUE(LoadSequence(p(), path, "Open"));
  EXPECT_EQ(seq().SeqTitleName, path);
}

TEST_F(SeqFileTest, MenuEntries) {
  const std::string path = tmp.file("menu.seq");
  writeBytes(path, seqFile(100, 60));

  // Open with an unsaved sequence asks first; No goes on to the dialog.
  seq().SequenceSaved = false;
  // No dialog answer is queued, so the open dialog that follows is cancelled and the sequence
  // stays as it is.
  host.expectBox(MsgAnswer::No, "Save actual SEQUENCE first?");
  mw().Menu_File_Seq_Open.onClick();
  EXPECT_EQ(host.boxes.back().buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(dialogCalls, (std::vector<std::string>{"Open|Open Sequence File"}));

  // Yes with a cancelled Save As: no open dialog.
  seq().SequenceSaved = false;
  // No file is current yet, so Yes leads to Save As. Its cancellation has to stop the Open too, or
  // the unsaved work would be lost.
  host.expectBox(MsgAnswer::Yes, "Save actual SEQUENCE first?");
  mw().Menu_File_Seq_Open.onClick();
  EXPECT_EQ(dialogCalls.back(), "SaveAs|Save Sequence File");

  // Recent entry (the sequence is still unsaved: it asks as Open does).
  AddRecentSequence(p(), path);
  host.expectBox(MsgAnswer::No, "Save actual SEQUENCE first?");
  mw().Menu_File_Seq_Recent[0].onClick();
  EXPECT_EQ(seq().CurrentSeqFile, path);
  EXPECT_EQ(seq().SeqTempo, 100);

  // New on a running sequence keeps the clock running with an empty matrix.
  cell(0, 0) = 127;
  ASSERT_TRUE(SeqStart(p()));
  mw().Menu_File_Seq_New.onClick();
  EXPECT_TRUE(clock().enabled());
  EXPECT_EQ(seq().SeqCells, decltype(seq().SeqCells){});
  EXPECT_FALSE(mw().Menu_File_Seq_Save.enabled);

  // Save without a file name is Save As.
  seq().CurrentSeqFile = ".seq";
  // A bare extension counts as no name, so this must not write a file called ".seq".
  mw().Menu_File_Seq_Save.onClick();
  EXPECT_EQ(dialogCalls.back(), "SaveAs|Save Sequence File");
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

TEST_F(SeqFileTest, ARecentEntryAsksBeforeReplacingChanges) {
  const std::string path = tmp.file("recent.seq");
  writeBytes(path, seqFile(100, 60));
  AddRecentSequence(p(), path);
  cell(3, 4) = 127;
  const auto edited = seq().SeqCells;

  // Yes with a cancelled Save As, then No: both keep the edited sequence and load nothing.
  seq().SequenceSaved = false;
  host.expectBox(MsgAnswer::Yes, "Save actual SEQUENCE first?");
  mw().Menu_File_Seq_Recent[0].onClick();
  EXPECT_EQ(dialogCalls, (std::vector<std::string>{"SaveAs|Save Sequence File"}));
  EXPECT_EQ(seq().SeqCells, edited);
  EXPECT_FALSE(seq().SequenceSaved);
  EXPECT_EQ(seq().CurrentSeqFile, "");

  // Yes saved under a new name, then the entry loads.
  dialogAnswers = {tmp.file("kept.seq")};
  host.expectBox(MsgAnswer::Yes, "Save actual SEQUENCE first?");
  // Saving kept.seq puts it at the top of the recent list while this click is still being handled.
  // The path of the clicked entry must therefore be settled before the question; looked up
  // afterwards, entry 0 would be kept.seq. Loading then moves recent.seq back to the top and
  // leaves kept.seq at entry 1, which the next click uses.
  mw().Menu_File_Seq_Recent[0].onClick();
  // Cell (3, 4) is index 3 * 13 + 4 = 43, after the 6 bytes of header.
  EXPECT_EQ(readBytes(tmp.file("kept.seq"))[6 + 3 * 13 + 4], 127);
  EXPECT_EQ(seq().CurrentSeqFile, path);
  EXPECT_EQ(seq().SeqTempo, 100);

  // A saved sequence is replaced without a question.
  mw().Menu_File_Seq_Recent[1].onClick();
  EXPECT_EQ(seq().CurrentSeqFile, tmp.file("kept.seq"));
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

// A file system on which every file can be seen but none can be read.
class Unreadable : public platform::PosixFileSystem {
 public:
  platform::ReadResult readFile(const std::string&) override { return {error(platform::fserr::PermissionDenied), {}}; }
};

// Whether a file exists has to be decided by its status. A check that tried to read it would take
// the locked file for a free name and replace it without asking.
TEST_F(SeqFileTest, SaveAsAsksAlsoBeforeReplacingAFileItCannotRead) {
  const std::string locked = tmp.file("locked.seq");
  writeBytes(locked, Bytes{1, 2, 3});
  host.setFileSystem(std::make_unique<Unreadable>());
  dialogAnswers = {locked};
  host.expectBox(MsgAnswer::Cancel, "File exists: overwrite?");
  EXPECT_FALSE(SaveSequenceAs(p()));
  EXPECT_EQ(readBytes(locked), (Bytes{1, 2, 3}));
}

TEST_F(SeqFileTest, PreloadAtStartUpOpensTheNewestRecentSequence) {
  const std::string path = tmp.file("pre.seq");
  writeBytes(path, seqFile(44, 50));
  std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n"
                                         << "Sequence Preload=1\n[Recent Files]\nSequence1=" << path << "\n";
  // A second program on the same host, since the INI is read during Startup and the first one has
  // already started. What SetUp put into the old program, such as the scripted dialog, is gone
  // with it.
  program = std::make_unique<Program>(host);
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(seq().SeqTempo, 44);
  EXPECT_EQ(seq().CurrentSeqFile, path);
  EXPECT_TRUE(seq().SequenceLoaded);
}

}  // namespace
}  // namespace zephyra::test
