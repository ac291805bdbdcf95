#pragma once
// Sending a bank to the synthesizer: the plan (for each slot its whole-tone message, then the
// program message that makes the synthesizer write it into memory pp) and a driver that paces
// it, stepped from a clock callback (a host timer in the program, the virtual clock in tests).
//
// Pacing: no message starts before the previous one has left a DIN cable (3,125 bytes/s, so
// 67 bytes take 21.44 ms and 11 bytes 3.52 ms), and the synthesizer gets at least 20 ms after
// each whole-tone message before anything follows. The gaps count from the moment a message
// was actually handed over, so a late clock tick never squeezes two messages together.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "library/library_codec.h"

namespace zephyra {

struct SendPacing {
  int bytesPerSecond = 3125;   // the wire rate; 0 = no limit
  int msAfterWholeTone = 20;   // the synthesizer's time to take a tone in
};

struct PlannedMessage {
  Bytes bytes;
  std::size_t slot = 0;     // the library slot it carries
  bool wholeTone = false;   // false: the program message
  std::int64_t waitUs = 0;  // the least time from handing it over to the next message
};

// The messages for slots [first, first + count) of `slots` (clipped to the slots there are),
// program numbers 0, 1, ... in that order: one bank of up to 32 goes into memories 1..count.
// Values go out as their low seven bits (stored bytes of 0x80 and more would break the
// message). channel = 0..15.
std::vector<PlannedMessage> PlanBankSend(const std::vector<LibrarySlot>& slots, std::size_t first, std::size_t count,
                                         int channel, const SendPacing& pacing = {});
// The time the whole plan takes at its pacing, in microseconds (the last message's wait included).
std::int64_t PlannedDurationUs(const std::vector<PlannedMessage>& plan);

enum class BankSendState { Idle, Running, Done, Cancelled, Failed };

class BankSender {
 public:
  // Hands one message to the MIDI output; false when it could not be sent (the send stops).
  using SendFn = std::function<bool(const Bytes&)>;
  // After each message: how many of the plan's messages are out, of how many.
  using ProgressFn = std::function<void(std::size_t sent, std::size_t total)>;

  BankSender(std::vector<PlannedMessage> plan, SendFn send, ProgressFn progress = {});

  // Sends the first message at once (an empty plan is Done at once).
  void start(std::int64_t nowMs);
  // The clock callback: sends whatever is due at `nowMs`, one message after another as their
  // waits allow. Does nothing unless Running.
  void step(std::int64_t nowMs);
  // Stops sending at once; what is out stays out.
  void cancel();

  BankSendState state() const { return state_; }
  bool running() const { return state_ == BankSendState::Running; }
  std::size_t sent() const { return next_; }
  std::size_t total() const { return plan_.size(); }
  // Tones (whole-tone messages) out so far, for a "12 of 32" progress text.
  std::size_t tonesSent() const;
  // The clock time at which the next message is due (meaningful while Running).
  std::int64_t nextDueMs() const;

 private:
  void sendOne(std::int64_t nowUs);

  std::vector<PlannedMessage> plan_;
  SendFn send_;
  ProgressFn progress_;
  BankSendState state_ = BankSendState::Idle;
  std::size_t next_ = 0;
  std::int64_t dueUs_ = 0;
};

}  // namespace zephyra
