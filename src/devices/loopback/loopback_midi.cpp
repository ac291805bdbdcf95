// The loopback MIDI device: one output and one input, with scripted result codes.
#include "devices/loopback/loopback_midi.h"

#include <algorithm>

#include "platform/host.h"

namespace zephyra::platform {

namespace {

// Data bytes that follow a status byte.
int dataBytes(std::uint8_t status) {
  // Channel messages: 0x80 to 0xBF and pitch bend (0xE0) carry two data bytes, program change
  // (0xC0) and channel pressure (0xD0) one.
  if (status >= 0x80 && status <= 0xBF) return 2;
  if (status >= 0xC0 && status <= 0xDF) return 1;
  if (status >= 0xE0 && status <= 0xEF) return 2;
  switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;  // F0, F4..F7 and the real-time bytes F8..FF stand alone here
  }
}

}  // namespace

void LoopbackMidi::scriptResult(Op op, std::vector<int> codes) {
  // Codes are appended to those still waiting for the operation, and each call uses up one. A
  // scripted NoError lets a call through to the normal checks, so {NoError, Allocated} leaves the
  // first outOpen alone and fails the second.
  auto& q = scripted_[op];
  for (int c : codes) q.push_back(c);
}

int LoopbackMidi::next(Op op) {
  auto it = scripted_.find(op);
  // With nothing scripted the result is NoError, which the callers take as leave to run their own
  // checks; another code skips those checks and is returned as it is.
  if (it == scripted_.end() || it->second.empty()) return mmsys::NoError;
  int code = it->second.front();
  it->second.pop_front();
  return code;
}

void LoopbackMidi::notify(MidiInMsg msg, std::uint32_t param, MidiInBuffer* buf) {
  if (!inCallback_) return;
  if (host_) {
    auto cb = inCallback_;  // the callback may be gone (closed input) when the posted work runs
    // Only the pointer to the buffer is posted, so the buffer must still exist when the host runs
    // this work.
    host_->post([cb, msg, param, buf] { cb(msg, param, buf); });
  } else {
    // Without a host the callback runs inside the calling method, which therefore has to bring its
    // state up to date before it notifies.
    inCallback_(msg, param, buf);
  }
}

std::size_t LoopbackMidi::count(Op op) const {
  // Failed calls count too, since they are logged with their result code.
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [op](const Event& e) { return e.op == op; }));
}

std::vector<Bytes> LoopbackMidi::messages() const {
  std::vector<Bytes> out;
  std::uint8_t running = 0;  // the running status of channel messages
  for (const Event& e : events) {
    // Calls that failed sent nothing, so they are left out.
    if (e.result != mmsys::NoError) continue;
    if (e.op == Op::OutLong) {
      out.push_back(e.data);
    } else if (e.op == Op::OutShort) {
      // A short message is packed with its first byte lowest: 0x00403C90 is 90 3C 40.
      auto b0 = static_cast<std::uint8_t>(e.shortMsg & 0xFF);
      auto b1 = static_cast<std::uint8_t>((e.shortMsg >> 8) & 0xFF);
      auto b2 = static_cast<std::uint8_t>((e.shortMsg >> 16) & 0xFF);
      Bytes m;
      if (b0 < 0x80) {
        // Running status: the message starts with its first data byte.
        int n = running ? dataBytes(running) : 2;
        m.push_back(b0);
        if (n >= 2) m.push_back(b1);
      } else {
        int n = dataBytes(b0);
        m.push_back(b0);
        if (n >= 1) m.push_back(b1);
        if (n >= 2) m.push_back(b2);
        if (b0 < 0xF0)
          running = b0;
        else if (b0 < 0xF8)
          running = 0;  // system common messages cancel running status; real-time ones do not
      }
      out.push_back(std::move(m));
    }
  }
  return out;
}

Bytes LoopbackMidi::wire() const {
  Bytes out;
  // Messages sent under running status stay without their status byte, as they would travel on a
  // cable.
  for (auto& m : messages()) out.insert(out.end(), m.begin(), m.end());
  return out;
}

// ---- output ---------------------------------------------------------------------------------

int LoopbackMidi::outGetName(int id, std::string& name) {
  // The mapper has a name only while there is at least one output, the same condition under which
  // outOpen accepts it.
  if (id == MidiMapper && !outNames.empty()) {
    name = "MIDI Mapper";
    return mmsys::NoError;
  }
  if (id < 0 || id >= outNumDevs()) return mmsys::BadDeviceId;
  name = outNames[static_cast<std::size_t>(id)];
  return mmsys::NoError;
}

int LoopbackMidi::outOpen(int id, MidiHandle& handle) {
  int r = next(Op::OutOpen);
  if (r == mmsys::NoError) {
    if (id < MidiMapper || id >= outNumDevs() || (id == MidiMapper && outNumDevs() == 0))
      r = mmsys::BadDeviceId;
    else if (outOpenCount_ > 0)
      r = mmsys::Allocated;
  }
  // The event is logged for a refused open as well, with handle -1 and the code; the caller's
  // handle is written on success only.
  Event e{Op::OutOpen, -1, 0, {}, r};
  if (r == mmsys::NoError) {
    // Outputs, inputs and the keyboard draw from one counter, so a handle kept from an earlier
    // open does not match a later one.
    outHandle_ = nextHandle_++;
    outOpenCount_ = 1;
    handle = outHandle_;
    e.handle = handle;
  }
  events.push_back(std::move(e));
  return r;
}

int LoopbackMidi::outShortMsg(MidiHandle h, std::uint32_t msg) {
  int r = next(Op::OutShort);
  // One output can be open at a time, so a handle is valid when it equals the current one.
  if (r == mmsys::NoError && (outOpenCount_ == 0 || h != outHandle_)) r = mmsys::InvalHandle;
  if (r == mmsys::NoError) sentSinceClose_ = true;
  events.push_back(Event{Op::OutShort, h, msg, {}, r});
  return r;
}

// Host time is in milliseconds: 250 ms becomes 250,000 us.
std::int64_t LoopbackMidi::outClockUs() { return host_ ? host_->nowMs() * 1000 : MidiDevices::outClockUs(); }

int LoopbackMidi::outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) {
  const int r = outShortMsg(h, msg);
  // outShortMsg logs an event whatever its result, so the last event is the one for this call. The
  // due time is recorded, not waited for.
  events.back().dueUs = dueUs;
  return r;
}

int LoopbackMidi::outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) {
  int r = next(Op::OutLong);
  if (r == mmsys::NoError) {
    if (outOpenCount_ == 0 || h != outHandle_)
      r = mmsys::InvalHandle;
    else if (bytes.empty())
      r = mmsys::InvalParam;
  }
  if (r == mmsys::NoError) sentSinceClose_ = true;
  Event e{Op::OutLong, h, 0, {}, r};
  // The bytes are copied, so the caller may reuse its buffer at once; a refused message keeps its
  // bytes in the log too.
  e.data.assign(bytes.begin(), bytes.end());
  e.dueUs = dueUs;
  events.push_back(std::move(e));
  return r;
}

int LoopbackMidi::outClose(MidiHandle h) {
  int r = next(Op::OutClose);
  if (r == mmsys::NoError && (outOpenCount_ == 0 || h != outHandle_)) r = mmsys::InvalHandle;
  // With closeWaitsForSends, the first close after a send reports StillPlaying and leaves the
  // output open. The flag is cleared below, so a second close with no send in between goes
  // through.
  if (r == mmsys::NoError && closeWaitsForSends && sentSinceClose_) r = mmsys::StillPlaying;
  sentSinceClose_ = false;
  if (r == mmsys::NoError) {
    outOpenCount_ = 0;
    outHandle_ = -1;
  }
  events.push_back(Event{Op::OutClose, h, 0, {}, r});
  return r;
}

void LoopbackMidi::setOutDevicePresent(bool present) {
  if (outOpenCount_ == 0 || !portState_) return;
  const MidiHandle h = outHandle_;
  auto tell = [this, h, present] {
    // Posted work may run after the output was closed or opened again; the handle comparison drops
    // news meant for the earlier open.
    if (outOpenCount_ > 0 && outHandle_ == h && portState_) {
      // Called through a copy, so the callback may replace or clear portState_ while it runs.
      MidiPortStateCallback cb = portState_;
      cb(present);
    }
  };
  if (host_)
    host_->post(tell);
  else
    tell();
}

// ---- input ----------------------------------------------------------------------------------

int LoopbackMidi::inGetName(int id, std::string& name) {
  if (id < 0 || id >= inNumDevs()) return mmsys::BadDeviceId;
  name = inNames[static_cast<std::size_t>(id)];
  return mmsys::NoError;
}

int LoopbackMidi::inOpen(int id, MidiHandle& handle, MidiInCallback callback) {
  int r = next(Op::InOpen);
  if (r == mmsys::NoError) {
    if (id < MidiMapper || id >= inNumDevs() || (id == MidiMapper && inNumDevs() == 0))
      r = mmsys::BadDeviceId;
    else if (inOpen_)
      r = mmsys::Allocated;
  }
  Event e{Op::InOpen, -1, 0, {}, r};
  if (r == mmsys::NoError) {
    inHandle_ = nextHandle_++;
    inOpen_ = true;
    // A fresh input is stopped: deliverShort and deliverSysEx drop their data until inStart.
    inStarted_ = false;
    inCallback_ = std::move(callback);
    handle = inHandle_;
    e.handle = handle;
  }
  events.push_back(std::move(e));
  // Sent last, when the handle and callback are stored and the event is logged, because without a
  // host the callback runs right here.
  if (r == mmsys::NoError) notify(MidiInMsg::Open, 0, nullptr);
  return r;
}

int LoopbackMidi::inPrepareHeader(MidiHandle h, MidiInBuffer& buf) {
  int r = next(Op::InPrepare);
  if (r == mmsys::NoError) {
    if (!inOpen_ || h != inHandle_)
      r = mmsys::InvalHandle;
    else if (buf.data.empty())
      r = mmsys::InvalParam;
  }
  // The prepared and queued marks live in the caller's buffer; inAddBuffer refuses a buffer
  // without the first one.
  if (r == mmsys::NoError) buf.prepared = true;
  events.push_back(Event{Op::InPrepare, h, 0, {}, r});
  return r;
}

int LoopbackMidi::inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) {
  int r = next(Op::InUnprepare);
  if (r == mmsys::NoError) {
    if (!inOpen_ || h != inHandle_)
      r = mmsys::InvalHandle;
    else if (buf.queued)
      r = mmsys::StillPlaying;
  }
  if (r == mmsys::NoError) buf.prepared = false;
  events.push_back(Event{Op::InUnprepare, h, 0, {}, r});
  return r;
}

int LoopbackMidi::inAddBuffer(MidiHandle h, MidiInBuffer& buf) {
  int r = next(Op::InAddBuffer);
  if (r == mmsys::NoError) {
    if (!inOpen_ || h != inHandle_)
      r = mmsys::InvalHandle;
    else if (!buf.prepared)
      r = mmsys::Unprepared;
    else if (buf.queued)
      r = mmsys::StillPlaying;
  }
  if (r == mmsys::NoError) {
    buf.queued = true;
    buf.bytesRecorded = 0;
    // The queue holds the caller's own buffer by pointer, so it must stay alive and in place until
    // it is handed back. Buffers are filled in the order they were added.
    inQueue_.push_back(&buf);
  }
  events.push_back(Event{Op::InAddBuffer, h, 0, {}, r});
  return r;
}

int LoopbackMidi::inStart(MidiHandle h) {
  int r = next(Op::InStart);
  if (r == mmsys::NoError && (!inOpen_ || h != inHandle_)) r = mmsys::InvalHandle;
  if (r == mmsys::NoError) inStarted_ = true;
  events.push_back(Event{Op::InStart, h, 0, {}, r});
  return r;
}

int LoopbackMidi::inStop(MidiHandle h) {
  int r = next(Op::InStop);
  if (r == mmsys::NoError && (!inOpen_ || h != inHandle_)) r = mmsys::InvalHandle;
  // Stopping keeps the queued buffers, so a later inStart carries on with them; inReset is what
  // gives them back.
  if (r == mmsys::NoError) inStarted_ = false;
  events.push_back(Event{Op::InStop, h, 0, {}, r});
  return r;
}

int LoopbackMidi::inReset(MidiHandle h) {
  int r = next(Op::InReset);
  if (r == mmsys::NoError && (!inOpen_ || h != inHandle_)) r = mmsys::InvalHandle;
  events.push_back(Event{Op::InReset, h, 0, {}, r});
  if (r != mmsys::NoError) return r;
  inStarted_ = false;
  while (!inQueue_.empty()) {
    MidiInBuffer* b = inQueue_.front();
    inQueue_.pop_front();
    // Taken off the queue and unmarked before the callback, so the callback may unprepare the
    // buffer. Zero recorded bytes tell a returned buffer from one with data.
    b->queued = false;
    b->bytesRecorded = 0;
    notify(MidiInMsg::LongData, 0, b);
  }
  return r;
}

int LoopbackMidi::inClose(MidiHandle h) {
  int r = next(Op::InClose);
  if (r == mmsys::NoError) {
    if (!inOpen_ || h != inHandle_)
      r = mmsys::InvalHandle;
    else if (!inQueue_.empty())
      r = mmsys::StillPlaying;
  }
  events.push_back(Event{Op::InClose, h, 0, {}, r});
  if (r != mmsys::NoError) return r;
  // Must come before inCallback_ is cleared, since notify does nothing without a callback.
  notify(MidiInMsg::Close, 0, nullptr);
  inOpen_ = false;
  inStarted_ = false;
  inHandle_ = -1;
  inCallback_ = nullptr;
  return r;
}

int LoopbackMidi::kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) {
  int r = mmsys::NoError;
  // The keyboard input has its own script of results and writes no events. It is separate from
  // inOpen, so both can be open at once.
  if (!kbdOpenResults.empty()) {
    r = kbdOpenResults.front();
    kbdOpenResults.pop_front();
  }
  if (r == mmsys::NoError && (id < 0 || id >= inNumDevs())) r = mmsys::BadDeviceId;
  if (r == mmsys::NoError && kbdHandle_ != -1) r = mmsys::Allocated;
  if (r != mmsys::NoError) return r;
  kbdHandle_ = nextHandle_++;
  kbdDevice_ = id;
  kbdCallback_ = std::move(callback);
  handle = kbdHandle_;
  return r;
}

int LoopbackMidi::kbdClose(MidiHandle h) {
  // The check for -1 is needed because kbdHandle_ is -1 while closed; without it, closing with -1
  // would appear to succeed.
  if (h == -1 || h != kbdHandle_) return mmsys::InvalHandle;
  kbdHandle_ = -1;
  kbdDevice_ = -1;
  kbdCallback_ = nullptr;
  return mmsys::NoError;
}

void LoopbackMidi::playKeyboard(std::uint32_t packed) {
  const std::uint32_t status = packed & 0xFF;
  // Channel messages alone pass: a low byte of 0x90 is played, while a bare data byte such as 0x3C
  // or a system byte such as 0xF8 is dropped.
  if (kbdHandle_ == -1 || !kbdCallback_ || status < 0x80 || status >= 0xF0) return;
  // The posted work holds its own copy, so a message already posted still reaches the callback
  // after kbdClose.
  auto cb = kbdCallback_;
  if (host_)
    host_->post([cb, packed] { cb(packed); });
  else
    cb(packed);
}

void LoopbackMidi::deliverShort(std::uint32_t msg) {
  if (!inOpen_ || !inStarted_) return;
  notify(MidiInMsg::Data, msg, nullptr);
}

void LoopbackMidi::deliverSysEx(const Bytes& bytes) {
  if (!inOpen_ || !inStarted_) return;
  std::size_t pos = 0;
  // Each buffer is filled up to its capacity and handed back; what finds no buffer is lost, as
  // with a driver that ran out of buffers.
  while (pos < bytes.size() && !inQueue_.empty()) {
    MidiInBuffer* b = inQueue_.front();
    inQueue_.pop_front();
    // Ten bytes into 4-byte buffers go out as 4, 4 and 2. With two buffers queued, the last 2
    // bytes are lost and LongError follows the two LongData calls.
    std::size_t n = std::min(b->data.size(), bytes.size() - pos);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, b->data.begin());
    b->bytesRecorded = static_cast<std::uint32_t>(n);
    b->queued = false;
    pos += n;
    // The buffer is complete and unmarked by now, so the callback may queue it again. Without a
    // host that happens at once and the buffer can take a later piece of this same message; with a
    // host it comes after this loop.
    notify(MidiInMsg::LongData, b->bytesRecorded, b);
  }
  // The message under way lost bytes: told as a driver tells an invalid message.
  if (pos < bytes.size()) notify(MidiInMsg::LongError, 0, nullptr);
}

}  // namespace zephyra::platform
