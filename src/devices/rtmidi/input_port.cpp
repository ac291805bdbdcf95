#include "devices/rtmidi/input_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/host.h"
#include "devices/rtmidi/jack_ports.h"

namespace zephyra::platform::rtmidi {

int InputPort::open(Api api, const std::string& wanted, MidiHandle handle, Host* host, MidiInCallback callback,
                    std::weak_ptr<bool> alive, std::shared_ptr<InputPort>& out, const JackHelper& jack,
                    bool keyboard) {
  auto port = std::make_shared<InputPort>();
  port->host_ = host;
  port->callback_ = std::move(callback);
  port->alive_ = std::move(alive);
  unsigned index = 0;
  if (const int e = makeRtMidi(api, wanted, port->errors_, port->rt_, index)) return e;
  // SysEx, timing clock and active sensing all come through; the program decides what to keep.
  // A keyboard's input needs none of them.
  port->rt_->ignoreTypes(keyboard, keyboard, keyboard);
  // A keyboard plays from the moment its port is connected (inside the open).
  if (keyboard) port->started_ = true;
  port->rt_->setCallback(&InputPort::onMessage, port.get());
  if (const int e = openOnDevice(*port->rt_, port->errors_, index, false, wanted, jack, &port->ours_,
                                 keyboard ? kKeyboardPortName : nullptr)) {
    if (port->rt_->isPortOpen()) port->rt_->closePort();
    port->rt_.reset();
    return e;
  }
  port->handle_ = handle;
  if (api == Api::Jack && !port->ours_.empty()) port->followDevice(jack, wanted);
  out = std::move(port);
  return mmsys::NoError;
}

void InputPort::followDevice(const JackHelper& jack, const std::string& wanted) {
  // The device's port by its name: when it comes back (the synthesizer's client restarted, the
  // interface plugged in again; a Receive may be waiting for it), it is connected to ours again.
  // JACK's thread only tells; the connection is made on the UI thread.
  wanted_ = wanted;
  watch_.share(jack);
  std::weak_ptr<InputPort> weak = weak_from_this();
  Host* host = host_;
  watch_.watchShutdown(gone_, [weak, host, wanted](const std::string& name, bool registered) {
    if (!registered || name != wanted || !host) return;
    host->post([weak] {
      auto p = weak.lock();
      if (!p || p->closed_ || p->gone_) return;
      // PipeWire's JACK shows a new port to another client a moment after telling of it: the
      // connection is tried for up to a second, beside the window.
      auto helper = std::make_shared<JackHelper>();
      helper->share(p->watch_);
      std::thread([helper, wanted = p->wanted_, ours = p->ours_] {
        for (int i = 0; i < 50; ++i) {
          if (helper->portExists(wanted) && helper->connect(wanted, ours)) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }).detach();
    });
  });
}

void InputPort::onMessage(double, std::vector<unsigned char>* message, void* user) {
  auto* port = static_cast<InputPort*>(user);
  if (!message || message->empty() || !port->started_.load()) return;
  Bytes bytes(message->begin(), message->end());
  std::weak_ptr<InputPort> weak = port->weak_from_this();
  port->host_->post([weak, bytes = std::move(bytes)]() mutable {
    auto p = weak.lock();
    if (!p || p->closed_) return;
    p->pending_.push_back(std::move(bytes));
    p->deliver();
  });
}

int InputPort::addBuffer(MidiInBuffer& buf) {
  if (!buf.prepared) return mmsys::Unprepared;
  if (buf.queued) return mmsys::StillPlaying;
  if (buf.data.empty()) return mmsys::InvalParam;
  buf.bytesRecorded = 0;
  buf.queued = true;
  queue_.push_back(&buf);
  return mmsys::NoError;
}

void InputPort::endInput() {
  started_ = false;
  pending_.clear();
  inSysex_ = false;
  lost_ = false;
}

void InputPort::stop() {
  endInput();
  // A partly filled buffer is returned with what it holds; empty ones stay queued.
  if (!queue_.empty() && queue_.front()->bytesRecorded > 0) returnBuffer(queue_.front());
}

void InputPort::reset() {
  endInput();
  std::deque<MidiInBuffer*> returned;
  returned.swap(queue_);
  for (MidiInBuffer* buf : returned) {
    buf->queued = false;
    buf->bytesRecorded = 0;
    MidiInCallback cb = callback_;
    host_->post([alive = alive_, cb, buf] {
      if (!alive.expired() && cb) cb(MidiInMsg::LongData, 0, buf);
    });
  }
}

void InputPort::close() {
  closed_ = true;
  watch_.close();
  endInput();
  queue_.clear();
  if (rt_) {
    // The callback stays set until RtMidi's thread has ended: clearing it first (cancelCallback)
    // races with that thread, which may have read "a callback is set" just before and then calls
    // the cleared pointer. Not started any more, onMessage returns at once; destroying the RtMidiIn
    // closes the port and ends its thread (JACK's client, ALSA's input thread) before it returns.
    rt_.reset();  // nothing calls onMessage any more
  }
}

// Hands the posted messages to the program, in order of arrival. Runs on the UI thread; a
// program callback that lets events run may post more, which the loop below picks up in turn.
// The caller holds a reference: a callback may close the port.
void InputPort::deliver() {
  if (delivering_) return;
  delivering_ = true;
  while (!pending_.empty() && !closed_) {
    Bytes msg = std::move(pending_.front());
    pending_.pop_front();
    if (!started_.load() || msg.empty()) continue;
    const std::uint8_t first = msg[0];
    const bool sysexData = first == 0xF0 || (inSysex_ && (first < 0x80 || first == 0xF7));
    if (sysexData) {
      if (first == 0xF0 && inSysex_ && !queue_.empty() && queue_.front()->bytesRecorded > 0)
        returnBuffer(queue_.front());  // the previous SysEx never ended
      if (first == 0xF0) lost_ = false;
      inSysex_ = true;
      for (std::uint8_t b : msg) {
        if (closed_ || !started_.load()) break;
        if (b == 0xF7) inSysex_ = false;
        if (queue_.empty()) {
          // No buffer: the byte is lost, as with a driver, and the program is told once per
          // message that this one is not whole.
          if (!lost_ && callback_) callback_(MidiInMsg::LongError, 0, nullptr);
          lost_ = true;
          continue;
        }
        MidiInBuffer* buf = queue_.front();
        buf->data[buf->bytesRecorded++] = b;
        if (b == 0xF7 || buf->bytesRecorded >= buf->data.size()) returnBuffer(buf);
      }
      continue;
    }
    if (first < 0xF8 && inSysex_) {  // a new status ends an unterminated SysEx
      inSysex_ = false;
      if (!queue_.empty() && queue_.front()->bytesRecorded > 0) returnBuffer(queue_.front());
      if (closed_ || !started_.load()) continue;
    }
    if (first < 0x80) continue;  // stray data bytes without a status
    std::uint32_t packed = first;
    if (msg.size() > 1) packed |= static_cast<std::uint32_t>(msg[1]) << 8;
    if (msg.size() > 2) packed |= static_cast<std::uint32_t>(msg[2]) << 16;
    if (callback_) callback_(MidiInMsg::Data, packed, nullptr);
  }
  delivering_ = false;
}

void InputPort::returnBuffer(MidiInBuffer* buf) {
  auto it = std::find(queue_.begin(), queue_.end(), buf);
  if (it == queue_.end()) return;
  queue_.erase(it);
  buf->queued = false;
  if (callback_) callback_(MidiInMsg::LongData, 0, buf);
}

}  // namespace zephyra::platform::rtmidi
