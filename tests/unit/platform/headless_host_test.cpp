// The headless host itself: the virtual clock, scripted boxes and scripted actions are what every
// other test stands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"

namespace zephyra::platform {
namespace {

TEST(HeadlessClock, TimersFireInTimeOrderAndNotBeforeTheirTime) {
  HeadlessHost host;
  std::vector<std::string> log;
  auto a = host.createTimer();
  auto b = host.createTimer();
  auto never = host.createTimer();
  a->setInterval(250);
  b->setInterval(100);
  never->setInterval(0);  // interval 0 never fires
  a->onTick = [&] { log.push_back("a@" + std::to_string(host.nowMs())); };
  b->onTick = [&] { log.push_back("b@" + std::to_string(host.nowMs())); };
  never->onTick = [&] { log.push_back("never"); };
  a->setEnabled(true);
  b->setEnabled(true);
  never->setEnabled(true);

  // This stops one millisecond before the first due time, 100, so a timer that fires early shows
  // up in the log.
  host.advance(99);
  EXPECT_TRUE(log.empty());
  // The clock goes from 99 to 300 in one call, yet each entry carries its own due time. So nowMs()
  // must stand at the due moment while a tick runs, not already at the end of the advance. Timer b
  // falls due at 100, 200 and 300, with a at 250 between them.
  host.advance(201);  // now 300
  EXPECT_EQ(log, (std::vector<std::string>{"b@100", "b@200", "a@250", "b@300"}));
  EXPECT_EQ(host.nowMs(), 300);
}

TEST(HeadlessClock, RestartAndDisableFromInsideTheTick) {
  HeadlessHost host;
  auto t = host.createTimer();
  int ticks = 0;
  t->setInterval(1000);
  t->onTick = [&] {
    ++ticks;
    t->setEnabled(false);  // a one-shot timer, as the value display uses it
  };
  t->setEnabled(true);
  host.advance(600);
  t->restart();  // the countdown starts again: due at 1600
  // 600 + 999 = 1599, one short of the new due time. Without the restart the tick would have come
  // at 1000.
  host.advance(999);
  EXPECT_EQ(ticks, 0);
  host.advance(1);
  EXPECT_EQ(ticks, 1);
  // Five more intervals pass, but the tick disabled its own timer, and the host must not arm it
  // again after the callback returns.
  host.advance(5000);
  EXPECT_EQ(ticks, 1);
}

TEST(HeadlessBoxes, ScriptedAnswersAreReturnedAndRecorded) {
  HeadlessHost host;
  host.expectBox(MsgAnswer::Cancel, "Save actual TONE first?");
  // An expectation without a text accepts whatever box comes next, here "Another".
  host.expectBox(MsgAnswer::No);
  EXPECT_EQ(host.messageBox("Save actual TONE first?", MsgButtons::YesNoCancel, MsgIcon::Question),
            MsgAnswer::Cancel);
  EXPECT_EQ(host.messageBox("Another", MsgButtons::YesNo, MsgIcon::Question, "Title"), MsgAnswer::No);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].title, "Zephyra");  // untitled boxes show the program title
  EXPECT_EQ(host.boxes[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(host.boxes[1].title, "Title");
}

TEST(HeadlessBoxes, AnUnexpectedBoxFailsWithItsText) {
  HeadlessHost host;
  try {
    host.messageBox("File not found: x.syx", MsgButtons::OK, MsgIcon::Critical);
    FAIL() << "no failure";
  } catch (const HeadlessFailure& e) {
    EXPECT_NE(std::string(e.what()).find("File not found: x.syx"), std::string::npos);
  }
  host.expectBox(MsgAnswer::OK, "expected text");
  // An answer is waiting, but its text does not match, so the box still fails instead of using it
  // up quietly.
  EXPECT_THROW(host.messageBox("other text", MsgButtons::OK, MsgIcon::None), HeadlessFailure);
}

TEST(HeadlessBoxes, InputBoxAnswersAndCancel) {
  HeadlessHost host;
  host.expectInput(std::string("NEWDIR"));
  host.expectInput(std::nullopt);
  EXPECT_EQ(host.inputBox("Name?", "", "x"), std::optional<std::string>("NEWDIR"));
  EXPECT_EQ(host.inputBox("Name?", "", "x"), std::nullopt);
  // Both scripted inputs are used up. Running out throws, which keeps it apart from nullopt, the
  // scripted cancel.
  EXPECT_THROW(host.inputBox("Name?", "", ""), HeadlessFailure);
}

TEST(HeadlessEvents, DoEventsRunsPostedWorkThenOneScriptedAction) {
  HeadlessHost host;
  std::vector<int> order;
  host.script([&] { order.push_back(2); });
  host.script([&] { order.push_back(3); });
  // Posted last but run first: posted work goes ahead of the script, and each doEvents() call
  // takes just one scripted action.
  host.post([&] { order.push_back(1); });
  host.doEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  host.doEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host.pendingScript(), 0u);
}

TEST(HeadlessEvents, AWaitThatNeverEndsFailsInsteadOfHanging) {
  HeadlessHost host;
  // Nothing here can set done, so without this limit the loop below would spin forever.
  host.idleLimit = 50;
  bool done = false;
  EXPECT_THROW(
      {
        while (!done) host.doEvents();
      },
      HeadlessFailure);
  // With an idle advance, waiting lets virtual time pass and timers fire.
  auto t = host.createTimer();
  t->setInterval(1000);
  t->onTick = [&] { done = true; };
  t->setEnabled(true);
  // At 10 ms an idle call, the timer needs 100 calls, twice idleLimit. A wait that moves the clock
  // must therefore not count as hanging.
  host.idleAdvanceMs = 10;
  while (!done) host.doEvents();
  EXPECT_EQ(host.nowMs(), 1000);
}

TEST(HeadlessRandom, FixedSeedRepeatsAndStaysInRange) {
  HeadlessHost a, b;
  a.setRandomSeed(7);
  b.setRandomSeed(7);
  // Called on a alone: if it reseeded, a and b would drift apart in the comparison below.
  a.seedRandomFromClock();  // a fixed seed survives the program's own seeding
  for (int i = 0; i < 1000; ++i) {
    double x = a.random();
    EXPECT_EQ(x, b.random());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
}

}  // namespace
}  // namespace zephyra::platform
