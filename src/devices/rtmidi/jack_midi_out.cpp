#include "devices/rtmidi/jack_midi_out.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zephyra::platform::rtmidi {

namespace {

struct EventHeader {
  std::int64_t sendUs;
  std::int64_t holdUs;
  std::uint32_t size;
};

constexpr std::size_t RingBytes = 256 * 1024;
// What one period carries at most. PipeWire's JACK library drops the whole period's MIDI when it
// holds more than its own buffer takes (a burst of 12,000 notes arrived as nothing at all); what
// does not fit waits for the next period. Even at 1,024 frames (21 ms) this is far above what a
// DIN cable carries.
constexpr std::size_t MaxEventsPerPeriod = 128;
constexpr std::size_t MaxBytesPerPeriod = 2048;

std::int64_t steadyUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool JackMidiOut::open(JackHelper& jack, const char* portName) {
  close();
  client_ = jack.rawClient();
  if (!client_) return false;
  jack_ = &jack;
  ring_ = jack_ringbuffer_create(RingBytes);
  if (!ring_) {
    close();
    return false;
  }
  // JACK's clock is the monotonic clock on Linux (jackd and PipeWire alike); measured anyway, the
  // smallest difference of a few readings.
  std::int64_t best = 0, bestSpread = -1;
  for (int i = 0; i < 5; ++i) {
    const std::int64_t a = steadyUs();
    const std::int64_t j = static_cast<std::int64_t>(jack_get_time());
    const std::int64_t b = steadyUs();
    if (bestSpread < 0 || b - a < bestSpread) {
      bestSpread = b - a;
      best = j - (a + b) / 2;
    }
  }
  jackMinusSteadyUs_ = best;
  onPipeWire_ = jack.onPipeWire();
  connected_ = false;
  holdUntil_ = jack_get_time() + HoldLimitUs;
  haveFree_ = false;
  // In the cycles first (the client is active from then on), then the port: a port of an
  // inactive client could not be connected.
  if (!jack.addProcessor(*this)) {
    close();
    return false;
  }
  jack_port_t* port = jack.registerPort(portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  if (!port) {
    close();
    return false;
  }
  port_.store(port, std::memory_order_release);
  return true;
}

std::string JackMidiOut::portName() const {
  jack_port_t* const port = port_.load();
  if (!port) return {};
  const char* n = jack_port_name(port);
  return n ? n : "";
}

std::int64_t JackMidiOut::periodUs() const {
  if (!client_) return 5333;
  const double rate = jack_get_sample_rate(client_);
  if (rate <= 0) return 5333;
  return static_cast<std::int64_t>(1e6 * jack_get_buffer_size(client_) / rate);
}

bool JackMidiOut::write(const std::uint8_t* data, std::size_t size, std::int64_t sendUs, std::int64_t holdUs) {
  if (!ring_ || size == 0 || size > MaxEvent) return false;
  if (jack_ringbuffer_write_space(ring_) < sizeof(EventHeader) + size) return false;
  const EventHeader h{sendUs, std::max<std::int64_t>(0, holdUs), static_cast<std::uint32_t>(size)};
  jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&h), sizeof h);
  jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(data), size);
  return true;
}

void JackMidiOut::expectConnection() {
  holdUntil_.store(jack_get_time() + HoldLimitUs, std::memory_order_relaxed);
  connected_.store(false, std::memory_order_release);
}

bool JackMidiOut::drained() const { return !ring_ || jack_ringbuffer_read_space(ring_) == 0; }

void JackMidiOut::process(std::uint32_t frames) {
  jack_port_t* const port = port_.load(std::memory_order_acquire);
  if (!port) return;  // not registered yet
  void* buffer = jack_port_get_buffer(port, frames);
  jack_midi_clear_buffer(buffer);
  // (jackd: lock-free, the graph of this cycle.)
  if (!connected_.load(std::memory_order_relaxed)) {
    if (jack_port_connected(port) > 0)
      connected_.store(true, std::memory_order_release);
    else if (!onPipeWire_ && jack_get_time() < holdUntil_.load(std::memory_order_relaxed))
      return;  // what is queued goes out in the first cycle that carries the new connection
  }
  const jack_nframes_t first = jack_last_frame_time(client_);
  const jack_nframes_t rate = jack_get_sample_rate(client_);
  std::uint32_t last = 0;  // events of a period go in time order
  std::size_t events = 0, written = 0;
  for (;;) {
    if (events >= MaxEventsPerPeriod) break;
    EventHeader h{};
    if (jack_ringbuffer_read_space(ring_) < sizeof h) break;
    jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(&h), sizeof h);
    if (h.size == 0 || h.size > MaxEvent || jack_ringbuffer_read_space(ring_) < sizeof h + h.size) break;
    const auto due = jack_time_to_frames(client_, static_cast<jack_time_t>(h.sendUs + jackMinusSteadyUs_));
    auto ahead = static_cast<std::int32_t>(due - first);  // frames wrap: the difference does not
    // Not before the cable is free of the event before it: a burst whose first message went out
    // at the start of a period (its moment had passed) keeps the spacing of its plan.
    if (haveFree_) ahead = std::max(ahead, static_cast<std::int32_t>(freeFrame_ - first));
    if (ahead >= static_cast<std::int32_t>(frames)) break;  // a later period
    const std::uint32_t offset = std::max<std::uint32_t>(last, ahead > 0 ? static_cast<std::uint32_t>(ahead) : 0);
    // Header and bytes are read only once the event is in the period's buffer: when that buffer
    // is full the event waits for the next period.
    jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(scratch_), sizeof h + h.size);
    if (events > 0 && written + h.size > MaxBytesPerPeriod) break;
    if (jack_midi_event_write(buffer, offset, scratch_ + sizeof h, h.size) != 0) break;
    ++events;
    written += h.size;
    jack_ringbuffer_read_advance(ring_, sizeof h + h.size);
    last = offset;
    freeFrame_ = first + offset + static_cast<std::uint32_t>(h.holdUs * static_cast<std::int64_t>(rate) / 1'000'000);
    haveFree_ = true;
  }
}

void JackMidiOut::close() {
  if (jack_) {
    jack_->removeProcessor(*this);
    jack_->unregisterPort(port_.load());
    jack_ = nullptr;
  }
  client_ = nullptr;
  port_.store(nullptr);
  if (ring_) {
    jack_ringbuffer_free(ring_);
    ring_ = nullptr;
  }
}

}  // namespace zephyra::platform::rtmidi
