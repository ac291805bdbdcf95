#include "platform/rtmidi/output_port.h"

#include <algorithm>

namespace zephyra::platform::rtmidi {

namespace {

// The largest single JACK event we hand to RtMidi; a longer SysEx goes out in pieces of this size,
// back to back (RtMidi's JACK ring holds 16 KiB).
constexpr std::size_t kJackMaxEvent = 4096;
// JACK carries at most one port buffer (32 KiB with its event headers) per process cycle; RtMidi
// puts everything it has into the next cycle and JACK drops what does not fit. Pacing the sender
// to 512 bytes per millisecond (160 times the speed of a MIDI cable) keeps a burst within one
// buffer even with long periods of 50 ms.
constexpr double kJackBytesPerMs = 512.0;
constexpr double kJackBurstBytes = 8192.0;
constexpr int kJackConnectSettleMs = 30;  // our port not told apart: a few periods of a usual setup
constexpr int kJackConnectWaitMs = 1000;  // the longest wait for a new connection
constexpr std::size_t kJackEventOverhead = 12;

}  // namespace

int OutputPort::open(Api api, const std::string& wanted, MidiHandle handle, std::shared_ptr<OutputPort>& out,
                     PortState portState, const JackHelper& jack) {
  auto port = std::make_shared<OutputPort>();
  port->jack_ = api == Api::Jack;
  port->wanted_ = wanted;
  port->portState_ = std::move(portState);
  unsigned index = 0;
  if (const int e = makeRtMidi(api, wanted, port->errors_, port->rt_, index)) return e;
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
    });
  }
  if (const int e = openOnDevice(*port->rt_, port->errors_, index, true, wanted, port->watch_, &port->ours_)) {
    port->rt_.reset();
    port->watch_.close();
    return e;
  }
  port->handle_ = handle;
  port->sender_ = std::thread([port] { port->run(); });
  out = std::move(port);
  return mmsys::NoError;
}

int OutputPort::failure() {
  if (serverGone_) return mmsys::NoDevice;
  return errors_.take();
}

int OutputPort::enqueue(std::vector<Bytes> messages, std::size_t total, std::size_t queueLimit) {
  {
    std::lock_guard lock(m_);
    if (finished_ || leaving_ || queuedBytes_ + total > queueLimit) return mmsys::NotReady;
    if (away_) return mmsys::NoError;
    for (auto& m : messages) {
      queuedBytes_ += m.size();
      queue_.push_back(std::move(m));
    }
  }
  cv_.notify_one();
  return mmsys::NoError;
}

int OutputPort::sendShort(std::uint32_t msg, std::size_t queueLimit) {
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
  return enqueue(std::move(one), size, queueLimit);
}

int OutputPort::sendLong(const std::uint8_t* data, std::size_t size, std::size_t queueLimit) {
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
  if (const int e = enqueue(std::move(messages), size, queueLimit)) return e;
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
  const auto deadline = Clock::now() + std::chrono::milliseconds(kJackConnectWaitMs);
  while (!serverGone_ && !watch_.connected(ours_, wanted_) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The cycle that carries it may have begun before our next message is written: two more.
  std::this_thread::sleep_for(std::chrono::microseconds(2 * watch_.periodUs()));
  JackHelper::releaseSharedMemory();  // the polling mapped much of the server's memory in
}

void OutputPort::followDevice(bool registered) {
  if (!jack_ || serverGone_ || ours_.empty()) return;
  const bool present = registered && watch_.portExists(wanted_);
  if (present == devicePresent_) return;
  if (present) {
    // Back (the interface plugged in again, the client restarted): our port connects to it
    // again, and the next message waits until the connection carries it.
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

void OutputPort::run() {
  double tokens = kJackBurstBytes;
  auto last = Clock::now();
  // JACK makes a new connection part of its graph a cycle or two after the connect call
  // returns; what our port emits before that goes nowhere. The first message waits for it
  // (on this thread: the window never waits).
  bool first = jack_;
  const auto settled = Clock::now() + std::chrono::milliseconds(kJackConnectSettleMs);
  for (;;) {
    Bytes msg;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return stop_ || !queue_.empty() || portsChanged_; });
      if (portsChanged_) {
        portsChanged_ = false;
        const bool registered = deviceRegistered_;
        lock.unlock();
        followDevice(registered);
        last = Clock::now();
        continue;
      }
      if (queue_.empty()) {
        leaving_ = true;
        break;
      }
      msg = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      busySinceMs_ = nowMs();
    }
    if (first) {
      first = false;
      if (ours_.empty())
        std::this_thread::sleep_until(settled);
      else
        awaitConnection();
      last = Clock::now();
    }
    if (jack_) {
      const double cost = static_cast<double>(msg.size() + kJackEventOverhead);
      for (;;) {
        const auto t = Clock::now();
        tokens = std::min(kJackBurstBytes,
                          tokens + kJackBytesPerMs * std::chrono::duration<double, std::milli>(t - last).count());
        last = t;
        if (tokens >= cost) break;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>((cost - tokens) / kJackBytesPerMs));
      }
      tokens -= cost;
    }
    // With the server gone nothing drains RtMidi's ring: what is queued is dropped; so is what
    // is sent while the device is away (it would go nowhere).
    if (!serverGone_ && devicePresent_) {
      errors_.sending = true;
      rt_->sendMessage(msg.data(), msg.size());
      errors_.sending = false;
    }
    {
      std::lock_guard lock(m_);
      busy_ = false;
      queuedBytes_ -= std::min(queuedBytes_, msg.size());
    }
    cv_.notify_all();
  }
  // Closing the port waits until RtMidi has passed everything on. RtMidi's JACK output frees
  // its ring before it closes its client, while the client's process thread may still be
  // reading it; with the port closed first that thread stops touching the ring, and a pause of
  // a few periods lets a cycle that started before the close finish.
  rt_->closePort();
  if (jack_ && !serverGone_) std::this_thread::sleep_for(std::chrono::milliseconds(watch_.settleAfterCloseMs()));
  rt_.reset();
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
