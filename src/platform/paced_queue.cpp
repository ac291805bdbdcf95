#include "platform/paced_queue.h"

#include <algorithm>

namespace zephyra::platform {

namespace {

constexpr std::uint8_t SysEx = 0xF0, Eox = 0xF7, Roland = 0x41, OpApr = 0x35, OpIpr = 0x36;
constexpr std::size_t ParamMessageSize = 10;  // F0 41 36 0n 21 gg 01 pp vv F7
constexpr std::size_t ParamKeySize = 8;       // up to the parameter number

bool sameParam(const Bytes& a, const Bytes& b) { return std::equal(a.begin(), a.begin() + ParamKeySize, b.begin()); }

}  // namespace

PacedQueue::Kind PacedQueue::kindOf(const Bytes& m) {
  if (m.empty() || m[0] != SysEx) return Kind::Other;
  if (m.size() >= 3 && m[1] == Roland && m[2] == OpApr) return Kind::WholeTone;
  if (m.size() == ParamMessageSize && m[1] == Roland && m[2] == OpIpr && m[9] == Eox &&
      std::all_of(m.begin() + 1, m.begin() + 9, [](std::uint8_t b) { return b < 0x80; }))
    return Kind::Param;
  return Kind::SysEx;
}

std::int64_t PacedQueue::wireUs(std::size_t n) const {
  return pacing_ == OutPacing::Fast ? 0 : static_cast<std::int64_t>(n) * WireUsPerByte;
}

std::int64_t PacedQueue::holdUs(const Entry& e) const {
  std::int64_t t = wireUs(e.bytes.size());
  if (pacing_ == OutPacing::DinTonePause && e.kind == Kind::WholeTone) t += TonePauseUs;
  return t;
}

bool PacedQueue::push(Bytes message, std::int64_t nowUs, std::int64_t dueUs) {
  dueUs = std::max(dueUs, nowUs);
  const Kind kind = kindOf(message);
  if (kind == Kind::Param) {
    // The queued message of this parameter after the last barrier, and when it would go out.
    std::int64_t t = std::max(wireFreeUs_, nowUs);
    std::size_t found = queue_.size();
    std::int64_t foundAt = 0;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
      const Entry& e = queue_[i];
      t = std::max(t, e.dueUs);
      if (e.kind == Kind::WholeTone || e.kind == Kind::SysEx) {
        found = queue_.size();
      } else if (e.kind == Kind::Param && sameParam(e.bytes, message)) {
        found = i;
        foundAt = t;
      }
      t += holdUs(e);
    }
    // Only a value that the cable (or its own later moment) holds back past the new one's moment
    // gives way: a queue that merely waits for the port to be ready keeps every value.
    if (found < queue_.size() && dueUs < foundAt) {
      queue_[found].bytes = std::move(message);
      return true;
    }
  }
  bytes_ += message.size();
  queue_.push_back({std::move(message), dueUs, kind});
  return false;
}

std::int64_t PacedQueue::frontTimeUs() const {
  if (queue_.empty()) return Never;
  return std::max(queue_.front().dueUs, wireFreeUs_);
}

bool PacedQueue::pop(std::int64_t nowUs, std::int64_t aheadUs, Bytes& message, std::int64_t& sendUs) {
  const std::int64_t t = frontTimeUs();
  if (t == Never || t > nowUs + aheadUs) return false;
  Entry& e = queue_.front();
  sendUs = std::max(t, nowUs);
  lastHoldUs_ = holdUs(e);
  wireFreeUs_ = sendUs + lastHoldUs_;
  bytes_ -= std::min(bytes_, e.bytes.size());
  message = std::move(e.bytes);
  queue_.pop_front();
  return true;
}

void PacedQueue::clear() {
  queue_.clear();
  bytes_ = 0;
}

}  // namespace zephyra::platform
