// The Library window's audition: a selection loads the slot, sends it and plays the check note
// one period later, a release ends the note, auto-repeat settles on one preview; Enter takes
// the tone for good, Escape and closing put back the tone from before; the close question.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_window_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::MsgAnswer;
using Events = std::vector<ShellEvent>;

TEST_F(LibraryWindowTest, ArrowKeysAuditionEverySlotAndEachSettledSelectionPlaysOneCheckNote) {
  open(letterSlots(8));
  // A short press: the tone at once, the note one period later, and (the key being up) one
  // more period of sound.
  key(ui::keys::Down);
  EXPECT_EQ(window().currentSlot(), 0u);
  host.advance(100);
  keyUp(ui::keys::Down);
  host.advance(2000);
  EXPECT_EQ(shell.events, (Events{{0, "load A audition"}, {0, "send A"}, {1000, "note"}, {2000, "off"}}));

  // Held down past the wait: the note sounds until the key comes up.
  shell.events.clear();
  key(ui::keys::Down);
  host.advance(1500);
  keyUp(ui::keys::Down);
  EXPECT_EQ(shell.events, (Events{{2100, "load B audition"}, {2100, "send B"}, {3100, "note"}, {3600, "off"}}));

  // Held with auto-repeat: every slot passed is loaded and sent, the note comes once, for the
  // slot the selection settles on.
  shell.events.clear();
  key(ui::keys::Down);
  for (int i = 0; i < 4; ++i) {
    host.advance(40);
    key(ui::keys::Down, 0, true);
  }
  keyUp(ui::keys::Down);
  host.advance(3000);
  EXPECT_EQ(what(), (std::vector<std::string>{"load C audition", "send C", "load D audition", "send D",
                                              "load E audition", "send E", "load F audition", "send F",
                                              "load G audition", "send G", "note", "off"}));
  EXPECT_EQ(shell.events[10].at, 3600 + 160 + 1000);
  EXPECT_EQ(window().currentSlot(), 6u);
}

TEST_F(LibraryWindowTest, AKeyHeldWithoutRepeatFlagsStillCountsAsOnePress) {
  // A renderer that does not mark auto-repeat: a second key-down without a release is a repeat.
  open(letterSlots(4));
  key(ui::keys::Down);
  host.advance(600);
  key(ui::keys::Down);  // repeat
  host.advance(1200);
  EXPECT_EQ(what(), (std::vector<std::string>{"load A audition", "send A", "load B audition", "send B", "note"}));
  keyUp(ui::keys::Down);
  EXPECT_EQ(shell.events.back().what, "off");
  // Enter and Space held do nothing more.
  shell.events.clear();
  key(ui::keys::Space);
  key(ui::keys::Space, 0, true);
  key(ui::keys::Space, 0, true);
  keyUp(ui::keys::Space);
  host.advance(3000);
  EXPECT_EQ(what(), (std::vector<std::string>{"load B audition", "send B", "note", "off"}));
}

TEST_F(LibraryWindowTest, NavigationKeysMoveOverSlotsAndBankHeadings) {
  open(letterSlots(40));  // two banks: headings in the list
  LibraryWindow& w = window();
  ASSERT_EQ(w.Lib_Slots.items.size(), 42u);
  EXPECT_EQ(w.Lib_Slots.items[0], "BANK 1  001-032");
  EXPECT_EQ(w.Lib_Slots.items[33], "BANK 2  033-040");
  struct Step {
    int key;
    std::size_t slot;
  };
  for (const Step& s : {Step{ui::keys::End, 39}, Step{ui::keys::Home, 0}, Step{ui::keys::PageDown, 16},
                        Step{ui::keys::PageDown, 32}, Step{ui::keys::Up, 31}, Step{ui::keys::Down, 32},
                        Step{ui::keys::PageUp, 16}, Step{ui::keys::PageUp, 0}, Step{ui::keys::Up, 0}}) {
    key(s.key);
    keyUp(s.key);
    EXPECT_EQ(w.currentSlot(), s.slot) << "key " << s.key;
  }
  // A click on a heading selects the bank's first slot.
  click(33);
  EXPECT_EQ(w.currentSlot(), 32u);
  // Shift extends the selection from where it started.
  key(ui::keys::Down, ui::ShiftKey);
  key(ui::keys::Down, ui::ShiftKey, true);
  keyUp(ui::keys::Down);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{32, 33, 34}));
  EXPECT_EQ(w.currentSlot(), 34u);
}

TEST_F(LibraryWindowTest, MouseAuditionEndsItsNoteOnReleaseAndStepsOnCancelThePendingNote) {
  open(letterSlots(4));
  click(1, /*hold=*/true);
  host.advance(1000);
  EXPECT_EQ(what().back(), "note");
  window().Lib_Slots.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 5, 5});
  EXPECT_EQ(what().back(), "off");

  // A second click before the note: only the second slot is heard.
  shell.events.clear();
  click(2);
  host.advance(500);
  click(3);
  host.advance(3000);
  EXPECT_EQ(what(),
            (std::vector<std::string>{"load C audition", "send C", "load D audition", "send D", "note", "off"}));

  // Auto Send off: loaded, not sent, no preview asked for sends nothing either; MIDI off: silent.
  shell.events.clear();
  shell.autoSend = false;
  click(0);
  host.advance(3000);
  EXPECT_EQ(what(), (std::vector<std::string>{"load A audition", "note", "off"}));
  shell.events.clear();
  shell.midi = false;
  click(1);
  host.advance(3000);
  EXPECT_EQ(what(), (std::vector<std::string>{"load B audition"}));
}

TEST_F(LibraryWindowTest, SequencePreviewStartsAtOnceAndEscapeStopsIt) {
  open(letterSlots(4));
  shell.preview = PreviewMode::Sequence;
  key(ui::keys::Down);
  key(ui::keys::Down, 0, true);
  keyUp(ui::keys::Down);
  host.advance(3000);
  key(ui::keys::Escape);
  EXPECT_EQ(what(), (std::vector<std::string>{"load A audition", "send A", "seq", "load B audition", "send B", "stop",
                                              "load CURRENT restore", "send CURRENT"}));
}

TEST_F(LibraryWindowTest, EscapePutsBackTheToneFromBeforeAuditioningEnterTakesForGood) {
  open(letterSlots(4));
  LibraryWindow& w = window();
  for (int i = 0; i < 3; ++i) {
    key(ui::keys::Down);
    keyUp(ui::keys::Down);
  }
  host.advance(500);  // the note for C is pending
  EXPECT_TRUE(w.auditioning());
  key(ui::keys::Escape);
  host.advance(3000);
  EXPECT_EQ(shell.nameOf(shell.editor), "CURRENT");
  const std::vector<std::string> done = what();
  EXPECT_EQ(done.back(), "send CURRENT");
  EXPECT_EQ(std::count(done.begin(), done.end(), "note"), 0) << "the pending note was dropped";
  EXPECT_FALSE(w.auditioning());
  const std::size_t n = shell.events.size();
  key(ui::keys::Escape);  // nothing to put back
  EXPECT_EQ(shell.events.size(), n);

  // Enter on an auditioned slot: it stays, without being sent again; Escape then keeps it.
  shell.events.clear();
  key(ui::keys::Down);
  keyUp(ui::keys::Down);
  key(ui::keys::Return);
  keyUp(ui::keys::Return);
  key(ui::keys::Escape);
  EXPECT_EQ(what(), (std::vector<std::string>{"load D audition", "send D", "load D take"}));
  EXPECT_EQ(shell.nameOf(shell.editor), "D");

  // A double click on a slot that is not in the Editor loads and sends it for good.
  shell.events.clear();
  w.Lib_Slots.listIndex = 0;
  w.Lib_Slots.selectedRows.clear();
  w.Lib_Slots_DblClick();
  EXPECT_EQ(what(), (std::vector<std::string>{"load A take", "send A"}));
}

TEST_F(LibraryWindowTest, AnEditedAuditionIsKeptAndBecomesTheToneToComeBackTo) {
  open(letterSlots(3));
  click(0);
  shell.editor.tone[34] = 99;  // the user turns the cutoff of the auditioned A
  click(1);
  key(ui::keys::Escape);
  EXPECT_EQ(shell.nameOf(shell.editor), "A");
  EXPECT_EQ(shell.editor.tone[34], 99);

  // Edited and then Escape: the edit stays.
  click(2);
  shell.editor.tone[34] = 7;
  shell.events.clear();
  key(ui::keys::Escape);
  EXPECT_TRUE(shell.events.empty());
  EXPECT_EQ(shell.editor.tone[34], 7);
}

TEST_F(LibraryWindowTest, ClosingWhileAuditioningPutsBackTheToneAndEndsTheNote) {
  open(letterSlots(3));
  click(1, /*hold=*/true);
  host.advance(1000);
  ASSERT_TRUE(host.headlessUi().close(window()));
  EXPECT_EQ(what(), (std::vector<std::string>{"load B audition", "send B", "note", "off", "load CURRENT restore",
                                              "send CURRENT"}));
  EXPECT_EQ(shell.closed, 1);
  host.advance(5000);
  EXPECT_EQ(shell.events.size(), 6u) << "no timer of the closed window fires";
}

TEST_F(LibraryWindowTest, CloseAsksToSaveAChangedLibrary) {
  // A tone file with another device's message in it: Save asks for a name.
  Bytes one = tonesFile(letterSlots(1));
  one.insert(one.end(), {0xF0, 0x43, 0x10, 0x00, 0xF7});
  folder.write("ONE.SYX", one);
  host.expectBox(MsgAnswer::OK);  // read with damaged parts
  ASSERT_TRUE(window().openPath(folder.file("ONE.SYX")));
  LibraryWindow& w = window();
  click(0);
  key('C', ui::CtrlKey);
  key('V', ui::CtrlKey);
  EXPECT_EQ(w.caption, "Library - ONE.SYX *");
  shell.events.clear();

  // Cancel: the window stays, nothing is restored.
  host.expectBox(MsgAnswer::Cancel, "Save actual LIBRARY first?");
  EXPECT_FALSE(host.headlessUi().close(w));
  EXPECT_TRUE(shell.events.empty());
  // Yes, but the Save As dialog cancelled: the window stays.
  host.expectBox(MsgAnswer::Yes, "Save actual LIBRARY first?");
  EXPECT_FALSE(host.headlessUi().close(w));
  EXPECT_EQ(shell.dialogsShown, (std::vector<std::string>{"SaveAs: Save Library as Bank"}));
  // Yes and a name: saved as a bank of 32, then closed, the auditioned tone put back.
  shell.dialogAnswers = {folder.file("saved.syx")};
  host.expectBox(MsgAnswer::Yes, "Save actual LIBRARY first?");
  EXPECT_TRUE(host.headlessUi().close(w));
  EXPECT_EQ(folder.read("saved.syx").size(), BankFileSize);
  EXPECT_EQ(shell.closed, 1);
  EXPECT_EQ(shell.nameOf(shell.editor), "CURRENT");
}

TEST_F(LibraryWindowTest, CloseWithoutChangesOrAnsweredNoAsksNothingMore) {
  open(letterSlots(2));
  EXPECT_TRUE(window().confirmClose());  // unchanged: no question
  window().Delete();                     // nothing selected: no change
  click(0);
  window().Delete();
  host.expectBox(MsgAnswer::No, "Save actual LIBRARY first?");
  EXPECT_TRUE(host.headlessUi().close(window()));
  EXPECT_EQ(shell.closed, 1);
}

}  // namespace
}  // namespace zephyra::library_test
