// Opening a library: each kind of file, a folder, and the errors that leave an open library alone.
#include "library_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::PosixFileSystem;

// Checks the reader against a real bank: order, names, raw bytes and the state of a library just
// opened. A freshly opened file has no edits, so both the changed flag and Undo must be off.
TEST(LibraryOpen, FixtureBankGivesItsThirtyTwoTonesInOrderWithStoredBytes) {
  PosixFileSystem fs;
  Library lib;
  // A LibraryStatus converts to true when it holds an error, so ASSERT_FALSE means the open
  // succeeded.
  ASSERT_FALSE(lib.openFile(fs, fixturePath("bank-rom0.syx")));
  EXPECT_EQ(lib.kind(), LibraryKind::Bank);
  // An ASSERT, because the checks below index slots up to 31 and must not run on a shorter
  // library.
  ASSERT_EQ(lib.size(), 32u);
  EXPECT_EQ(lib.bankCount(), 1u);
  EXPECT_EQ(lib.name(0), "CATHEDRAL");
  EXPECT_EQ(lib.name(1), "CHARIOTS");
  EXPECT_EQ(lib.name(31), "HAMMOND3");
  EXPECT_EQ(lib.displayName(), "BANK-ROM0.SYX");
  EXPECT_FALSE(lib.changed());
  EXPECT_FALSE(lib.canUndo());
  // Bytes above 127 are kept as stored ("H ORGAN" index 25, "SHORT/BRIT" index 23).
  EXPECT_EQ(lib.name(15), "H ORGAN");
  EXPECT_EQ(lib.slots()[15].tone[25], 0x80);
  EXPECT_EQ(lib.slots()[20].tone[23], 0x80);
  // The bank's messages give the first slot no patch values, so the optional stays empty instead
  // of holding zeros.
  EXPECT_FALSE(lib.slots()[0].patch.has_value());
}

// Opens one sample of each kind through openBytes and checks the kind, the size, the first and
// last names and the channel found in the data.
TEST(LibraryOpen, KindsOfFile) {
  const Bytes bank = readFixture("bank-rom0.syx");
  Bytes cartridge;
  // Eight copies of the 32-tone bank make 256 tones, which is why the cartridge case ends on the
  // bank's own last name.
  for (int k = 0; k < 8; ++k) cartridge.insert(cartridge.end(), bank.begin(), bank.end());
  ASSERT_EQ(cartridge.size(), CartridgeFileSize);
  // The name is given in small letters and expected back as "GOOD BASS", so the case also covers
  // the change to capitals.
  LibrarySlot withPatch = namedSlot("good bass");
  withPatch.patch = PatchValues{1, 2, 3, 4, 5, 6, 7};

  struct Case {
    const char* what;
    Bytes data;
    LibraryKind kind;
    std::size_t size;
    std::string first, last;
    // Counted from zero: the case labelled channel 5 is composed with 4 and must read back as 4.
    int channel;
  };
  const Case cases[] = {
      {"bank", bank, LibraryKind::Bank, 32, "CATHEDRAL", "HAMMOND3", 0},
      {"cartridge", cartridge, LibraryKind::Cartridge, 256, "CATHEDRAL", "HAMMOND3", 0},
      {"single of 67 bytes", readFixture("bright.syx"), LibraryKind::Single, 1, "BRIGHT", "BRIGHT", 0},
      {"single of 89 bytes on channel 5", ComposeSingleToneFile(withPatch, 4), LibraryKind::Single, 1, "GOOD BASS",
       "GOOD BASS", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library lib;
    const LibraryStatus s = lib.openBytes(c.data, "X.SYX");
    ASSERT_FALSE(s) << s.text;
    EXPECT_EQ(lib.kind(), c.kind);
    // Must stop the test on a mismatch, since c.size - 1 is used as a slot index just below.
    ASSERT_EQ(lib.size(), c.size);
    EXPECT_EQ(lib.name(0), c.first);
    EXPECT_EQ(lib.name(c.size - 1), c.last);
    EXPECT_EQ(lib.channel(), c.channel);
  }
  Library lib;
  ASSERT_FALSE(lib.openBytes(ComposeSingleToneFile(withPatch, 0), "X.SYX"));
  EXPECT_EQ(lib.slots()[0].patch, withPatch.patch);
  // A library that never opened anything counts no banks, while the 256 slots of the cartridge
  // below count as 256 / 32 = 8.
  EXPECT_EQ(Library{}.bankCount(), 0u);
  ASSERT_FALSE(lib.openBytes(cartridge, "C.SYX"));
  EXPECT_EQ(lib.bankCount(), 8u);
}

// The files are written in one order and expected in another: slots and skipped files both come
// out sorted by file name. Bright.SYX shows that the extension is matched in capitals too.
TEST(LibraryOpen, FolderTakesEveryToneFileAndNamesTheOthers) {
  TempFolder dir;
  dir.write("good-bass.syx", readFixture("good-bass.syx"));
  dir.write("Bright.SYX", readFixture("bright.syx"));
  dir.write("stab-orch.syx", readFixture("stab-orch.syx"));
  dir.write("notes.syx", Bytes{'h', 'e', 'l', 'l', 'o'});
  const Bytes bright = readFixture("bright.syx");
  // The first 40 bytes of a 67-byte tone message: the file starts correctly but never completes a
  // tone, so it belongs with the skipped files.
  dir.write("cut.syx", Bytes(bright.begin(), bright.begin() + 40));
  dir.write("readme.txt", readFixture("bright.syx"));  // not a .syx file: not looked at

  PosixFileSystem fs;
  Library lib;
  const LibraryStatus s = lib.openFolder(fs, dir.path());
  // Files without a usable tone do not fail the whole folder; they are only reported through
  // skippedFiles.
  ASSERT_FALSE(s) << s.text;
  EXPECT_EQ(lib.kind(), LibraryKind::Folder);
  EXPECT_EQ(names(lib), (std::vector<std::string>{"BRIGHT", "GOOD BASS", "STAB ORCH"}));
  // Each slot of a folder library remembers the file it came from, by bare name and without the
  // folder.
  EXPECT_EQ(lib.slots()[1].source, "good-bass.syx");
  EXPECT_EQ(lib.skippedFiles(), (std::vector<std::string>{"cut.syx", "notes.syx"}));
}

// Opening must be all or nothing: a refused file may not disturb the tones, path, changed flag or
// Undo of the library already open.
TEST(LibraryOpen, ErrorsHaveTheirTextAndLeaveTheOpenLibraryAlone) {
  const Bytes bank = readFixture("bank-rom0.syx");
  Bytes tooMany;
  for (int k = 0; k < 8; ++k) tooMany.insert(tooMany.end(), bank.begin(), bank.end());
  const Bytes bright = readFixture("bright.syx");
  // 8 * 32 tones plus this one make 257, the smallest count over the limit of 256.
  tooMany.insert(tooMany.end(), bright.begin(), bright.end());

  struct Case {
    const char* what;
    Bytes data;
    LibraryError error;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", {}, LibraryError::NoTone, "X.SYX holds no JX-8P tone."},
      {"program messages only", ComposeProgramMessage(0, 3), LibraryError::NoTone, "X.SYX holds no JX-8P tone."},
      {"an MKS-70 tone", [] {
         Bytes b = ComposeWholeToneMessage(NewToneValues, 0, ValueBytes::Raw);
         // Only the fifth byte differs from a valid tone message, so the refusal can come from
         // nothing but that byte.
         b[4] = 0x24;
         return b;
       }(),
       LibraryError::NoTone, "X.SYX holds no JX-8P tone."},
      {"bank cut one byte short", Bytes(bank.begin(), bank.end() - 1), LibraryError::None, ""},
      {"bank cut inside its last tone", Bytes(bank.begin(), bank.end() - 20), LibraryError::Truncated,
       "X.SYX ends inside a message: the file is incomplete or damaged. Nothing was opened."},
      {"257 tones", tooMany, LibraryError::TooManyTones, "X.SYX holds 257 tones; a library holds at most 256."},
      {"larger than 1 MiB", Bytes(LibraryMaxFileSize + 1, 0xF0), LibraryError::TooLarge,
       "X.SYX is too large to be a JX-8P tone file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library lib;
    ASSERT_FALSE(lib.openBytes(bright, "BRIGHT.SYX"));
    // The edit gives the library a changed flag and an Undo step, so that their loss in a failed
    // open would show.
    lib.rename(0, "edited");
    // The two cut banks differ in where the cut falls. Each pair is a 67-byte tone and an 11-byte
    // program message: one byte less damages only the last program message, while 20 bytes less
    // also takes 9 bytes from the last tone.
    const LibraryStatus s = lib.openBytes(c.data, "X.SYX");
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.text, c.text);
    if (c.error == LibraryError::None) continue;  // a bank whose last program message is cut still has 32 tones
    EXPECT_EQ(names(lib), std::vector<std::string>{"EDITED"});
    EXPECT_EQ(lib.path(), "BRIGHT.SYX");
    EXPECT_TRUE(lib.changed());
    EXPECT_TRUE(lib.canUndo());
  }
}

// One library goes through three failed opens in a row; the last check shows that BRIGHT survived
// all of them.
TEST(LibraryOpen, FileSystemErrors) {
  PosixFileSystem fs;
  TempFolder dir;
  dir.write("notes.syx", Bytes{1, 2, 3});
  Library lib;
  ASSERT_FALSE(lib.openBytes(readFixture("bright.syx"), "BRIGHT.SYX"));

  LibraryStatus s = lib.openFile(fs, dir.file("missing.syx"));
  EXPECT_EQ(s.error, LibraryError::ReadFailed);
  EXPECT_EQ(s.text, "Can't open missing.syx: Error 53: File not found");
  s = lib.openFolder(fs, dir.file("gone"));
  EXPECT_EQ(s.error, LibraryError::ReadFailed);
  // rfind with position 0 tests for a prefix. The error number and its text are left open here,
  // unlike for the missing file above.
  EXPECT_EQ(s.text.rfind("Can't open gone: Error ", 0), 0u) << s.text;
  // The folder exists and can be listed, but its only .syx file has no tone, so the error is
  // NoTone and not ReadFailed.
  s = lib.openFolder(fs, dir.path());
  EXPECT_EQ(s.error, LibraryError::NoTone);
  EXPECT_EQ(s.text, "The folder " + std::filesystem::path(dir.path()).filename().string() + " holds no JX-8P tone file.");
  EXPECT_EQ(names(lib), std::vector<std::string>{"BRIGHT"});
}

// The size is looked at before anything is read: a file that says it is huge (a sparse file of
// gigabytes, one that grows) is refused unread, alone and in a folder.
TEST(LibraryOpen, AHugeFileIsRefusedBeforeItIsRead) {
  platform::MemoryFileSystem fs;
  // The content is a valid single tone and only the reported size is raised, to 2 GiB. Reading it
  // would succeed, so TooLarge proves that the size decided.
  fs.addFile("/t/huge.syx", readFixture("bright.syx")).size = 2ull << 30;
  fs.addFile("/t/good.syx", readFixture("good-bass.syx"));
  Library lib;
  const LibraryStatus s = lib.openFile(fs, "/t/huge.syx");
  EXPECT_EQ(s.error, LibraryError::TooLarge);
  EXPECT_EQ(s.text, "huge.syx is too large to be a JX-8P tone file.");
  ASSERT_FALSE(lib.openFolder(fs, "/t"));
  EXPECT_EQ(names(lib), std::vector<std::string>{"GOOD BASS"});
  EXPECT_EQ(lib.skippedFiles(), std::vector<std::string>{"huge.syx"});
}

// The limit applies to the sum over the folder: each bank is fine alone, but 9 * 32 = 288 tones
// are too many. The folder is refused whole instead of being cut at 256, so the new library stays
// empty.
TEST(LibraryOpen, FolderOfMoreThan256TonesIsRefused) {
  TempFolder dir;
  const Bytes bank = readFixture("bank-rom0.syx");
  for (int k = 0; k < 9; ++k) dir.write("bank" + std::to_string(k) + ".syx", bank);
  PosixFileSystem fs;
  Library lib;
  const LibraryStatus s = lib.openFolder(fs, dir.path());
  EXPECT_EQ(s.error, LibraryError::TooManyTones);
  EXPECT_NE(s.text.find(" holds 288 tones; a library holds at most 256."), std::string::npos) << s.text;
  EXPECT_EQ(lib.size(), 0u);
}

}  // namespace
}  // namespace zephyra::library_test
