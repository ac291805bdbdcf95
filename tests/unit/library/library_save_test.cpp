// Saving a library: banks and cartridges in the synthesizer's own layout, padding, refusals,
// failures, and the export of single files.
#include "library_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::PosixFileSystem;

// Opening and composing without an edit must give back every byte, including the program messages
// between the tones and the bytes above 127.
TEST(LibrarySave, FixtureBankRoundTripIsByteExact) {
  PosixFileSystem fs;
  TempFolder dir;
  const Bytes original = readFixture("bank-rom0.syx");
  ASSERT_EQ(original.size(), BankFileSize);
  Library lib;
  ASSERT_FALSE(lib.openFile(fs, fixturePath("bank-rom0.syx")));
  Bytes composed;
  ASSERT_FALSE(lib.compose(LibraryFormat::Bank, composed));
  EXPECT_EQ(composed, original);

  // Through the file system, and again after an edit that is undone.
  lib.move({0}, 32);
  // The move put the first tone at the end; the byte comparison after the save shows that Undo
  // restored the exact order.
  lib.undo();
  ASSERT_FALSE(lib.save(fs, dir.file("copy.syx"), LibraryFormat::Bank));
  EXPECT_EQ(dir.read("copy.syx"), original);
  // A successful save makes the new file the library's path, so it no longer points at the
  // fixture.
  EXPECT_EQ(lib.path(), dir.file("copy.syx"));

  // A cartridge of eight such banks comes back as it was too.
  Bytes cartridge;
  for (int k = 0; k < 8; ++k) cartridge.insert(cartridge.end(), original.begin(), original.end());
  ASSERT_FALSE(lib.openBytes(cartridge, "CART.SYX"));
  ASSERT_FALSE(lib.compose(LibraryFormat::Cartridge, composed));
  EXPECT_EQ(composed, cartridge);
}

// Save writes a file back in the form it was read in, and only a form that holds everything the
// file had is written over it.
TEST(LibrarySave, AFileComesBackInItsOwnForm) {
  // The bank is the raw material for most cases below; each variant is built to be either fully
  // reproducible or lacking in one particular way.
  const Bytes bank = readFixture("bank-rom0.syx");
  Bytes cartridge, damagedCartridge;
  for (int k = 0; k < 8; ++k) cartridge.insert(cartridge.end(), bank.begin(), bank.end());
  damagedCartridge = cartridge;
  // Byte 6 of the sixth pair in every bank: for k = 1 that is 2496 + 390 + 6 = 2892. One tone per
  // bank is lost, which leaves 256 - 8 = 248 slots and 8 damaged messages.
  for (std::size_t k = 0; k < 8; ++k) damagedCartridge[k * BankFileSize + 5 * 78 + 6] = 0x02;  // a bad header
  LibrarySlot withPatch = namedSlot("GOOD BASS", 3), other = namedSlot("PAD", 4);
  withPatch.patch = PatchValues{1, 2, 3, 4, 5, 6, 7};
  other.patch = PatchValues{7, 6, 5, 4, 3, 2, 1};
  // The two slots have different patch values, so values dropped or given to the wrong tone would
  // change the composed bytes.
  const Bytes twoSingles = ComposeToneMessages({withPatch, other}, 0);
  std::vector<LibrarySlot> many;
  // 33 tones are one more than a bank holds, so the file has to be kept as a plain run of tones.
  // The varying salt makes each tone different.
  for (int i = 0; i < 33; ++i) many.push_back(namedSlot("T" + std::to_string(i), static_cast<std::uint8_t>(i)));
  const Bytes thirtyThree = ComposeToneMessages(many, 0);
  // 780 bytes that still read as a bank, but a saved bank is padded to 32 tones. The result would
  // differ from the file, hence exact is false.
  Bytes partialBank(bank.begin(), bank.begin() + 10 * 78);  // ten tones with their program messages
  Bytes withForeign = ComposeSingleToneFile(withPatch, 0);
  // A complete message of another device. It is counted as damaged because the library does not
  // keep it, and writing the file back would lose it.
  withForeign.insert(withForeign.end(), {0xF0, 0x43, 0x10, 0x00, 0xF7});

  struct Case {
    const char* what;
    Bytes data;
    LibraryKind kind;
    std::size_t slots, damaged;
    // True when the library can write the file back byte for byte; exactForm must report the same.
    bool exact;
  };
  const Case cases[] = {
      {"bank", bank, LibraryKind::Bank, 32, 0, true},
      {"cartridge", cartridge, LibraryKind::Cartridge, 256, 0, true},
      {"two single tones with patch values", twoSingles, LibraryKind::Tones, 2, 0, true},
      {"33 tones", thirtyThree, LibraryKind::Tones, 33, 0, true},
      {"single of 89 bytes", ComposeSingleToneFile(withPatch, 0), LibraryKind::Single, 1, 0, true},
      {"cartridge with 8 bad headers", damagedCartridge, LibraryKind::Cartridge, 248, 8, false},
      {"ten pairs of a bank", partialBank, LibraryKind::Bank, 10, 0, false},
      {"a tone and another device's message", withForeign, LibraryKind::Single, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Library lib;
    ASSERT_FALSE(lib.openBytes(c.data, "X.SYX"));
    EXPECT_EQ(lib.kind(), c.kind);
    EXPECT_EQ(lib.size(), c.slots);
    EXPECT_EQ(lib.damagedMessages(), c.damaged);
    EXPECT_EQ(lib.exactForm(), c.exact);
    // Only the exact cases are composed again, so ownFormat is dereferenced only where the library
    // is expected to have a form of its own.
    if (c.exact) {
      Bytes out;
      ASSERT_FALSE(lib.compose(*lib.ownFormat(), out));
      EXPECT_EQ(out, c.data);
    }
  }
}

// Both formats have a fixed size, so a library with fewer tones is filled up: 3 tones as a bank
// need 29 more, 40 as a cartridge need 216.
TEST(LibrarySave, PartialBanksArePaddedWithTheNewTone) {
  struct Case {
    LibraryFormat format;
    std::size_t slots, bytes;
  };
  const Case cases[] = {
      {LibraryFormat::Bank, 3, BankFileSize},
      {LibraryFormat::Bank, 32, BankFileSize},
      {LibraryFormat::Cartridge, 3, CartridgeFileSize},
      {LibraryFormat::Cartridge, 40, CartridgeFileSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slots) + (c.format == LibraryFormat::Bank ? " as bank" : " as cartridge"));
    Library lib = lettersLibrary(1);
    // One slot exists already, so slots - 1 copies are pasted behind it. The salt of 7 keeps the
    // copies different from the padding tone.
    ASSERT_FALSE(lib.paste(LibraryClipboard(c.slots - 1, namedSlot("FILL", 7)), 1));
    Bytes out;
    ASSERT_FALSE(lib.compose(c.format, out));
    ASSERT_EQ(out.size(), c.bytes);

    // Read back: every pair is a tone and its program message 0..31 of its bank.
    Library back;
    ASSERT_FALSE(back.openBytes(out, "BACK.SYX"));
    // A pair takes 78 bytes, so the sizes give 2496 / 78 = 32 and 19968 / 78 = 256 tones, padding
    // included.
    ASSERT_EQ(back.size(), c.bytes / 78);
    for (std::size_t i = 0; i < back.size(); ++i) {
      const ToneValues& want = i < c.slots ? lib.slots()[i].tone : NewToneValues;
      ASSERT_EQ(back.slots()[i].tone, want) << "slot " << i;
      // Cuts the 11-byte program message out from behind the 67-byte tone. For i = 33 it starts at
      // 33 * 78 + 67 = 2641, and the expected program is 33 % 32 = 1, since numbering starts again
      // in each bank.
      const Bytes program(out.begin() + static_cast<std::ptrdiff_t>(i * 78 + 67),
                          out.begin() + static_cast<std::ptrdiff_t>(i * 78 + 78));
      ASSERT_EQ(program, ComposeProgramMessage(0, static_cast<int>(i % 32))) << "slot " << i;
    }
    // Skipped for the full bank of 32, where the last slot is a pasted tone and not padding.
    if (c.slots < back.size()) {
      EXPECT_EQ(back.name(back.size() - 1), "");
    }
  }
}

// Tones that do not fit are never dropped silently: the save is refused before a file appears, and
// the library keeps its path and its changed flag.
TEST(LibrarySave, MoreThanABankIsNotSavedAsABank) {
  PosixFileSystem fs;
  TempFolder dir;
  Library lib = lettersLibrary(1);
  // 1 + 32 = 33 tones, the smallest library that a bank cannot hold.
  ASSERT_FALSE(lib.paste(LibraryClipboard(32, namedSlot("FILL")), 1));
  const LibraryStatus s = lib.save(fs, dir.file("b.syx"), LibraryFormat::Bank);
  EXPECT_EQ(s.error, LibraryError::BankTooSmall);
  EXPECT_EQ(s.text, "The library holds 33 tones; a bank holds 32. Save it as a cartridge or export single files.");
  EXPECT_FALSE(fs.fileExists(dir.file("b.syx")));
  EXPECT_TRUE(lib.changed());
  EXPECT_EQ(lib.path(), "TEST.SYX");
}

TEST(LibrarySave, AFailedSaveKeepsTheLibraryAndTheOldFile) {
  PosixFileSystem fs;
  TempFolder dir;
  dir.write("old.syx", readFixture("bright.syx"));
  Library lib = lettersLibrary(2);
  lib.rename(0, "changed");
  // The parent folder does not exist, and save reports that instead of creating it.
  LibraryStatus s = lib.save(fs, dir.file("no such folder/x.syx"), LibraryFormat::Bank);
  EXPECT_EQ(s.error, LibraryError::WriteFailed);
  EXPECT_EQ(s.text, "x.syx was not saved: Error 76: Path not found");
  EXPECT_TRUE(lib.changed());
  EXPECT_EQ(lib.path(), "TEST.SYX");

  // The same library can still be saved after the failure. This replaces an existing file, clears
  // the changed flag and makes the library a cartridge, the format it was just written in.
  ASSERT_FALSE(lib.save(fs, dir.file("old.syx"), LibraryFormat::Cartridge));
  EXPECT_FALSE(lib.changed());
  EXPECT_EQ(lib.kind(), LibraryKind::Cartridge);
  EXPECT_EQ(dir.read("old.syx").size(), CartridgeFileSize);
}

// The stem is the slot number, counted from 1 with three digits, then the cleaned name. Characters
// unfit for file names become hyphens, dots at either end go, and a name with nothing left gives
// the number alone. The number in front also keeps CON from being a reserved device name on
// Windows.
TEST(LibrarySave, ExportFileNames) {
  struct Case {
    std::string tone;
    // Counted from zero, so slot 255 gives "256".
    std::size_t slot;
    std::string stem;
  };
  const Case cases[] = {
      {"GOOD BASS", 0, "001 GOOD BASS"},
      {"SHORT/BRIT", 0, "001 SHORT-BRIT"},
      {"A:B*C?D\"E", 0, "001 A-B-C-D-E"},
      {"<|>\\", 0, "001 ----"},
      {"", 4, "005"},
      {"", 122, "123"},
      {"...", 9, "010"},
      {".HIDDEN", 0, "001 HIDDEN"},
      {"END.", 0, "001 END"},
      {"CON", 0, "001 CON"},
      {"BASS", 255, "256 BASS"},
      {std::string("\x80\x01Z", 3), 0, "001 --Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportFileStem(c.tone, c.slot), c.stem) << c.tone;
}

// Export works in two steps: planExport fixes the names and finds the files already there, then
// exportFiles writes the plan. Its last argument decides whether existing files are replaced.
TEST(LibrarySave, ExportWritesUniqueSingleFilesAndAsksBeforeOverwriting) {
  PosixFileSystem fs;
  TempFolder dir;
  LibrarySlot patched = namedSlot("pad", 3);
  patched.patch = PatchValues{1, 2, 3, 4, 5, 6, 7};
  Library lib = libraryOf({namedSlot("PAD"), namedSlot("pad", 1), namedSlot(""), namedSlot("SHORT/BRIT")});
  // libraryOf composes only whole-tone messages, which carry no patch values, so the patched tone
  // has to be stored afterwards. This edit is also what sets the changed flag checked further
  // down.
  ASSERT_FALSE(lib.store(2, patched.tone, patched.patch));
  // Takes the name of the fourth export before the plan is made. Its three bytes make it easy to
  // see whether it was overwritten.
  dir.write("004 SHORT-BRIT.syx", {1, 2, 3});

  const ExportPlan plan = lib.planExport(fs, dir.path());
  ASSERT_EQ(plan.files.size(), 4u);
  std::vector<std::string> files;
  for (const ExportFile& f : plan.files) files.push_back(f.fileName);
  // The slot number first: the files list in the library's order.
  EXPECT_EQ(files, (std::vector<std::string>{"001 PAD.syx", "002 PAD.syx", "003 PAD.syx", "004 SHORT-BRIT.syx"}));
  EXPECT_EQ(plan.files[1].path, dir.file("002 PAD.syx"));
  EXPECT_EQ(plan.conflicts, std::vector<std::string>{"004 SHORT-BRIT.syx"});

  // Without leave to overwrite, the conflicting file is skipped and listed, which is no error: 3
  // written and 1 skipped make up the 4 planned.
  ExportResult r = lib.exportFiles(fs, plan, false);
  ASSERT_FALSE(r.status) << r.status.text;
  EXPECT_EQ(r.written, 3u);
  EXPECT_EQ(r.skipped, std::vector<std::string>{"004 SHORT-BRIT.syx"});
  EXPECT_EQ(dir.read("004 SHORT-BRIT.syx"), (Bytes{1, 2, 3}));
  EXPECT_TRUE(lib.changed());  // an export is no save of the library

  // Each file is the 89-byte single-tone file: the tone and its patch values (the new tone's
  // where the slot has none).
  const Bytes third = dir.read("003 PAD.syx");
  ASSERT_EQ(third.size(), SingleToneFileSize);
  EXPECT_EQ(third, ComposeSingleToneFile(patched, 0));
  Library back;
  ASSERT_FALSE(back.openBytes(third, "003 PAD.syx"));
  EXPECT_EQ(back.slots()[0].patch, patched.patch);
  ASSERT_FALSE(back.openBytes(dir.read("001 PAD.syx"), "001 PAD.syx"));
  EXPECT_EQ(back.slots()[0].patch, (PatchValues{0, 0, 0, 0, 0, 0, 64}));

  // The same plan run again, now with overwriting: the three files from the first run are replaced
  // as well, so all 4 count as written.
  r = lib.exportFiles(fs, plan, true);
  EXPECT_EQ(r.written, 4u);
  EXPECT_EQ(dir.read("004 SHORT-BRIT.syx").size(), SingleToneFileSize);

  // Planning for a missing folder still gives a list of files; the error comes when the first one
  // is written, so the text names 001 PAD.syx and the count stays 0.
  r = lib.exportFiles(fs, lib.planExport(fs, dir.file("missing")), true);
  EXPECT_EQ(r.status.error, LibraryError::WriteFailed);
  EXPECT_EQ(r.status.text, "001 PAD.syx was not saved: Error 76: Path not found");
  EXPECT_EQ(r.written, 0u);
}

}  // namespace
}  // namespace zephyra::library_test
