/*
 * Turns library slots into a timed list of messages and feeds that list to an output callback.
 * PlanBankSend fixes the bytes and the wait after each message; BankSender walks the plan, with
 * start sending the first message and step, called from a clock, sending what has become due. A
 * failed send or a cancel ends the run.
 */
#include "library/bank_send.h"

#include <algorithm>

namespace zephyra {

namespace {

std::int64_t wireUs(std::size_t bytes, int bytesPerSecond) {
  if (bytesPerSecond <= 0) return 0;
  const auto n = static_cast<std::int64_t>(bytes) * 1'000'000;
  // At 3,000 bytes per second one byte takes 333.3 us and counts as 334.
  return (n + bytesPerSecond - 1) / bytesPerSecond;  // rounded up: never faster than the wire
}

}  // namespace

std::vector<PlannedMessage> PlanBankSend(const std::vector<LibrarySlot>& slots, std::size_t first, std::size_t count,
                                         int channel, const SendPacing& pacing) {
  std::vector<PlannedMessage> plan;
  if (first >= slots.size()) return plan;
  // Clipped by subtraction, so a huge count cannot overflow first + count.
  count = std::min(count, slots.size() - first);
  const std::int64_t afterTone = std::max(0, pacing.msAfterWholeTone) * std::int64_t{1000};
  for (std::size_t k = 0; k < count; ++k) {
    PlannedMessage tone;
    tone.bytes = ComposeWholeToneMessage(slots[first + k].tone, channel, ValueBytes::Wire);
    tone.slot = first + k;
    tone.wholeTone = true;
    tone.waitUs = wireUs(tone.bytes.size(), pacing.bytesPerSecond) + afterTone;
    PlannedMessage program;
    // Program numbers count from the start of the range, not of the library: with first = 32, slot
    // 32 goes out as program 0.
    program.bytes = ComposeProgramMessage(channel, static_cast<int>(k));
    program.slot = first + k;
    program.waitUs = wireUs(program.bytes.size(), pacing.bytesPerSecond);
    plan.push_back(std::move(tone));
    plan.push_back(std::move(program));
  }
  return plan;
}

std::int64_t PlannedDurationUs(const std::vector<PlannedMessage>& plan) {
  std::int64_t t = 0;
  for (const PlannedMessage& m : plan) t += m.waitUs;
  return t;
}

BankSender::BankSender(std::vector<PlannedMessage> plan, SendFn send, ProgressFn progress)
    : plan_(std::move(plan)), send_(std::move(send)), progress_(std::move(progress)) {}

void BankSender::start(std::int64_t nowMs) {
  // A finished, failed or cancelled sender may be started again and then sends the whole plan from
  // the beginning.
  if (state_ == BankSendState::Running) return;
  next_ = 0;
  state_ = BankSendState::Running;
  dueUs_ = nowMs * 1000;
  step(nowMs);
}

void BankSender::step(std::int64_t nowMs) {
  const std::int64_t nowUs = nowMs * 1000;
  while (state_ == BankSendState::Running && next_ < plan_.size() && dueUs_ <= nowUs) sendOne(nowUs);
  // Done is reached as soon as the last message is handed over; its wait is not sat out. A cancel
  // from the progress callback is kept, as the state is tested again here.
  if (state_ == BankSendState::Running && next_ == plan_.size()) state_ = BankSendState::Done;
}

void BankSender::sendOne(std::int64_t nowUs) {
  const PlannedMessage& m = plan_[next_];
  if (!send_ || !send_(m.bytes)) {
    // next_ stays on the message that failed, so sent() and tonesSent() count delivered messages
    // only.
    state_ = BankSendState::Failed;
    return;
  }
  ++next_;
  // From now, not from when it was due: a late tick must not shorten the next gap.
  dueUs_ = nowUs + m.waitUs;
  if (progress_) progress_(next_, plan_.size());
}

void BankSender::cancel() {
  if (state_ == BankSendState::Running) state_ = BankSendState::Cancelled;
}

std::size_t BankSender::tonesSent() const {
  return static_cast<std::size_t>(std::count_if(plan_.begin(), plan_.begin() + static_cast<std::ptrdiff_t>(next_),
                                                [](const PlannedMessage& m) { return m.wholeTone; }));
}

// Rounded up: a message due at 41,440 us gives 42 ms, as a step at 41 ms would find it not yet
// due.
std::int64_t BankSender::nextDueMs() const { return (dueUs_ + 999) / 1000; }

}  // namespace zephyra
