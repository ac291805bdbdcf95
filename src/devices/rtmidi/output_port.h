#pragma once
// The open RtMidi output: a bounded queue the UI thread fills, and a sender thread that hands the
// messages to RtMidi (paced under JACK) and finally closes the port.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/paced_queue.h"
#include "devices/rtmidi/jack_midi_out.h"
#include "devices/rtmidi/jack_ports.h"
#include "devices/rtmidi/rtmidi_support.h"

namespace zephyra::platform::rtmidi {

class OutputPort {
 public:
  // Tells, from the sender thread, that the wanted device went away (false) or is back and
  // connected again (true).
  using PortState = std::function<void(bool present)>;

  // Opens our output on the wanted device of the system and starts the sender: 0 or the error
  // code (port is set only on success). Under JACK the port follows the device by its name: when
  // it goes away, messages are dropped (they would go nowhere) and portState(false) is called;
  // when it comes back, our port connects to it again and portState(true) is called.
  // jack: the device lists' JACK client, which the port shares as its watch (under JACK).
  static int open(Api api, const std::string& wanted, MidiHandle handle, std::shared_ptr<OutputPort>& port,
                  PortState portState, OutPacing pacing, const JackHelper& jack);
  OutputPort() = default;  // for open; use open
  OutputPort(const OutputPort&) = delete;
  OutputPort& operator=(const OutputPort&) = delete;

  MidiHandle handle() const { return handle_; }

  // Queue a message for the sender (packed as the classic short message; a long-message buffer
  // of one or more messages): 0, or NotReady when the queue would hold more than queueLimit
  // bytes, NoDevice when the JACK server has gone, or the failure of an earlier send. dueUs: the
  // moment (steady clock, µs) the message is meant for; 0 now. The queue paces and merges
  // (PacedQueue); under JACK each message is written at its frame in the period.
  int sendShort(std::uint32_t msg, std::size_t queueLimit, std::int64_t dueUs = 0);
  int sendLong(const std::uint8_t* data, std::size_t size, std::size_t queueLimit, std::int64_t dueUs = 0);
  void setPacing(OutPacing pacing);

  // Closes once the queue is sent: 0 closed; StillPlaying: ask again (messages are queued, or
  // the port is still closing); NotReady: the system has not taken a message, or the close, for
  // stallLimitMs, and the sender ends on its own whenever it answers again. The port is done
  // after 0 and NotReady.
  int close(int stallLimitMs);
  // The owner goes: closes, waiting for a stuck system no longer than max(200, stallLimitMs).
  void abandon(int stallLimitMs);

 private:
  enum class Stop { NotYet, Requested, Dropped };
  // Asks the sender to close the port after what is queued (unless whilePlaying, NotYet while
  // messages are queued). A sender stuck on one message for more than stallLimitMs has the rest
  // of the queue dropped.
  Stop stopSender(std::int64_t now, int stallLimitMs, bool whilePlaying);
  int failure();  // NoDevice with the server gone, else an earlier send's failure (0: none)
  int enqueue(std::vector<Bytes> messages, std::size_t total, std::size_t queueLimit, std::int64_t dueUs);
  // Sender thread: hands one message to the system at (JACK) or from (ALSA) sendUs; it holds
  // the cable for holdUs.
  void deliver(const Bytes& msg, std::int64_t sendUs, std::int64_t holdUs);
  bool waitFinished(int ms);  // after stop: waits at most ms for the sender to finish
  void run();                 // the sender thread
  // Sender thread, JACK: waits (at most 1 s) until a cycle has carried the connection from our
  // port to the device (JackMidiOut::connected; under PipeWire two periods more).
  void awaitConnection();
  // Sender thread, jackd: whether the server's memory that the open mapped in is to be let go of
  // now: a cycle has carried the first messages over the new connection (or the wait for it ran
  // out, or the server went).
  bool releaseReady() const;
  // JACK: no release of the server's memory until endReleaseHold (which releases).
  void holdRelease();
  void endReleaseHold();
  // Sender thread, JACK: the wanted device came (registered) or went; follows it by its name.
  void followDevice(bool registered);

  MidiHandle handle_ = -1;
  bool jack_ = false;
  ErrorSink errors_;  // outlives rt_ (rt_ is destroyed first, on the sender thread)
  std::unique_ptr<RtMidiOut> rt_;           // ALSA
  std::unique_ptr<JackMidiOut> jackOut_;    // JACK: our own port, written at each event's frame
  std::uint8_t runningStatus_ = 0;  // UI thread only

  std::mutex m_;
  std::condition_variable cv_;
  PacedQueue queue_;
  bool busy_ = false;
  bool stop_ = false;      // closing: send what is queued, then close the port and end
  bool finished_ = false;  // the sender has closed the port and ends
  bool leaving_ = false;   // the sender has taken the last message: nothing more is queued
  std::int64_t busySinceMs_ = 0;
  std::int64_t closingSinceMs_ = 0;  // UI thread only
  std::thread sender_;

  // JACK only: our client without ports (the device lists', shared) tells when the server goes
  // away (it crashed, or was stopped). RtMidi goes on taking messages into its ring then, and nothing
  // would ever report that they go nowhere. It also sets up our port's connection.
  std::atomic<bool> serverGone_{false};
  bool portsChanged_ = false;       // under m_: the device came or went (set from JACK's thread)
  bool deviceRegistered_ = true;    // under m_: what JACK told of the device last
  std::string wanted_, ours_;  // the device's and our port's full names (ours_ empty: not known)
  bool devicePresent_ = true;  // sender thread only
  Clock::time_point releaseDue_{};  // sender thread only: the release of the open's memory is due by then
  bool holdingRelease_ = false;     // open, then the sender thread
  std::atomic<bool> away_{false};  // the device is away: sends are dropped (they would go nowhere)
  PortState portState_;
  JackHelper watch_;  // let go of before serverGone_ goes
};

}  // namespace zephyra::platform::rtmidi
