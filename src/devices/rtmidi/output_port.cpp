#include "devices/rtmidi/output_port.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <limits>

namespace zephyra::platform::rtmidi {

namespace {

// The largest single JACK event we write; a longer SysEx goes out in pieces of this size, back
// to back.
constexpr std::size_t kJackMaxEvent = JackMidiOut::MaxEvent;
constexpr int kJackConnectSettleMs = 30;  // our port not told apart: a few periods of a usual setup
constexpr int kJackConnectWaitMs = 1000;  // the longest wait for a new connection
// A message is handed to JACK's ring this long before its moment (at least two periods): the
// process thread then writes it at its frame. Under ALSA the sender wakes this early and sleeps
// the rest precisely.
constexpr std::int64_t kJackAheadUs = 10'000;
constexpr std::int64_t kAlsaAheadUs = 2'000;
// How often the sender looks whether the first cycles of a new JACK port have passed.
constexpr std::int64_t kReleaseCheckUs = 2'000;

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The sender thread hands the messages over at their moments: it asks for real-time scheduling
// where the system allows it (a user without the right keeps the usual scheduling).
void raisePriority() {
  sched_param sp{};
  sp.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
}

}  // namespace

int OutputPort::open(Api api, const std::string& wanted, MidiHandle handle, std::shared_ptr<OutputPort>& out,
                     PortState portState, OutPacing pacing, const JackHelper& jack) {
  auto port = std::make_shared<OutputPort>();
  port->jack_ = api == Api::Jack;
  port->wanted_ = wanted;
  port->portState_ = std::move(portState);
  port->queue_.setPacing(pacing);
  if (port->jack_) {
    port->watch_.share(jack);
    OutputPort* self = port.get();  // the watch ends before the port goes
    port->watch_.watchShutdown(port->serverGone_, [self](const std::string& name, bool registered) {
      if (name != self->wanted_) return;
      {
        std::lock_guard lock(self->m_);
        self->portsChanged_ = true;
        self->deviceRegistered_ = registered;
      }
      self->cv_.notify_all();
    }, {}, false);  // our port's processor activates the client
    // Our own port, connected to exactly the chosen device. The device was in the list a moment
    // ago; PipeWire's JACK can take a little while to show a port to another client again after
    // the graph changed (a port of ours closed), so its absence is looked at for up to 200 ms.
    bool there = port->watch_.isOpen() && port->watch_.portExists(wanted);
    for (int i = 0; i < 20 && !there && port->watch_.isOpen(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      there = port->watch_.portExists(wanted);
    }
    if (!there) {
      port->watch_.close();
      return mmsys::BadDeviceId;
    }
    // On the kept client: no client of its own to open (and to wait for at the first message).
    // The server's memory stays mapped in until the new connection has carried (the sender
    // lets go of it then).
    port->holdRelease();
    port->jackOut_ = std::make_unique<JackMidiOut>();
    if (!port->jackOut_->open(port->watch_, kOutPortName)) {
      port->jackOut_.reset();
      port->watch_.close();
      port->endReleaseHold();
      return mmsys::Error;
    }
    port->ours_ = port->jackOut_->portName();
    if (!port->watch_.connect(port->ours_, wanted)) {
      port->jackOut_.reset();
      port->watch_.close();
      port->endReleaseHold();
      return mmsys::BadDeviceId;
    }
  } else {
    unsigned index = 0;
    if (const int e = makeRtMidi(api, wanted, port->errors_, port->rt_, index)) return e;
    if (const int e = openOnDevice(*port->rt_, port->errors_, index, true, wanted, port->watch_, &port->ours_)) {
      port->rt_.reset();
      return e;
    }
  }
  port->handle_ = handle;
  port->sender_ = std::thread([port] { port->run(); });
  out = std::move(port);
  return mmsys::NoError;
}

void OutputPort::setPacing(OutPacing pacing) {
  std::lock_guard lock(m_);
  queue_.setPacing(pacing);
}

int OutputPort::failure() {
  if (serverGone_) return mmsys::NoDevice;
  return errors_.take();
}

int OutputPort::enqueue(std::vector<Bytes> messages, std::size_t total, std::size_t queueLimit, std::int64_t dueUs) {
  {
    std::lock_guard lock(m_);
    if (finished_ || leaving_ || queue_.bytes() + total > queueLimit) return mmsys::NotReady;
    if (away_) return mmsys::NoError;
    const std::int64_t now = steadyUs();
    for (auto& m : messages) queue_.push(std::move(m), now, dueUs);
  }
  cv_.notify_one();
  return mmsys::NoError;
}

int OutputPort::sendShort(std::uint32_t msg, std::size_t queueLimit, std::int64_t dueUs) {
  if (const int e = failure()) return e;
  std::uint8_t b[3] = {static_cast<std::uint8_t>(msg & 0xFF), static_cast<std::uint8_t>((msg >> 8) & 0xFF),
                       static_cast<std::uint8_t>((msg >> 16) & 0xFF)};
  Bytes bytes;
  if (b[0] < 0x80) {  // running status: the data bytes of the last channel message's status
    const std::uint8_t status = runningStatus_;
    if (status == 0) return mmsys::InvalParam;
    const std::size_t len = shortLength(status);
    bytes = {status, b[0]};
    if (len == 3) bytes.push_back(b[1]);
  } else {
    const std::size_t len = shortLength(b[0]);
    if (len == 0) return mmsys::InvalParam;
    bytes.assign(b, b + len);
    if (b[0] < 0xF0)
      runningStatus_ = b[0];
    else if (b[0] < 0xF8)
      runningStatus_ = 0;  // system common messages cancel running status
  }
  const std::size_t size = bytes.size();
  std::vector<Bytes> one;
  one.push_back(std::move(bytes));
  return enqueue(std::move(one), size, queueLimit, dueUs);
}

int OutputPort::sendLong(const std::uint8_t* data, std::size_t size, std::size_t queueLimit, std::int64_t dueUs) {
  if (const int e = failure()) return e;
  std::vector<Bytes> messages = RtMidiDevices::splitMessages(data, size);
  if (jack_) {  // long SysEx in pieces that fit RtMidi's ring
    std::vector<Bytes> pieces;
    for (auto& m : messages) {
      if (m.size() <= kJackMaxEvent) {
        pieces.push_back(std::move(m));
        continue;
      }
      for (std::size_t k = 0; k < m.size(); k += kJackMaxEvent)
        pieces.emplace_back(m.begin() + static_cast<std::ptrdiff_t>(k),
                            m.begin() + static_cast<std::ptrdiff_t>(std::min(m.size(), k + kJackMaxEvent)));
    }
    messages = std::move(pieces);
  }
  if (const int e = enqueue(std::move(messages), size, queueLimit, dueUs)) return e;
  runningStatus_ = 0;
  return mmsys::NoError;
}

OutputPort::Stop OutputPort::stopSender(std::int64_t now, int stallLimitMs, bool whilePlaying) {
  bool stalled = false;
  {
    std::lock_guard lock(m_);
    stalled = busy_ && now - busySinceMs_ > stallLimitMs;
    // Once asked, the sender closes after what it holds: a later call only waits for it.
    if (!whilePlaying && !stalled && !stop_ && (!queue_.empty() || busy_)) return Stop::NotYet;
    // A sender stuck on one message: the rest is dropped; it closes the port whenever the
    // system takes that message.
    if (stalled) queue_.clear();
    stop_ = true;
  }
  cv_.notify_all();
  return stalled ? Stop::Dropped : Stop::Requested;
}

int OutputPort::close(int stallLimitMs) {
  const std::int64_t now = nowMs();
  const Stop stop = stopSender(now, stallLimitMs, false);
  if (stop == Stop::NotYet) return mmsys::StillPlaying;
  if (stop == Stop::Requested) {
    // Closing the port lets RtMidi pass on what it holds; that takes a few milliseconds with a
    // running system. The UI thread waits only briefly and answers "still playing" otherwise.
    if (waitFinished(50)) {
      sender_.join();
      return mmsys::NoError;
    }
    if (closingSinceMs_ == 0) closingSinceMs_ = now;
    if (now - closingSinceMs_ <= stallLimitMs) return mmsys::StillPlaying;
  }
  sender_.detach();
  return mmsys::NotReady;
}

void OutputPort::abandon(int stallLimitMs) {
  stopSender(nowMs(), stallLimitMs, true);
  // Never wait long for a system that does not answer: a stuck sender ends on its own.
  if (waitFinished(std::max(200, stallLimitMs)))
    sender_.join();
  else
    sender_.detach();
}

void OutputPort::awaitConnection() {
  // JACK's process thread tells when a cycle has carried the connection (a few periods at most,
  // a short wait only while connecting). Under jackd it holds the messages itself until then;
  // the look-ups of the open mapped some of the server's memory in, which is let go of once
  // that cycle has passed (releaseReady).
  if (!jackOut_->onPipeWire()) {
    releaseDue_ = Clock::now() + std::chrono::milliseconds(kJackConnectWaitMs);
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kJackConnectWaitMs);
  while (!serverGone_ && !jackOut_->connected() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // PipeWire's JACK tells of a link once it exists: two periods more until it carries.
  if (jackOut_->onPipeWire()) std::this_thread::sleep_for(std::chrono::microseconds(2 * watch_.periodUs()));
  endReleaseHold();  // the look-ups of the open mapped some of the server's memory in
}

void OutputPort::holdRelease() {
  if (holdingRelease_) return;
  holdingRelease_ = true;
  JackHelper::holdReleases();
}

void OutputPort::endReleaseHold() {
  releaseDue_ = {};
  if (!holdingRelease_) return;
  holdingRelease_ = false;
  JackHelper::endHold(true);
}

bool OutputPort::releaseReady() const {
  // Not while the first cycles with our port run: letting go of the memory unmaps pages they
  // touch (the port buffers, the graph) and holds the process's memory map meanwhile, so the
  // cycle that is to carry the first message would wait for it.
  return releaseDue_ != Clock::time_point{} &&
         (serverGone_ || Clock::now() >= releaseDue_ || (jackOut_->connected() && jackOut_->drained()));
}

void OutputPort::followDevice(bool registered) {
  if (!jack_ || serverGone_ || ours_.empty()) return;
  const bool present = registered && watch_.portExists(wanted_);
  if (present == devicePresent_) return;
  if (present) {
    // Back (the interface plugged in again, the client restarted): our port connects to it
    // again, and the next message waits until the connection carries it.
    jackOut_->expectConnection();
    holdRelease();
    watch_.connect(ours_, wanted_);
    awaitConnection();
  }
  devicePresent_ = present;
  away_ = !present;
  if (portState_) portState_(present);
}

bool OutputPort::waitFinished(int ms) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return finished_; });
}

void OutputPort::deliver(const Bytes& msg, std::int64_t sendUs, std::int64_t holdUs) {
  if (jack_) {
    // The ring has room again once the process thread has written what is due.
    while (!jackOut_->write(msg.data(), msg.size(), sendUs, holdUs)) {
      if (serverGone_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return;
  }
  const std::int64_t wait = sendUs - steadyUs();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
  errors_.sending = true;
  rt_->sendMessage(msg.data(), msg.size());
  errors_.sending = false;
}

void OutputPort::run() {
  raisePriority();
  const std::int64_t ahead = jack_ ? std::max<std::int64_t>(kJackAheadUs, 2 * jackOut_->periodUs()) : kAlsaAheadUs;
  // A message handed over now is written in the next period (JACK) or at once (ALSA): no period
  // is added to it. Under JACK the process thread keeps the cable time of the message before
  // (a burst that starts at the beginning of a period keeps its spacing from there).
  // JACK makes a new connection part of its graph a cycle or two after the connect call
  // returns; what our port emits before that goes nowhere. The messages wait for it (on this
  // thread: the window never waits).
  if (jack_) {
    if (ours_.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kJackConnectSettleMs));
      endReleaseHold();
    } else {
      awaitConnection();
    }
  }
  for (;;) {
    Bytes msg;
    std::int64_t sendUs = 0, holdUs = 0;
    {
      std::unique_lock lock(m_);
      bool taken = false, release = false;
      for (;;) {
        if (portsChanged_) break;
        const std::int64_t now = steadyUs();
        if (queue_.pop(now, ahead, msg, sendUs)) {
          holdUs = queue_.lastHoldUs();
          taken = true;
          break;
        }
        if (stop_ && queue_.empty()) break;
        // Nothing to hand over now: the memory of the open is let go of once its moment has come.
        if (releaseReady()) {
          release = true;
          break;
        }
        const std::int64_t front = queue_.frontTimeUs();
        const bool releasing = releaseDue_ != Clock::time_point{};
        if (front == PacedQueue::Never && !releasing)
          cv_.wait(lock);
        else
          cv_.wait_for(lock, std::chrono::microseconds(std::clamp<std::int64_t>(
                                 front == PacedQueue::Never ? kReleaseCheckUs : front - ahead - now, 1,
                                 releasing ? kReleaseCheckUs : std::numeric_limits<std::int64_t>::max())));
      }
      if (release) {
        lock.unlock();
        endReleaseHold();
        continue;
      }
      if (portsChanged_) {
        portsChanged_ = false;
        const bool registered = deviceRegistered_;
        lock.unlock();
        followDevice(registered);
        continue;
      }
      if (!taken) {
        leaving_ = true;
        break;
      }
      busy_ = true;
      busySinceMs_ = nowMs();
    }
    // With the server gone nothing drains the ring: what is queued is dropped; so is what is
    // sent while the device is away (it would go nowhere).
    if (!serverGone_ && devicePresent_) deliver(msg, sendUs, holdUs);
    {
      std::lock_guard lock(m_);
      busy_ = false;
    }
    cv_.notify_all();
  }
  if (jack_) {
    // What the ring holds goes out in the next periods; then one period more, so that the cycle
    // that wrote the last event has ended before the port goes.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!serverGone_ && !jackOut_->drained() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!serverGone_) std::this_thread::sleep_for(std::chrono::microseconds(jackOut_->periodUs()));
    jackOut_->close();
    jackOut_.reset();
    endReleaseHold();
  } else {
    // Closing the port waits until RtMidi has passed everything on.
    rt_->closePort();
    rt_.reset();
  }
  watch_.close();
  {
    std::lock_guard lock(m_);
    finished_ = true;
  }
  cv_.notify_all();
}

}  // namespace zephyra::platform::rtmidi

namespace zephyra::platform {

std::vector<Bytes> RtMidiDevices::splitMessages(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> out;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = data[i];
    std::size_t end;
    if (b == 0xF0) {
      end = i + 1;
      while (end < size && data[end] != 0xF7) ++end;
      end = std::min(end + 1, size);
    } else if (b < 0x80 || b == 0xF7) {
      end = i + 1;
      while (end < size && data[end] < 0x80) ++end;
    } else {
      end = std::min(i + rtmidi::shortLength(b), size);
    }
    out.emplace_back(data + i, data + end);
    i = end;
  }
  return out;
}

}  // namespace zephyra::platform
