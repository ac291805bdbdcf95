// Arranging a library: move, cut/copy/paste, delete, store, rename, Undo/Redo and the changed
// state; the filter and the duplicate marks.
#include <algorithm>

#include "library_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::PosixFileSystem;
using V = std::vector<std::string>;
using I = std::vector<std::size_t>;

TEST(LibraryEdit, MoveReordersLikeADrop) {
  struct Case {
    I from;
    std::size_t to;
    V order;
    I moved;
  };
  const Case cases[] = {
      {{0}, 3, {"B", "C", "A", "D", "E", "F"}, {2}},             // down: into the gap before D
      {{4}, 1, {"A", "E", "B", "C", "D", "F"}, {1}},             // up
      {{0}, 6, {"B", "C", "D", "E", "F", "A"}, {5}},             // to the end
      {{5}, 0, {"F", "A", "B", "C", "D", "E"}, {0}},             // to the front
      {{4, 1, 1}, 3, {"A", "C", "B", "E", "D", "F"}, {2, 3}},    // a set, any order, kept in slot order
      {{0, 5}, 2, {"B", "A", "F", "C", "D", "E"}, {1, 2}},       // from both sides of the gap
      {{1, 2}, 2, {"A", "B", "C", "D", "E", "F"}, {1, 2}},       // dropped onto itself: no change
      {{2}, 99, {"A", "B", "D", "E", "F", "C"}, {5}},            // past the end counts as the end
      {{7, 9}, 0, {"A", "B", "C", "D", "E", "F"}, {}},           // nothing valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.from) + " -> " + std::to_string(c.to));
    Library lib = lettersLibrary(6);
    EXPECT_EQ(lib.move(c.from, c.to), c.moved);
    EXPECT_EQ(names(lib), c.order);
    const bool changes = c.order != V{"A", "B", "C", "D", "E", "F"};
    EXPECT_EQ(lib.changed(), changes);
    EXPECT_EQ(lib.canUndo(), changes);  // an edit that changes nothing is no Undo step
  }
}

TEST(LibraryEdit, CutCopyPasteDeleteAcrossLibraries) {
  Library a = lettersLibrary(4);  // A B C D
  Library b = libraryOf({namedSlot("X"), namedSlot("Y")});

  const LibraryClipboard clip = a.copy({3, 1, 3});
  ASSERT_EQ(clip.size(), 2u);
  EXPECT_FALSE(a.changed());
  ASSERT_FALSE(b.paste(clip, 1));
  EXPECT_EQ(names(b), (V{"X", "B", "D", "Y"}));
  ASSERT_FALSE(b.paste(clip, 1000));  // past the end appends
  EXPECT_EQ(names(b), (V{"X", "B", "D", "Y", "B", "D"}));

  const LibraryClipboard cut = a.cut({0, 2});
  EXPECT_EQ(names(a), (V{"B", "D"}));
  ASSERT_FALSE(a.paste(cut, 0));
  EXPECT_EQ(names(a), (V{"A", "C", "B", "D"}));
  a.remove({1, 3, 17});
  EXPECT_EQ(names(a), (V{"A", "B"}));
  // The slots travel whole: values, patch values and all.
  EXPECT_EQ(b.slots()[1], a.slots()[1]);
}

TEST(LibraryEdit, TheLibraryHoldsAtMost256) {
  Library lib = lettersLibrary(2);
  LibraryClipboard many(255, namedSlot("M"));
  LibraryStatus s = lib.paste(many, 0);
  EXPECT_EQ(s.error, LibraryError::Full);
  EXPECT_EQ(s.text, "A library holds at most 256 tones.");
  EXPECT_EQ(lib.size(), 2u);
  many.pop_back();
  ASSERT_FALSE(lib.paste(many, 0));
  ASSERT_EQ(lib.size(), 256u);
  s = lib.store(256, NewToneValues, std::nullopt);
  EXPECT_EQ(s.error, LibraryError::Full);
  EXPECT_FALSE(lib.store(255, NewToneValues, std::nullopt));  // replacing is fine
}

TEST(LibraryEdit, StoreReplacesOrAppends) {
  Library lib = lettersLibrary(2);
  LibrarySlot current = namedSlot("CURRENT", 99);
  const PatchValues patch{9, 8, 7, 6, 5, 4, 3};
  ASSERT_FALSE(lib.store(0, current.tone, patch));
  ASSERT_FALSE(lib.store(2, current.tone, std::nullopt));
  lib.store(7, current.tone, std::nullopt);  // beyond the end: ignored
  EXPECT_EQ(names(lib), (V{"CURRENT", "B", "CURRENT"}));
  EXPECT_EQ(lib.slots()[0].tone, current.tone);
  EXPECT_EQ(lib.slots()[0].patch, patch);
  EXPECT_FALSE(lib.slots()[2].patch.has_value());
}

TEST(LibraryEdit, RenameFollowsTheEditorsNameRules) {
  struct Case {
    std::string typed, stored;  // stored = ToneData 0..9
  };
  const Case cases[] = {
      {"good bass", "GOOD BASS "},
      {"   pad  ", "PAD       "},
      {"abcdefghijklmn", "ABCDEFGHIJ"},
      {"  strings 2 long", "STRINGS 2 "},
      {"", "          "},
      {"x/y-1", "X/Y-1     "},
      {"my päd", "MY PAD    "},
      {"Grüße 12345678", "GRUSSE 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Library lib = lettersLibrary(1);
    lib.rename(0, c.typed);
    const ToneValues& t = lib.slots()[0].tone;
    EXPECT_EQ(std::string(t.begin(), t.begin() + 10), c.stored);
    EXPECT_EQ(lib.slots()[0].tone[34], 0);  // nothing but the name changes
  }
}

TEST(LibraryEdit, UndoRedoEveryEditAndTheSavedPoint) {
  PosixFileSystem fs;
  TempFolder dir;
  Library lib = lettersLibrary(3);  // A B C
  lib.rename(1, "bee");
  lib.move({0}, 3);
  ASSERT_FALSE(lib.save(fs, dir.file("saved.syx"), LibraryFormat::Bank));
  EXPECT_FALSE(lib.changed());
  lib.remove({0});
  ASSERT_FALSE(lib.paste({namedSlot("P")}, 0));
  lib.store(1, namedSlot("S").tone, std::nullopt);
  EXPECT_EQ(names(lib), (V{"P", "S", "A"}));
  EXPECT_TRUE(lib.changed());

  const std::vector<V> back = {{"P", "C", "A"}, {"C", "A"}, {"BEE", "C", "A"}, {"A", "BEE", "C"}, {"A", "B", "C"}};
  const std::vector<bool> changedBack = {true, true, false, true, true};
  for (std::size_t k = 0; k < back.size(); ++k) {
    ASSERT_TRUE(lib.canUndo());
    lib.undo();
    EXPECT_EQ(names(lib), back[k]) << "undo " << k + 1;
    EXPECT_EQ(lib.changed(), changedBack[k]) << "undo " << k + 1;
  }
  EXPECT_FALSE(lib.canUndo());
  lib.undo();  // nothing more: no harm
  EXPECT_EQ(names(lib), (V{"A", "B", "C"}));

  for (int k = 0; k < 3; ++k) lib.redo();
  EXPECT_EQ(names(lib), (V{"C", "A"}));
  lib.rename(0, "new");  // a new edit drops what could be redone
  EXPECT_FALSE(lib.canRedo());
  lib.undo();
  lib.undo();
  EXPECT_EQ(names(lib), (V{"BEE", "C", "A"}));
  EXPECT_FALSE(lib.changed());  // back at the saved point
}

TEST(LibraryEdit, UndoKeepsALimitedHistory) {
  Library lib = lettersLibrary(1);
  for (std::size_t k = 0; k < Library::UndoDepth + 5; ++k) lib.rename(0, "N" + std::to_string(k));
  std::size_t undos = 0;
  while (lib.canUndo()) {
    lib.undo();
    ++undos;
  }
  EXPECT_EQ(undos, Library::UndoDepth);
  EXPECT_EQ(lib.name(0), "N4");
  EXPECT_TRUE(lib.changed());  // the opened state is out of reach, and this is not it
}

TEST(LibraryEdit, FilterByName) {
  const Library lib = libraryOf({namedSlot("CATHEDRAL"), namedSlot("GOOD BASS"), namedSlot("bass 2"),
                                 namedSlot("CATHEDRAL2"), namedSlot("")});
  struct Case {
    std::string text;
    I visible;
  };
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4}}, {"bass", {1, 2}}, {"BaSs", {1, 2}}, {"thedral", {0, 3}},
      {"L2", {3}},           {"d b", {1}},     {"zzz", {}},     {"CATHEDRAL22", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lib.filter(c.text), c.visible) << '"' << c.text << '"';
}

TEST(LibraryEdit, DuplicatesAreTheSameToneWhateverTheName) {
  PosixFileSystem fs;
  Library lib;
  ASSERT_FALSE(lib.openFile(fs, fixturePath("bank-rom0.syx")));
  EXPECT_EQ(lib.duplicateGroups(), std::vector<int>(32, 0));

  // bright.syx is the bank's tone 28 byte for byte.
  Library single;
  ASSERT_FALSE(single.openFile(fs, fixturePath("bright.syx")));
  ASSERT_FALSE(lib.paste(single.copy({0}), 0));
  ASSERT_FALSE(lib.paste(lib.copy({2}), 33));   // CHARIOTS again, at the end
  ASSERT_FALSE(lib.paste(lib.copy({2}), 10));   // and once more
  LibrarySlot nearly = lib.slots()[0];
  nearly.tone[58] ^= 1;                          // one value apart: no duplicate
  ASSERT_FALSE(lib.paste({nearly}, 35));
  LibrarySlot otherPatch = lib.slots()[0];
  otherPatch.patch = PatchValues{};              // the tone decides, not the patch values
  ASSERT_FALSE(lib.paste({otherPatch}, 36));
  LibrarySlot renamed = lib.slots()[2];
  StoreToneNameInto(renamed.tone, "OTHER NAME");  // the name does not count
  renamed.tone[34] |= 0x80;                       // nor a bit the JX-8P does not hear
  ASSERT_FALSE(lib.paste({renamed}, 37));

  const std::vector<int> g = lib.duplicateGroups();
  ASSERT_EQ(g.size(), 38u);
  EXPECT_EQ(g[0], 1);   // BRIGHT, pasted
  EXPECT_EQ(g[2], 2);   // CHARIOTS
  EXPECT_EQ(g[10], 2);
  EXPECT_EQ(g[29], 1);  // BRIGHT of the bank
  EXPECT_EQ(g[34], 2);
  EXPECT_EQ(g[35], 0);
  EXPECT_EQ(g[36], 1);
  EXPECT_EQ(g[37], 2);  // CHARIOTS renamed
  EXPECT_EQ(std::count(g.begin(), g.end(), 0), 38 - 7);

  // Tidying up keeps the first of each tone, as one Undo step.
  EXPECT_EQ(lib.removeDuplicates(), 5u);
  EXPECT_EQ(lib.size(), 33u);
  EXPECT_EQ(lib.duplicateGroups(), std::vector<int>(33, 0));
  EXPECT_EQ(lib.name(0), "BRIGHT");
  EXPECT_EQ(lib.name(2), "CHARIOTS");
  lib.undo();
  EXPECT_EQ(lib.size(), 38u);
}

}  // namespace
}  // namespace zephyra::library_test
