#pragma once
// Our own JACK MIDI output port, for the JACK case of the output (RtMidi's JACK output writes
// everything it has at the start of the next period, so a step lands on a period boundary). It
// lives on the kept client (JackHelper), which then joins the server's cycles. The sender thread
// hands each message with the moment it is meant for (µs of the steady clock) and the time it
// holds the cable into a lock-free ring; JACK's process thread writes it at its frame in the
// period that holds that moment, at the start of the next period when the moment has passed
// (a message with nothing before it goes out in the next period), and never before the cable is
// free of the message before it (a burst that started late keeps its spacing). A message that
// does not fit into a period's buffer waits for the next period (nothing is dropped).
#include <atomic>
#include <cstdint>
#include <string>

#include <jack/ringbuffer.h>

#include "devices/rtmidi/jack_ports.h"

struct _jack_client;
struct _jack_port;

namespace zephyra::platform::rtmidi {

class JackMidiOut : JackProcessor {
 public:
  // The largest message written in one piece (longer SysEx comes in pieces of this size).
  static constexpr std::size_t MaxEvent = 4096;

  JackMidiOut() = default;
  ~JackMidiOut() { close(); }
  JackMidiOut(const JackMidiOut&) = delete;
  JackMidiOut& operator=(const JackMidiOut&) = delete;

  // Registers the MIDI output port on the kept client and joins its cycles. The helper outlives
  // this object (or its close()).
  bool open(JackHelper& jack, const char* portName);
  bool isOpen() const { return port_.load() != nullptr; }
  std::string portName() const;  // our port's full name
  std::int64_t periodUs() const;

  // Queues one message for the moment sendUs (steady clock) that holds the cable for holdUs.
  // False when the ring has no room now (try again after a while); messages longer than MaxEvent
  // are refused.
  bool write(const std::uint8_t* data, std::size_t size, std::int64_t sendUs, std::int64_t holdUs = 0);
  // Everything queued has been written to the port.
  bool drained() const;
  // Whether a cycle has run with our port connected since the open or the last
  // expectConnection(): from then on what write() queues reaches the peer. The process thread
  // reads the graph that its cycle runs on (a connection is part of it a cycle or two after
  // the connect call).
  bool connected() const { return connected_.load(std::memory_order_acquire); }
  // The connection is (re)made now: connected() waits for a cycle that carries it. Under jackd
  // the process thread holds what is queued until that cycle (at most HoldLimitUs), so the sender
  // need not wait for it; PipeWire's JACK tells of a link before it carries (the sender waits).
  void expectConnection();
  static constexpr std::uint64_t HoldLimitUs = 1'000'000;
  // PipeWire's JACK reports a link once it exists, perhaps before it carries messages.
  bool onPipeWire() const { return onPipeWire_; }
  // Leaves the cycles and unregisters the port (on a frozen server this waits for it).
  void close();

 private:
  void process(std::uint32_t frames) override;

  JackHelper* jack_ = nullptr;
  _jack_client* client_ = nullptr;
  std::atomic<_jack_port*> port_{nullptr};  // registered once the client is in the cycles
  jack_ringbuffer_t* ring_ = nullptr;
  std::int64_t jackMinusSteadyUs_ = 0;  // JACK's clock minus the steady clock
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> holdUntil_{0};  // JACK's clock: events wait for the connection until then
  bool onPipeWire_ = false;
  // Process thread: the frame from which the cable is free after the last event written.
  std::uint32_t freeFrame_ = 0;
  bool haveFree_ = false;
  std::uint8_t scratch_[64 + MaxEvent] = {};  // one event with its header
};

}  // namespace zephyra::platform::rtmidi
