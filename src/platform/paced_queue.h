#pragma once
// The send queue of one output port, free of any system: it decides when each message may go
// out, so that the synthesizer's cable never has to carry more than it can, and which queued
// messages a newer one makes unnecessary. Time is handed in (microseconds of the caller's
// monotonic clock), so the rules can be proved on a virtual clock.
//
// - Pacing: with OutPacing::Din a message goes out only when the previous one has left the
//   cable (31,250 baud: 10 bits a byte, 320 µs); DinTonePause also waits 50 ms after a whole-tone
//   message; Fast sends as soon as it is due.
// - Each message has a due time (a sequencer step, an oscillator tick); an immediate one is due
//   when it is queued. Messages go out in the order they were queued, none before its due time.
// - Latest wins: a queued JX-8P single-parameter message (F0 41 36 0n 21 gg 01 pp vv F7) whose
//   parameter gets a newer value while the cable holds it back takes the newer value in place; the order
//   of different parameters stays. A whole-tone or any other system-exclusive message is a
//   barrier: nothing queued before it takes a value queued after it. Notes, All Notes Off, whole
//   tones and every other message are never dropped or merged.
#include <cstdint>
#include <deque>
#include <limits>

#include "platform/types.h"

namespace zephyra::platform {

// How an output paces what it sends.
enum class OutPacing {
  Fast,          // as fast as possible (a software instrument)
  Din,           // the rate of a MIDI cable (hardware)
  DinTonePause,  // a MIDI cable, and a pause after each whole tone for a synthesizer that needs it
};

class PacedQueue {
 public:
  static constexpr std::int64_t WireUsPerByte = 320;    // 31,250 baud, 10 bits a byte
  static constexpr std::int64_t TonePauseUs = 50'000;  // after a whole tone (DinTonePause)
  static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

  // The kinds the rules tell apart.
  enum class Kind { Other, Param, WholeTone, SysEx };
  static Kind kindOf(const Bytes& message);

  void setPacing(OutPacing pacing) { pacing_ = pacing; }
  OutPacing pacing() const { return pacing_; }

  // Queues one message due at dueUs (at nowUs when dueUs is earlier). True when it was merged
  // into a queued message of the same parameter (the queue did not grow).
  bool push(Bytes message, std::int64_t nowUs, std::int64_t dueUs = 0);

  // When the first message may go out (Never when the queue is empty).
  std::int64_t frontTimeUs() const;
  // Takes the first message when it may go out by nowUs + aheadUs: its bytes and the moment it is
  // meant for (its due time, or when the cable is free; nowUs when that has passed). False
  // otherwise.
  bool pop(std::int64_t nowUs, std::int64_t aheadUs, Bytes& message, std::int64_t& sendUs);

  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }
  std::size_t bytes() const { return bytes_; }
  void clear();

  // How long the message that pop() took last holds the cable (0 for Fast).
  std::int64_t lastHoldUs() const { return lastHoldUs_; }
  // How long a message of that many bytes holds the cable with this pacing (0 for Fast).
  std::int64_t wireUs(std::size_t bytes) const;

 private:
  struct Entry {
    Bytes bytes;
    std::int64_t dueUs;
    Kind kind;
  };
  std::int64_t holdUs(const Entry& e) const;  // the cable time after this entry
  OutPacing pacing_ = OutPacing::Fast;
  std::deque<Entry> queue_;
  std::size_t bytes_ = 0;
  std::int64_t wireFreeUs_ = std::numeric_limits<std::int64_t>::min();  // the cable is free from then
  std::int64_t lastHoldUs_ = 0;
};

}  // namespace zephyra::platform
