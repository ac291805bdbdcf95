// Sending a bank: the messages in slot order, paced for the synthesizer and a DIN cable on the
// virtual clock, progress, cancel and a failing output.
#include <memory>

#include "library/bank_send.h"
#include "library_fixture.h"
#include "hosts/headless/headless_host.h"

namespace zephyra::library_test {
namespace {

struct Sent {
  std::int64_t at;
  Bytes bytes;
};

std::vector<LibrarySlot> fixtureSlots() {
  Library lib;
  EXPECT_FALSE(lib.openBytes(readFixture("bank-rom0.syx"), "BANK-ROM0.SYX"));
  return lib.slots();
}

TEST(BankSend, PlanIsEachToneThenItsProgramMessageWithWireBytes) {
  const std::vector<LibrarySlot> slots = fixtureSlots();
  const Bytes bank = readFixture("bank-rom0.syx");
  const auto plan = PlanBankSend(slots, 0, 32, 0);
  ASSERT_EQ(plan.size(), 64u);
  for (std::size_t k = 0; k < 32; ++k) {
    const PlannedMessage& tone = plan[2 * k];
    const PlannedMessage& program = plan[2 * k + 1];
    EXPECT_TRUE(tone.wholeTone);
    EXPECT_FALSE(program.wholeTone);
    EXPECT_EQ(tone.slot, k);
    EXPECT_EQ(program.slot, k);
    // The file's own bytes, but for the values above 127, which go out as their low seven bits.
    Bytes want(bank.begin() + static_cast<std::ptrdiff_t>(k * 78), bank.begin() + static_cast<std::ptrdiff_t>(k * 78 + 67));
    for (std::size_t i = 7; i < 66; ++i) want[i] &= 0x7F;
    EXPECT_EQ(tone.bytes, want) << "slot " << k;
    EXPECT_EQ(program.bytes, Bytes(bank.begin() + static_cast<std::ptrdiff_t>(k * 78 + 67),
                                   bank.begin() + static_cast<std::ptrdiff_t>(k * 78 + 78)));
    // 67 bytes on the wire take 21.44 ms, then the synthesizer's 20 ms; 11 bytes take 3.52 ms.
    EXPECT_EQ(tone.waitUs, 41'440);
    EXPECT_EQ(program.waitUs, 3'520);
  }
  EXPECT_EQ(plan[2 * 15].bytes[7 + 25], 0x00);  // H ORGAN's stored 0x80
  EXPECT_EQ(PlannedDurationUs(plan), 32 * 44'960);
}

TEST(BankSend, RangesOfTheLibraryGoToMemoriesFromOne) {
  std::vector<LibrarySlot> slots;
  for (int i = 0; i < 40; ++i) slots.push_back(namedSlot("T" + std::to_string(i), static_cast<std::uint8_t>(i)));
  struct Case {
    std::size_t first, count, messages;
  };
  const Case cases[] = {{32, 32, 16}, {0, 5, 10}, {39, 1, 2}, {40, 32, 0}, {100, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
    const auto plan = PlanBankSend(slots, c.first, c.count, 3);
    ASSERT_EQ(plan.size(), c.messages);
    for (std::size_t m = 0; m < plan.size(); m += 2) {
      EXPECT_EQ(plan[m].slot, c.first + m / 2);
      EXPECT_EQ(plan[m].bytes, ComposeWholeToneMessage(slots[c.first + m / 2].tone, 3, ValueBytes::Wire));
      EXPECT_EQ(plan[m + 1].bytes, ComposeProgramMessage(3, static_cast<int>(m / 2)));
    }
  }
}

// The sender on a host timer of the headless host, as the window runs it.
class BankSendClock : public ::testing::Test {
 protected:
  void run(std::vector<PlannedMessage> plan, int tickMs, std::int64_t forMs) {
    sender = std::make_unique<BankSender>(
        std::move(plan),
        [this](const Bytes& b) {
          if (failAt && sent.size() + 1 == failAt) return false;
          sent.push_back({host.nowMs(), b});
          return true;
        },
        [this](std::size_t n, std::size_t total) { progress.emplace_back(n, total); });
    timer = host.createTimer();
    timer->setInterval(tickMs);
    timer->onTick = [this] {
      sender->step(host.nowMs());
      if (!sender->running()) timer->setEnabled(false);
    };
    host.advance(7);  // any start time
    sender->start(host.nowMs());
    timer->setEnabled(true);
    host.advance(forMs);
  }
  platform::HeadlessHost host;
  std::unique_ptr<BankSender> sender;
  std::unique_ptr<platform::Timer> timer;
  std::vector<Sent> sent;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  std::size_t failAt = 0;
};

TEST_F(BankSendClock, GapsOnAOneMillisecondTick) {
  const auto plan = PlanBankSend(fixtureSlots(), 0, 32, 0);
  run(plan, 1, 3000);
  ASSERT_EQ(sent.size(), 64u);
  EXPECT_EQ(sender->state(), BankSendState::Done);
  EXPECT_EQ(sent.front().at, 7);  // the first message at once
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(sent[i].bytes, plan[i].bytes) << i;
    if (i == 0) continue;
    // 41.44 ms after a tone and 3.52 ms after a program message, on whole milliseconds.
    EXPECT_EQ(sent[i].at - sent[i - 1].at, i % 2 == 1 ? 42 : 4) << "message " << i;
  }
  // Never more than the wire carries, over any stretch: bytes sent by time t fit 3,125/s.
  std::size_t bytes = 0;
  for (const Sent& s : sent) {
    EXPECT_LE(static_cast<double>(bytes), (s.at - 7) * 3.125 + 1e-9);
    bytes += s.bytes.size();
  }
  EXPECT_EQ(sent.back().at - sent.front().at, 31 * 46 + 42);
  ASSERT_EQ(progress.size(), 64u);
  EXPECT_EQ(progress[9], (std::pair<std::size_t, std::size_t>{10, 64}));
  EXPECT_EQ(sender->tonesSent(), 32u);
}

TEST_F(BankSendClock, LateTicksNeverShortenAGap) {
  const auto plan = PlanBankSend(fixtureSlots(), 0, 4, 0);
  run(plan, 50, 1000);
  ASSERT_EQ(sent.size(), 8u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, 50) << i;
}

TEST_F(BankSendClock, WithoutAWireLimitOnlyTheToneGapRemains) {
  const auto plan = PlanBankSend(fixtureSlots(), 0, 3, 0, SendPacing{0, 20});
  run(plan, 1, 1000);
  ASSERT_EQ(sent.size(), 6u);
  const std::vector<std::int64_t> at = {7, 27, 27, 47, 47, 67};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sent[i].at, at[i]) << i;
}

TEST_F(BankSendClock, CancelStopsAtOnce) {
  run(PlanBankSend(fixtureSlots(), 0, 32, 0), 1, 100);  // 7 + 100: tones at 7, 53, 99
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sender->tonesSent(), 3u);
  sender->cancel();
  host.advance(3000);
  EXPECT_EQ(sent.size(), 5u);
  EXPECT_EQ(sender->state(), BankSendState::Cancelled);
  EXPECT_EQ(sender->sent(), 5u);
  EXPECT_EQ(sender->total(), 64u);
}

TEST_F(BankSendClock, AFailingOutputStopsTheSend) {
  failAt = 4;
  run(PlanBankSend(fixtureSlots(), 0, 32, 0), 1, 3000);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(sender->state(), BankSendState::Failed);
  EXPECT_EQ(sender->sent(), 3u);
}

TEST(BankSend, AnEmptyPlanIsDoneAtOnce) {
  int calls = 0;
  BankSender s({}, [&](const Bytes&) {
    ++calls;
    return true;
  });
  s.start(0);
  EXPECT_EQ(s.state(), BankSendState::Done);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace zephyra::library_test
