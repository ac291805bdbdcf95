// The Library window's arranging: the rows (numbers, duplicates, filter), the desktop keys for
// cut/copy/paste/delete/undo/redo (and a focused filter box keeping its own), drag and drop
// inside a window and between two, Store and Rename, opening, saving and exporting.
#include <gtest/gtest.h>

#include "library_window_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::MsgAnswer;

std::vector<std::string> slotNames(const LibraryWindow& w) { return names(w.library()); }

TEST_F(LibraryWindowTest, RowsShowNumberedSlotsDuplicatesAndTheFilter) {
  // Slots 0 and 2 are made alike in name and content, so both rows carry the same duplicate mark.
  std::vector<LibrarySlot> slots = {namedSlot("BASS", 1), namedSlot("BRASS", 2), namedSlot("BASS", 1),
                                    namedSlot("PAD", 3)};
  open(slots);
  LibraryWindow& w = window();
  EXPECT_EQ(w.caption, "Library - TEST.SYX");
  EXPECT_EQ(w.Lib_Slots.items,
            (std::vector<std::string>{"001 BASS         dup 1", "002 BRASS", "003 BASS         dup 1", "004 PAD"}));
  w.Lib_Filter.text = "as";
  // Setting the text in a test does not run the handler, so it is called by hand. The filter
  // ignores case and matches inside a name: "as" finds BASS and BRASS but not PAD.
  w.Lib_Filter.onChange();
  EXPECT_EQ(w.Lib_Slots.items,
            (std::vector<std::string>{"001 BASS         dup 1", "002 BRASS", "003 BASS         dup 1"}));
  // Keys move over what is shown; a paste lands before the current slot's place.
  key(ui::keys::End);
  // End goes to the last row shown, which is slot 2, and not to slot 3, which the filter hides.
  EXPECT_EQ(w.currentSlot(), 2u);
  w.Lib_Filter.text = "";
  w.Lib_Filter.onChange();
  EXPECT_EQ(w.currentSlot(), 2u) << "the selection stays on its slot";
  EXPECT_EQ(w.Lib_Slots.listIndex, 2);
}

TEST_F(LibraryWindowTest, DesktopKeysCutCopyPasteDeleteUndoRedo) {
  open(letterSlots(5));
  LibraryWindow& w = window();
  click(1);  // B
  struct Step {
    int key;
    int shift;
    std::vector<std::string> names;
    std::size_t current;
  };
  // Each step starts from the state the one before it left. Undo and redo restore the slots but
  // leave the selection at its index: once the cut is undone, index 3 is D, and once it is redone,
  // index 3 is E again. That is why the copy that follows takes E.
  const Step steps[] = {
      {'X', ui::CtrlKey, {"A", "C", "D", "E"}, 1},                 // cut B
      {ui::keys::End, 0, {"A", "C", "D", "E"}, 3},                 //
      {'V', ui::CtrlKey, {"A", "C", "D", "B", "E"}, 3},            // pasted before E
      {'Z', ui::CtrlKey, {"A", "C", "D", "E"}, 3},                 // undo the paste
      {'Z', ui::CtrlKey, {"A", "B", "C", "D", "E"}, 3},            // undo the cut
      {'Z', ui::CtrlKey | ui::ShiftKey, {"A", "C", "D", "E"}, 3},  // redo the cut
      {'C', ui::CtrlKey, {"A", "C", "D", "E"}, 3},                 // copy E
      {ui::keys::Home, 0, {"A", "C", "D", "E"}, 0},                //
      {'V', ui::CtrlKey, {"E", "A", "C", "D", "E"}, 0},            // pasted at the front
      {ui::keys::Delete, 0, {"A", "C", "D", "E"}, 0},              // delete the copy
  };
  for (const Step& s : steps) {
    key(s.key, s.shift);
    keyUp(s.key);
    EXPECT_EQ(slotNames(w), s.names) << "key " << s.key << " shift " << s.shift;
    EXPECT_EQ(w.currentSlot(), s.current) << "key " << s.key << " shift " << s.shift;
  }
  EXPECT_EQ(w.caption, "Library - TEST.SYX *");
  // Three steps are left to undo: the delete, the paste at the front and the cut. The paste that
  // was undone earlier was dropped from the redo steps by the later paste. The fourth press finds
  // nothing to undo and must do no harm.
  for (int i = 0; i < 4; ++i) key('Z', ui::CtrlKey);
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(w.caption, "Library - TEST.SYX") << "undone to the opened state";

  // A focused filter box keeps its edit keys: the library is not touched.
  host.ui().setFocus(w.Lib_Filter);
  // The undos above left steps to redo, so this key would change the names if it reached the
  // library.
  key('Z', ui::CtrlKey | ui::ShiftKey);
  key(ui::keys::Delete);
  key('X', ui::CtrlKey);
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // Auto-repeat of a command key does not repeat the command.
  host.ui().setFocus(w.Lib_Slots);
  key(ui::keys::Delete);
  // The last argument marks auto-repeat. Only the first press deletes, so 5 slots become 4; a
  // repeat that counted would leave 3.
  key(ui::keys::Delete, 0, true);
  EXPECT_EQ(w.library().size(), 4u);
}

TEST_F(LibraryWindowTest, MultipleSelectedSlotsAreCutAndPastedTogether) {
  open(letterSlots(5));
  LibraryWindow& w = window();
  w.Lib_Slots.listIndex = 3;
  w.Lib_Slots.selectedRows = {0, 3};
  // The rows are set directly, so the click handler must run for the window to take over the
  // selection.
  w.Lib_Slots.onClick();
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{0, 3}));
  w.Cut();
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"B", "C", "E"}));
  key(ui::keys::End);
  // End selected E at index 2, and the paste goes in before it. The two slots keep their order,
  // land at 2 and 3 and become the selection.
  w.Paste();
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"B", "C", "A", "D", "E"}));
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{2, 3}));
}

TEST_F(LibraryWindowTest, DragAndDropReordersAndCopiesBetweenTwoLibraryWindows) {
  open(letterSlots(5));
  LibraryWindow& w = window();
  // The target row is counted before the move. Row 4 is E, so A and B go in front of it; with
  // their old places gone they end up at 2 and 3.
  w.Lib_Slots.onDrop(ui::DropEvent{&w.Lib_Slots, {0, 1}, 4, 0});
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"C", "D", "A", "B", "E"}));
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{2, 3}));
  // Target 5 is the row count, the place after the last row. E is there already.
  w.Lib_Slots.onDrop(ui::DropEvent{&w.Lib_Slots, {4}, 5, 0});  // below the last row: no change
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"C", "D", "A", "B", "E"}));

  // A second window sharing the clipboard, as the shell opens them.
  auto clipboard = std::make_shared<LibraryClipboard>();
  FakeShell shell2(host);
  LibraryWindow other(host, shell2.links(clipboard));
  host.ui().show(other);
  folder.write("OTHER.SYX", tonesFile({namedSlot("X", 50), namedSlot("Y", 51)}));
  ASSERT_TRUE(other.openPath(folder.file("OTHER.SYX")));
  // The source list belongs to another window, so the drop copies where a drop within one list
  // moves. Row 1 is Y, and target 0 puts it at the front.
  w.Lib_Slots.onDrop(ui::DropEvent{&other.Lib_Slots, {1}, 0, 0});
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"Y", "C", "D", "A", "B", "E"}));
  EXPECT_EQ(names(other.library()), (std::vector<std::string>{"X", "Y"})) << "the source keeps its slots";
  // A drop from another window is one undo step in the window that received it.
  w.Undo();
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"C", "D", "A", "B", "E"}));

  // Paste between windows through the shared clipboard.
  LibraryWindow third(host, shell2.links(clipboard));
  host.ui().show(third);
  other.selectSlot(0);
  other.Copy();
  // The third window has no slots and no selection, and the paste still works. It has no file
  // either, so its caption shows only the changed mark.
  third.Paste();
  EXPECT_EQ(names(third.library()), (std::vector<std::string>{"X"}));
  EXPECT_EQ(third.caption, "Library *");
}

TEST_F(LibraryWindowTest, StoreTakesTheToneFromBeforeTheAuditionRenameUsesTheNameRules) {
  open(letterSlots(3));
  LibraryWindow& w = window();
  click(1);  // B is only listened to
  // Storing over a slot asks first; No stores nothing.
  host.expectBox(MsgAnswer::No, "Store CURRENT over slot 002 B?");
  w.StoreCurrentTone();
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"A", "B", "C"}));
  host.expectBox(MsgAnswer::Yes, "Store CURRENT over slot 002 B?");
  w.StoreCurrentTone();
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"A", "CURRENT", "C"}));
  EXPECT_EQ(w.library().slots()[1].tone, shell.editor.tone);
  EXPECT_EQ(what().back(), "send CURRENT") << "the Editor shows (and the synthesizer has) the stored tone";
  EXPECT_FALSE(w.auditioning());

  // Taken and edited: that tone is stored; nothing selected appends.
  click(2);
  key(ui::keys::Return);
  shell.editor.tone[34] = 77;
  w.Lib_Slots.listIndex = -1;
  w.Lib_Slots.selectedRows.clear();
  w.StoreCurrentTone();
  ASSERT_EQ(w.library().size(), 4u);
  EXPECT_EQ(w.library().slots()[3].tone[34], 77);
  EXPECT_EQ(w.currentSlot(), 3u);

  host.expectInput(std::string("  new name is long "));
  key(ui::keys::F1 + 1);  // F2
  EXPECT_EQ(host.boxes.back().text, "Name of slot 004 (up to 10 characters):");
  EXPECT_EQ(host.boxes.back().defaultText, "C");
  EXPECT_EQ(w.library().name(3), "NEW NAME I");
  EXPECT_EQ(w.Lib_Slots.items[3], "004 NEW NAME I");
  host.expectInput(std::nullopt);  // cancelled: no change
  w.Rename();
  EXPECT_EQ(w.library().name(3), "NEW NAME I");
}

TEST_F(LibraryWindowTest, OpenAsksAboutChangesAndAFaultyFileKeepsTheOpenLibrary) {
  open(letterSlots(3), "KEEP.SYX");
  LibraryWindow& w = window();
  Bytes bad = tonesFile(letterSlots(2));
  bad.resize(bad.size() - 5);
  folder.write("BAD.SYX", bad);
  // A separate library opens the same damaged file to obtain the error text, so the box expected
  // below has to show the library's own words.
  Library probe;
  const std::string why = probe.openFile(host.fs(), folder.file("BAD.SYX")).text;
  ASSERT_FALSE(why.empty());

  click(0);
  // The delete leaves an unsaved change; without it, opening would not ask about saving.
  key(ui::keys::Delete);
  host.expectBox(MsgAnswer::Cancel, "Save actual LIBRARY first?");
  key('O', ui::CtrlKey);
  EXPECT_TRUE(shell.dialogsShown.empty()) << "cancelled before the dialog";

  shell.dialogAnswers = {folder.file("BAD.SYX")};
  // The boxes are expected in the order they appear: the question first, then, after the dialog,
  // the error.
  host.expectBox(MsgAnswer::No, "Save actual LIBRARY first?");
  host.expectBox(MsgAnswer::OK, why);
  key('O', ui::CtrlKey);
  EXPECT_EQ(shell.dialogsShown, (std::vector<std::string>{"Open: Open Library"}));
  EXPECT_EQ(slotNames(w), (std::vector<std::string>{"B", "C"}));
  // Answering No does not discard the changes by itself. The open failed, so the edited slots and
  // the changed mark are still there.
  EXPECT_EQ(w.caption, "Library - KEEP.SYX *");

  // A folder: every tone file in it; the others are named.
  const std::string tones = folder.file("tones");
  std::filesystem::create_directories(tones);
  for (const char* f : {"bright.syx", "good-bass.syx"}) std::filesystem::copy_file(fixturePath(f), tones + "/" + f);
  std::ofstream(tones + "/broken.syx") << "no tone";
  // The dialog's answer may be a folder as well as a file; Open then loads every tone file in it.
  // The library is still changed, so the question comes once more.
  shell.dialogAnswers = {tones};
  host.expectBox(MsgAnswer::No, "Save actual LIBRARY first?");
  host.expectBox(MsgAnswer::OK);
  w.Open();
  EXPECT_EQ(w.library().kind(), LibraryKind::Folder);
  EXPECT_EQ(w.library().size(), 2u);
  EXPECT_NE(host.boxes.back().text.find("broken.syx"), std::string::npos) << host.boxes.back().text;
  EXPECT_EQ(w.caption, "Library - TONES");
}

TEST_F(LibraryWindowTest, SaveWritesABankInPlaceSaveAsAsksBeforeReplacing) {
  folder.write("BANK.SYX", ComposeBanks(letterSlots(32), 0, 1, 0));
  ASSERT_TRUE(window().openPath(folder.file("BANK.SYX")));
  LibraryWindow& w = window();
  click(0);
  key(ui::keys::Delete);
  key('S', ui::CtrlKey);
  EXPECT_TRUE(shell.dialogsShown.empty());
  EXPECT_EQ(folder.read("BANK.SYX").size(), BankFileSize);
  EXPECT_EQ(w.caption, "Library - BANK.SYX");

  folder.write("THERE.SYX", {0xF0, 0xF7});
  shell.dialogAnswers = {folder.file("THERE.SYX"), folder.file("THERE.SYX"), folder.file("NEW.SYX")};
  host.expectBox(MsgAnswer::No, "File exists: " + folder.file("THERE.SYX") + " Overwrite?");
  host.expectBox(MsgAnswer::Cancel);
  key('S', ui::CtrlKey | ui::ShiftKey);
  EXPECT_EQ(folder.read("THERE.SYX").size(), 2u);
  shell.dialogAnswers = {folder.file("THERE.SYX")};
  host.expectBox(MsgAnswer::Yes);
  w.Menu_Lib_SaveCart.onClick();
  EXPECT_EQ(folder.read("THERE.SYX").size(), CartridgeFileSize);
  EXPECT_EQ(w.caption, "Library - THERE.SYX");
  EXPECT_EQ(w.library().kind(), LibraryKind::Cartridge);
}

TEST_F(LibraryWindowTest, SaveKeepsTheFilesFormAndADamagedFileIsToldAndNotWrittenOver) {
  // Two single tones with their patch values: Save, even unchanged, writes the same 178 bytes.
  std::vector<LibrarySlot> two = letterSlots(2);
  two[0].patch = PatchValues{1, 2, 3, 4, 5, 6, 7};
  two[1].patch = PatchValues{7, 6, 5, 4, 3, 2, 1};
  const Bytes original = ComposeToneMessages(two, 0);
  folder.write("TWO.SYX", original);
  ASSERT_TRUE(window().openPath(folder.file("TWO.SYX")));
  LibraryWindow& w = window();
  key('S', ui::CtrlKey);
  EXPECT_TRUE(shell.dialogsShown.empty());
  EXPECT_EQ(folder.read("TWO.SYX"), original);
  EXPECT_EQ(w.Lib_Status.caption, "Saved TWO.SYX as a file of 2 tones.");

  // A cartridge with damaged parts: told at the open; Save asks for a name, the file stays.
  Bytes cart = ComposeBanks(letterSlots(256), 0, 8, 0);
  for (std::size_t k = 0; k < 8; ++k) cart[k * BankFileSize + 5 * 78 + 6] = 0x02;
  folder.write("CART.SYX", cart);
  host.expectBox(MsgAnswer::OK,
                 "CART.SYX was read with damaged parts: 8 messages in it are no JX-8P tone (or out of place) and "
                 "were passed over, so the tones after it may not be in their memories.\n\nSave will ask for a new "
                 "name: the file itself stays as it is.");
  ASSERT_TRUE(w.openPath(folder.file("CART.SYX")));
  EXPECT_EQ(w.library().size(), 248u);
  shell.dialogAnswers = {""};
  key('S', ui::CtrlKey);
  EXPECT_EQ(shell.dialogsShown, (std::vector<std::string>{"SaveAs: Save Library as Cartridge"}));
  EXPECT_EQ(folder.read("CART.SYX"), cart);
}

// After an open the keys are the list's, with slot 1 selected (not yet listened to); the buttons
// take no focus from a click, so the arrows, Space and Return never press one unless the user
// tabbed to it.
TEST_F(LibraryWindowTest, AfterAnOpenTheListHasTheKeysWithSlotOneSelected) {
  folder.write("B.SYX", tonesFile(letterSlots(3)));
  LibraryWindow& w = window();
  host.ui().show(w);
  w.Lib_Open.setFocus();
  ASSERT_TRUE(w.openPath(folder.file("B.SYX")));
  EXPECT_EQ(host.ui().focused(), &w.Lib_Slots);
  EXPECT_EQ(w.currentSlot(), 0u);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{0}));
  EXPECT_FALSE(w.auditioning());
  for (const ui::Control* b : {&w.Lib_Open, &w.Lib_Save, &w.Lib_Store, &w.Lib_Rename, &w.Lib_Cancel}) {
    EXPECT_FALSE(b->clickFocus) << b->name;
    EXPECT_GE(b->tabIndex, 2) << b->name;
  }
  key(ui::keys::Down);
  EXPECT_EQ(w.currentSlot(), 1u);
}

// The status says what the filter shows, and what Save will do when a bank no longer holds its
// 32 tones; Select All takes every slot shown.
TEST_F(LibraryWindowTest, StatusTellsTheFiltersCountAndABanksChangedSizeSelectAllSelectsTheShownSlots) {
  folder.write("BANK.SYX", ComposeBanks(letterSlots(32), 0, 1, 0));
  LibraryWindow& w = window();
  ASSERT_TRUE(w.openPath(folder.file("BANK.SYX")));
  w.Lib_Filter.text = "A";  // "A" and "A26"
  w.Lib_Filter.onChange();
  EXPECT_EQ(w.Lib_Status.caption, "2 of 32 tones shown.");
  key('A', ui::CtrlKey);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{0, 26}));
  w.Lib_Filter.text.clear();
  w.Lib_Filter.onChange();
  EXPECT_EQ(w.Lib_Status.caption, "32 tones");
  w.SelectAll();
  EXPECT_EQ(w.selectedSlots().size(), 32u);

  w.selectSlot(1);
  host.headlessUi().setFocus(w.Lib_Slots);
  w.Lib_Slots.selectedRows = {1, 2};
  w.Cut();
  EXPECT_EQ(w.Lib_Status.caption,
            "Cut 2 tones. The bank holds 30 tones now: Save fills memories 031-032 with the blank new tone.");
  w.Paste();
  EXPECT_EQ(w.Lib_Status.caption, "Pasted 2 tones.");
  w.Paste();
  EXPECT_EQ(w.Lib_Status.caption, "Pasted 2 tones. A bank holds 32 tones: Save will ask for a name.");
}

TEST_F(LibraryWindowTest, ExportAsksAboutFilesThatExist) {
  open({namedSlot("BASS", 1), namedSlot("PAD", 2)});
  LibraryWindow& w = window();
  const std::string out = folder.file("out");
  std::filesystem::create_directories(out);
  std::ofstream(out + "/001 BASS.syx") << "keep";
  shell.dialogAnswers = {out};
  host.expectBox(MsgAnswer::No, "1 of the files exist in " + out +
                                    " already:\n\n001 BASS.syx\n\nReplace them? (No writes the other files only.)");
  w.Export();
  EXPECT_EQ(shell.dialogsShown.back(), "Folder: Export Single Files to Folder");
  EXPECT_EQ(std::filesystem::file_size(out + "/001 BASS.syx"), 4u);
  EXPECT_EQ(std::filesystem::file_size(out + "/002 PAD.syx"), SingleToneFileSize);
  EXPECT_EQ(w.Lib_Status.caption, "Exported 1 tone to " + out + ". 1 existing file left alone.");
  EXPECT_FALSE(w.library().changed());
}

}  // namespace
}  // namespace zephyra::library_test
