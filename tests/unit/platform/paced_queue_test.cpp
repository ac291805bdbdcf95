// The output's send queue on a virtual clock: pacing to the cable, due times, latest wins,
// what is never merged.
#include <gtest/gtest.h>

#include <vector>

#include "platform/paced_queue.h"

namespace zephyra::platform {
namespace {

Bytes param(int number, int value, std::uint8_t level = 0x20) {
  return {0xF0, 0x41, 0x36, 0x00, 0x21, level, 0x01, static_cast<std::uint8_t>(number),
          static_cast<std::uint8_t>(value), 0xF7};
}
Bytes wholeTone() {
  Bytes b{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  b.resize(b.size() + 59, 0x10);
  b.push_back(0xF7);
  return b;
}
const Bytes note{0x90, 60, 100};
const Bytes allNotesOff{0xB0, 123, 0};

struct Sent {
  Bytes bytes;
  std::int64_t atUs;
};

// Takes everything out in time order, the clock jumping to each message's moment.
std::vector<Sent> drain(PacedQueue& q, std::int64_t nowUs = 0) {
  std::vector<Sent> out;
  Bytes b;
  std::int64_t at = 0;
  while (!q.empty()) {
    nowUs = std::max(nowUs, q.frontTimeUs());
    if (!q.pop(nowUs, 0, b, at)) {
      ADD_FAILURE() << "the front is not due at its own time";
      break;
    }
    out.push_back({b, at});
  }
  return out;
}

TEST(PacedQueue, KindsOfMessages) {
  EXPECT_EQ(PacedQueue::kindOf(param(5, 35)), PacedQueue::Kind::Param);
  EXPECT_EQ(PacedQueue::kindOf(param(1, 10, 0x30)), PacedQueue::Kind::Param);  // a patch value
  EXPECT_EQ(PacedQueue::kindOf(wholeTone()), PacedQueue::Kind::WholeTone);
  Bytes name{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0, 0x41, 1, 0x42, 0xF7};  // two pairs
  EXPECT_EQ(PacedQueue::kindOf(name), PacedQueue::Kind::SysEx);
  Bytes cut = param(5, 35);
  cut.pop_back();
  EXPECT_EQ(PacedQueue::kindOf(cut), PacedQueue::Kind::SysEx);
  EXPECT_EQ(PacedQueue::kindOf(note), PacedQueue::Kind::Other);
  EXPECT_EQ(PacedQueue::kindOf({}), PacedQueue::Kind::Other);
}

TEST(PacedQueue, DinRateSpacesEachMessageByItsCableTime) {
  struct Case {
    OutPacing pacing;
    std::vector<std::int64_t> at;  // note, whole tone, parameter, note
  };
  const std::int64_t toneUs = 67 * 320;
  const Case cases[] = {
      {OutPacing::Fast, {0, 0, 0, 0}},
      {OutPacing::Din, {0, 960, 960 + toneUs, 960 + toneUs + 3200}},
      {OutPacing::DinTonePause, {0, 960, 960 + toneUs + 50'000, 960 + toneUs + 50'000 + 3200}},
  };
  for (const Case& c : cases) {
    PacedQueue q;
    q.setPacing(c.pacing);
    for (const Bytes& m : {note, wholeTone(), param(5, 1), note}) q.push(m, 0);
    std::vector<std::int64_t> at;
    for (const Sent& s : drain(q)) at.push_back(s.atUs);
    EXPECT_EQ(at, c.at) << static_cast<int>(c.pacing);
  }
  // A message queued after the cable has gone quiet goes at once.
  PacedQueue q;
  q.setPacing(OutPacing::Din);
  q.push(param(5, 1), 0);
  drain(q);
  q.push(param(5, 2), 100'000);
  EXPECT_EQ(q.frontTimeUs(), 100'000);
}

TEST(PacedQueue, NothingGoesBeforeItsDueTimeAndOrderIsKept) {
  PacedQueue q;
  q.push(note, 0, 62'000);
  q.push(allNotesOff, 1'000);  // immediate, but behind the step: it must not overtake it
  Bytes b;
  std::int64_t at = 0;
  EXPECT_FALSE(q.pop(61'000, 0, b, at));
  EXPECT_TRUE(q.pop(52'000, 10'000, b, at)) << "taken ahead of its moment, for a scheduled write";
  EXPECT_EQ(at, 62'000);
  EXPECT_EQ(b, note);
  EXPECT_TRUE(q.pop(62'000, 0, b, at));
  EXPECT_EQ(b, allNotesOff);
  // Popped late, a message is meant for the moment it is taken.
  q.push(note, 0, 70'000);
  EXPECT_TRUE(q.pop(75'000, 0, b, at));
  EXPECT_EQ(at, 75'000);
}

TEST(PacedQueue, LatestValueWinsInPlaceAndOtherParametersKeepTheirOrder) {
  PacedQueue q;
  q.setPacing(OutPacing::Din);
  q.push(param(5, 1), 0);  // goes out first, then holds the cable
  Bytes b;
  std::int64_t at = 0;
  ASSERT_TRUE(q.pop(0, 0, b, at));
  EXPECT_FALSE(q.push(param(5, 2), 100));
  EXPECT_FALSE(q.push(param(6, 1), 100));
  EXPECT_FALSE(q.push(note, 100));
  EXPECT_TRUE(q.push(param(5, 3), 200));
  EXPECT_TRUE(q.push(param(6, 9), 300));
  EXPECT_FALSE(q.push(param(5, 4, 0x30), 300)) << "a patch value of the same number is another parameter";
  EXPECT_EQ(q.size(), 4u);
  EXPECT_EQ(q.bytes(), 33u);
  std::vector<Bytes> got;
  for (const Sent& s : drain(q)) got.push_back(s.bytes);
  EXPECT_EQ(got, (std::vector<Bytes>{param(5, 3), param(6, 9), note, param(5, 4, 0x30)}));
}

TEST(PacedQueue, NotesWholeTonesAndOtherMessagesAreNeverMerged) {
  PacedQueue q;
  q.setPacing(OutPacing::Din);
  const Bytes name{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0, 0x41, 1, 0x42, 0xF7};
  const std::vector<Bytes> in{note,          note,       allNotesOff, allNotesOff, wholeTone(),
                              wholeTone(),   name,       name,        param(5, 1),  wholeTone(),
                              param(5, 2),   name,       param(5, 3)};
  for (const Bytes& m : in) q.push(m, 0);
  // The parameter values on either side of a whole tone or another message stay apart: the
  // barrier's values must not be overwritten by an older one moved past it.
  std::vector<Bytes> got;
  for (const Sent& s : drain(q)) got.push_back(s.bytes);
  EXPECT_EQ(got, in);
}

TEST(PacedQueue, ScheduledValuesAreNotMergedWhileTheCableKeepsUp) {
  // The oscillator's slots, each meant for its own moment 4 ms apart: the cable carries them, so
  // every one goes at its time; only values that would wait behind each other merge.
  PacedQueue q;
  q.setPacing(OutPacing::Din);
  for (int i = 0; i < 5; ++i) q.push(param(14, i), 0, 25'000 + 4'000 * i);
  std::vector<std::int64_t> at;
  for (const Sent& s : drain(q)) at.push_back(s.atUs);
  EXPECT_EQ(at, (std::vector<std::int64_t>{25'000, 29'000, 33'000, 37'000, 41'000}));
  // At 1 ms apart the cable (3.2 ms a message) falls behind: a value due while the one before
  // still waits takes its place.
  for (int i = 0; i < 10; ++i) q.push(param(14, i), 0, 25'000 + 1'000 * i);
  const std::vector<Sent> sent = drain(q);
  ASSERT_LT(sent.size(), 10u);
  EXPECT_EQ(sent.back().bytes, param(14, 9)) << "the last value arrives";
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i].atUs - sent[i - 1].atUs, 3'200);
}

TEST(PacedQueue, AThousandKeyPressesNeedNoMoreCableTimeThanTheyLast) {
  // 1,000 presses 1.2 ms apart on one slider, the last 800 at the end value: what goes out fits
  // the cable, and the synthesizer ends on the final value without lagging.
  PacedQueue q;
  q.setPacing(OutPacing::Din);
  std::vector<Sent> out;
  Bytes b;
  std::int64_t at = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = i * 1'200;
    while (q.pop(now, 0, b, at)) out.push_back({b, at});
    q.push(param(35, std::min(127, i)), now);
  }
  for (const Sent& s : drain(q, 1'200'000)) out.push_back(s);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().bytes, param(35, 127));
  EXPECT_LE(out.back().atUs, 1'200'000 + 3'200) << "done when the gesture is";
  EXPECT_LE(out.size() * 3'200, static_cast<std::size_t>(out.back().atUs + 3'200));
}

}  // namespace
}  // namespace zephyra::platform
