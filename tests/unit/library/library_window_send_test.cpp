// The Library window's bank send (the question, the messages in slot order with their gaps on
// the virtual clock, progress, Cancel, a failing output) and the comparison with A/B.
#include <gtest/gtest.h>

#include <cstdio>

#include "library_window_fixture.h"

namespace zephyra::library_test {
namespace {

using platform::MsgAnswer;

std::int64_t ceilMs(std::int64_t us) { return (us + 999) / 1000; }

const char* const SendQuestion3 =
    "Send TEST.SYX to the JX-8P?\n\nThe 3 tones of slots 001-003 go into the synthesizer's memories 1 to 3 and "
    "replace the tones stored there.\n\nThe JX-8P's MEMORY PROTECT must be off, or it keeps its memories as they are.";

TEST_F(LibraryWindowTest, SendBankAsksThenSendsEachToneAndItsProgramMessagePaced) {
  const std::vector<LibrarySlot> slots = letterSlots(3);
  open(slots);
  LibraryWindow& w = window();
  host.advance(5);

  host.expectBox(MsgAnswer::Cancel, SendQuestion3);
  w.SendBank();
  EXPECT_TRUE(shell.raw.empty());

  host.expectBox(MsgAnswer::OK, SendQuestion3);
  w.Lib_Send.onClick();
  EXPECT_EQ(host.boxes.back().title, "Send Bank");
  EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Exclamation);
  EXPECT_TRUE(w.Lib_Cancel.visible);
  EXPECT_FALSE(w.Lib_Send.enabled);
  host.advance(1000);

  const std::vector<PlannedMessage> plan = PlanBankSend(window().library().slots(), 0, 3, 0);
  ASSERT_EQ(shell.raw.size(), plan.size());
  EXPECT_EQ(shell.raw[0].at, 5) << "the first message goes out at once";
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(shell.raw[i].bytes, plan[i].bytes) << i;
    if (i + 1 < plan.size()) {
      EXPECT_EQ(shell.raw[i + 1].at - shell.raw[i].at, ceilMs(plan[i].waitUs)) << "gap after message " << i;
    }
  }
  EXPECT_EQ(shell.raw[0].bytes, ComposeWholeToneMessage(slots[0].tone, 0, ValueBytes::Wire));
  EXPECT_EQ(shell.raw[5].bytes, ComposeProgramMessage(0, 2));
  EXPECT_GE(shell.raw[1].at - shell.raw[0].at, 20 + 22) << "20 ms after the tone has left the cable";
  EXPECT_EQ(w.sender()->state(), BankSendState::Done);
  EXPECT_EQ(w.Lib_Status.caption, "Sent 3 tones to memories 1 to 3.");
  EXPECT_FALSE(w.Lib_Cancel.visible);
  EXPECT_FALSE(w.Lib_Progress.visible);
  EXPECT_TRUE(w.Lib_Send.enabled);
}

// Select Memory plays on the synthesizer the memory a slot goes into with Send Bank: its place in
// its bank (a cartridge's ninth bank is memories 1 to 32 too).
TEST_F(LibraryWindowTest, SelectMemorySendsTheProgramOfTheSlotsPlaceInItsBank) {
  open(letterSlots(40));
  LibraryWindow& w = window();
  // The row that shows a slot (its number leads the row's text).
  auto rowOf = [&w](int slot) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d ", slot);
    for (std::size_t r = 0; r < w.Lib_Slots.items.size(); ++r)
      if (w.Lib_Slots.items[r].rfind(number, 0) == 0) return static_cast<int>(r);
    ADD_FAILURE() << "no row for slot " << slot;
    return 0;
  };
  for (auto [slot, program] : {std::pair{1, 0}, {5, 4}, {32, 31}, {35, 2}}) {
    const int row = rowOf(slot);
    click(row);
    shell.events.clear();
    ASSERT_TRUE(w.Menu_Lib_SelectMemory.enabled);
    w.Menu_Lib_SelectMemory.onClick();
    ASSERT_FALSE(shell.events.empty());
    EXPECT_EQ(shell.events.back().what, "program " + std::to_string(program)) << "slot " << slot;
    EXPECT_EQ(w.Lib_Status.caption, "Memory " + std::to_string(program + 1) + " selected on the synthesizer.");
  }
  // MIDI off: nothing to select with.
  shell.midi = false;
  click(rowOf(2));
  EXPECT_FALSE(w.Menu_Lib_SelectMemory.enabled);
}

// An output the send had to open: its first message waits for the new connection (a message
// handed to a port connected a moment ago arrives late, too close to the one after it), and a
// Cancel meanwhile sends nothing.
TEST_F(LibraryWindowTest, SendThroughAnOutputOpenedJustNowWaitsForItsConnection) {
  open(letterSlots(3));
  int opens = 0;
  bool justOpened = true;
  LibraryLinks links = shell.links();
  links.openOutput = [&] {
    ++opens;
    return justOpened;
  };
  win = std::make_unique<LibraryWindow>(host, links);
  host.ui().show(*win);
  ASSERT_TRUE(win->openPath(folder.file("TEST.SYX")));
  LibraryWindow& w = *win;

  host.expectBox(MsgAnswer::OK, SendQuestion3);
  w.SendBank();
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(shell.raw.empty());
  EXPECT_TRUE(w.Lib_Cancel.visible);
  EXPECT_FALSE(w.Lib_Send.enabled);
  key(ui::keys::Escape);  // Cancel while waiting
  host.advance(1000);
  EXPECT_TRUE(shell.raw.empty());
  EXPECT_EQ(w.Lib_Status.caption, "Send cancelled: 0 of 3 tones were stored.");
  EXPECT_TRUE(w.Lib_Send.enabled);

  host.expectBox(MsgAnswer::OK, SendQuestion3);
  const std::int64_t start = host.nowMs();
  w.SendBank();
  host.advance(1000);
  ASSERT_EQ(shell.raw.size(), 6u);
  EXPECT_EQ(shell.raw[0].at - start, 100);
  EXPECT_EQ(w.sender()->state(), BankSendState::Done);

  justOpened = false;  // open already: at once
  host.expectBox(MsgAnswer::OK, SendQuestion3);
  const std::int64_t again = host.nowMs();
  w.SendBank();
  ASSERT_EQ(shell.raw.size(), 7u);
  EXPECT_EQ(shell.raw[6].at, again);
  host.advance(1000);
}

TEST_F(LibraryWindowTest, SendShowsProgressAndCancelStopsItAuditionsMeanwhileStaySilent) {
  open(letterSlots(3));
  LibraryWindow& w = window();
  host.expectBox(MsgAnswer::OK, SendQuestion3);
  w.SendBank();
  EXPECT_EQ(w.Lib_Status.caption, "Sending tone 1 of 3...");
  const int inner = w.Lib_Progress.width - 4;
  EXPECT_EQ(w.Lib_Progress_Bar.width, inner / 6);
  host.advance(50);  // tone 1, its program message, tone 2
  ASSERT_EQ(shell.raw.size(), 3u);
  EXPECT_EQ(w.Lib_Status.caption, "Sending tone 2 of 3...");
  EXPECT_EQ(w.Lib_Progress_Bar.width, inner * 3 / 6);

  // Selecting a slot meanwhile loads it, but neither sends it nor plays it.
  click(2);
  host.advance(10);
  EXPECT_EQ(what(), (std::vector<std::string>{"load C audition"}));

  w.Lib_Cancel.onClick();
  host.advance(2000);
  EXPECT_EQ(shell.raw.size(), 3u);
  EXPECT_EQ(w.sender()->state(), BankSendState::Cancelled);
  EXPECT_EQ(w.Lib_Status.caption, "Send cancelled: 1 of 3 tones were stored.");
  EXPECT_FALSE(w.Lib_Cancel.visible);
  EXPECT_EQ(what(), (std::vector<std::string>{"load C audition"}));

  // Escape cancels a send too (and leaves the audition alone).
  shell.raw.clear();
  host.expectBox(MsgAnswer::OK);
  w.SendBank();
  key(ui::keys::Escape);
  host.advance(2000);
  EXPECT_EQ(shell.raw.size(), 1u);
  EXPECT_TRUE(w.auditioning());
}

TEST_F(LibraryWindowTest, SendOfACartridgeBankAFailingOutputAndMidiOff) {
  open(letterSlots(40));
  LibraryWindow& w = window();
  w.selectSlot(35);
  host.expectBox(MsgAnswer::OK,
                 "Send bank 2 of TEST.SYX to the JX-8P?\n\nThe 8 tones of slots 033-040 go into the synthesizer's "
                 "memories 1 to 8 and replace the tones stored there.\n\nThe JX-8P's MEMORY PROTECT must be off, or "
                 "it keeps its memories as they are.");
  shell.rawLimit = 3;  // the output fails at tone 2's program message
  shell.raw.clear();
  w.SendBank();
  host.expectBox(MsgAnswer::OK, "The bank could not be sent: the MIDI output refused a message after 1 of 8 tones.");
  host.advance(1000);
  ASSERT_EQ(shell.raw.size(), 3u);
  EXPECT_EQ(shell.raw[0].bytes, ComposeWholeToneMessage(w.library().slots()[32].tone, 0, ValueBytes::Wire));
  EXPECT_EQ(shell.raw[1].bytes, ComposeProgramMessage(0, 0));
  EXPECT_EQ(w.sender()->state(), BankSendState::Failed);

  shell.midi = false;
  host.expectBox(MsgAnswer::OK, "MIDI is off: switch it on in the MIDI setup to send a bank.");
  w.SendBank();
}

TEST_F(LibraryWindowTest, CompareListsTheDifferencesWithTheCurrentToneAndABSwitchesTheSynthesizer) {
  std::vector<LibrarySlot> slots = letterSlots(3);
  slots[2].tone = shell.editor.tone;  // the same as the current tone
  open(slots);
  LibraryWindow& w = window();
  const LibraryTone current = shell.editor;
  click(1);  // B is auditioned: it compares with the tone from before, not with itself
  w.Compare();
  ASSERT_TRUE(w.comparing());
  EXPECT_EQ(w.Label_Compare.caption, "A: CURRENT (current)   B: 002 B");
  const std::vector<ToneDifference> diffs = CompareTones(current.tone, slots[1].tone);
  ASSERT_FALSE(diffs.empty());
  ASSERT_EQ(w.Lib_Differences.items.size(), diffs.size());
  for (std::size_t i = 0; i < diffs.size(); ++i) {
    const std::string& row = w.Lib_Differences.items[i];
    EXPECT_EQ(row.rfind(diffs[i].caption, 0), 0u) << row;
    EXPECT_NE(row.find(diffs[i].a), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - diffs[i].b.size()), diffs[i].b) << row;
  }

  w.AB();
  w.AB();
  ASSERT_EQ(shell.raw.size(), 2u);
  EXPECT_EQ(shell.raw[0].bytes, ComposeWholeToneMessage(slots[1].tone, 0, ValueBytes::Wire));
  EXPECT_EQ(shell.raw[1].bytes, ComposeWholeToneMessage(current.tone, 0, ValueBytes::Wire));
  EXPECT_EQ(w.abPlaying(), 'A');

  // The comparison follows the selection; the audition's send puts B on the synthesizer.
  click(2);
  EXPECT_EQ(w.Label_Compare.caption, "A: CURRENT (current)   B: 003 CURRENT");
  EXPECT_EQ(w.Lib_Differences.items, (std::vector<std::string>{"The two tones are identical."}));
  EXPECT_EQ(w.abPlaying(), 'B');

  // Closing it: the synthesizer gets the Editor's tone again.
  shell.events.clear();
  w.Compare();
  EXPECT_FALSE(w.comparing());
  EXPECT_EQ(what(), (std::vector<std::string>{"send CURRENT"}));
  EXPECT_FALSE(w.Lib_AB.enabled);
}

}  // namespace
}  // namespace zephyra::library_test
