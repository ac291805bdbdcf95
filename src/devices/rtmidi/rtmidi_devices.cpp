// The façade: the classic calls checked against the open handles and passed to the parts.
#include "devices/rtmidi/rtmidi_devices.h"

#include "platform/host.h"

#include "devices/rtmidi/device_lists.h"
#include "devices/rtmidi/input_port.h"
#include "devices/rtmidi/jack_ports.h"
#include "devices/rtmidi/output_port.h"

namespace zephyra::platform {

// The bool behind alive_ is never read here: closures keep a weak_ptr to it and take its expiry as
// the sign that this object is gone.
RtMidiDevices::RtMidiDevices(Host* host, Api api)
    : host_(host), lists_(std::make_unique<rtmidi::DeviceLists>(api)), alive_(std::make_shared<bool>(true)) {}

RtMidiDevices::~RtMidiDevices() {
  if (waitsForEarly_) rtmidi::JackHelper::whenEarlyAnswered(nullptr);
  if (kbd_) {
    kbd_->close();
    kbd_.reset();
  }
  if (in_) {
    in_->close();
    in_.reset();
  }
  if (out_) {
    // abandon waits at most max(200, stallLimitMs_) ms and then detaches the sender. The sender's
    // thread holds its own shared_ptr to the port, so dropping this one cannot free the port under
    // a stuck sender.
    std::shared_ptr<rtmidi::OutputPort> port = std::move(out_);
    port->abandon(stallLimitMs_);
  }
}

RtMidiDevices::Api RtMidiDevices::currentApi() const { return lists_->current(); }

void RtMidiDevices::OpenEarly(Api api) { rtmidi::DeviceLists::openEarly(api); }

bool RtMidiDevices::answersAtOnce() { return rtmidi::JackHelper::earlyAnswered(); }

// Without a host there is nowhere to post, so ready runs inside this call, before it returns. With
// one, the closure captures the host and not this object.
void RtMidiDevices::whenAnswering(std::function<void()> ready) {
  if (!ready || !host_) {
    if (waitsForEarly_) rtmidi::JackHelper::whenEarlyAnswered(nullptr);
    waitsForEarly_ = false;
    if (ready) ready();
    return;
  }
  waitsForEarly_ = true;
  // Posted also when the server has answered already: the caller goes on first.
  rtmidi::JackHelper::whenEarlyAnswered([host = host_, ready = std::move(ready)] { host->post(ready); });
}

void RtMidiDevices::releaseCountMemory() {
  if (lists_->current() == Api::Jack) rtmidi::JackHelper::releaseSharedMemory();
}

// A handle matches only while its port is held here. Numbers are handed out upwards and shared by
// output, input and keyboard, so a stale handle or one of another kind is refused.
bool RtMidiDevices::isOut(MidiHandle h) const { return out_ && h == out_->handle(); }
bool RtMidiDevices::isIn(MidiHandle h) const { return in_ && h == in_->handle(); }

// ---- output ------------------------------------------------------------------------------------

void RtMidiDevices::releaseJackMemorySoon() {
  // Several counts in a row share one release: while a posted one is pending, further requests
  // return here.
  if (lists_->current() != Api::Jack || releasePending_) return;
  if (!host_) {
    rtmidi::JackHelper::releaseSharedMemory();
    return;
  }
  releasePending_ = true;
  host_->post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    // Cleared as the posted call runs, so that the next count can post a release again.
    releasePending_ = false;
    rtmidi::JackHelper::releaseSharedMemory();
  });
}

int RtMidiDevices::outNumDevs() {
  const int n = lists_->count(true, portsOpen());
  releaseJackMemorySoon();
  return n;
}

int RtMidiDevices::outGetName(int id, std::string& name) { return lists_->name(true, id, name); }

int RtMidiDevices::outOpen(int id, MidiHandle& handle) {
  // One output at a time. A port whose close answered StillPlaying still occupies out_, so a new
  // open is refused until a later outClose has finished with it.
  if (out_) return mmsys::Allocated;
  // The mapper has no device of its own here: it stands for the first output in the list.
  if (id == MidiMapper) id = 0;
  std::string wanted;
  if (const int e = lists_->wanted(true, id, portsOpen(), wanted)) return e;
  // The device's comings and goings reach the program on the UI thread, for this port only.
  const MidiHandle h = nextHandle_;
  // It runs on the port's sender thread, which may outlive these devices (a sender stuck on a
  // frozen server finishes on its own): it reads nothing of them before they are known alive.
  rtmidi::OutputPort::PortState state = [this, h, alive = std::weak_ptr<bool>(alive_), host = host_](bool present) {
    if (!host || alive.expired()) return;
    host->post([this, h, alive, present] {
      // Checked again on the UI thread, since time passes between the post and this call: the port
      // may have been closed, or another opened under a newer handle, and that one must not get
      // this port's news.
      if (alive.expired() || !isOut(h) || !portState_) return;
      MidiPortStateCallback cb = portState_;  // the program may replace it meanwhile
      cb(present);
    });
  };
  // (Its sender lets go of the server's memory once the connection carries.)
  if (const int e = rtmidi::OutputPort::open(lists_->current(), wanted, h, out_, std::move(state), pacing_,
                                             lists_->jack()))
    return e;
  // The number is used up only by a successful open. With nextHandle_ at 7, a failed open leaves
  // it at 7; a successful one returns 7 and the next port gets 8.
  handle = nextHandle_++;
  return mmsys::NoError;
}

int RtMidiDevices::outShortMsg(MidiHandle h, std::uint32_t msg) {
  if (!isOut(h)) return mmsys::InvalHandle;
  return out_->sendShort(msg, queueLimit_);
}

void RtMidiDevices::setOutPacing(OutPacing pacing) {
  // Kept for ports opened later; a port already open is changed as well, under its queue's lock.
  pacing_ = pacing;
  if (out_) out_->setPacing(pacing);
}

int RtMidiDevices::outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) {
  if (!isOut(h)) return mmsys::InvalHandle;
  // The shift applies to every dueUs, 0 included; outShortMsg is the call that sends without a set
  // moment.
  return out_->sendShort(msg, queueLimit_, dueUs + ScheduleLatencyUs);
}

int RtMidiDevices::outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) {
  if (!isOut(h)) return mmsys::InvalHandle;
  if (bytes.empty()) return mmsys::InvalParam;
  const auto size = static_cast<std::uint32_t>(bytes.size());
  // Here 0 means now and must reach the port unshifted, because adding the latency would turn it
  // into a real moment.
  if (dueUs == 0) return out_->sendLong(bytes.data(), size, queueLimit_);
  return out_->sendLong(bytes.data(), size, queueLimit_, dueUs + ScheduleLatencyUs);
}

// While messages are queued the answer is StillPlaying and the sender has not yet been asked to
// stop, so the port goes on taking messages. The program asks again with the same handle until the
// answer differs.
int RtMidiDevices::outClose(MidiHandle h) {
  if (!isOut(h)) return mmsys::InvalHandle;
  const int r = out_->close(stallLimitMs_);
  // Any other answer means the sender thread was joined or detached, so close must not run on this
  // port again; dropping out_ ensures that.
  if (r != mmsys::StillPlaying) {
    out_.reset();  // closed, or given up: the sender ends on its own
    lists_->forgetGoneServer();
  }
  return r;
}

bool RtMidiDevices::outErrorText(int code, std::string& text) { return classicMidiErrorText(code, text); }

// ---- input -------------------------------------------------------------------------------------

int RtMidiDevices::inNumDevs() {
  const int n = lists_->count(false, portsOpen());
  releaseJackMemorySoon();
  return n;
}

int RtMidiDevices::inGetName(int id, std::string& name) { return lists_->name(false, id, name); }

int RtMidiDevices::inOpen(int id, MidiHandle& handle, MidiInCallback callback) {
  if (in_) return mmsys::Allocated;
  // There is no input mapper: -1 is no device.
  std::string wanted;
  if (const int e = lists_->wanted(false, id, portsOpen(), wanted)) return e;
  const int e = rtmidi::InputPort::open(lists_->current(), wanted, nextHandle_, host_, std::move(callback), alive_,
                                        in_, lists_->jack());
  // Comes before the error check so that a failed open is followed by a release too. The output
  // has no such call, as its port does the release itself.
  releaseJackMemorySoon();
  if (e) return e;
  handle = nextHandle_++;
  return mmsys::NoError;
}

int RtMidiDevices::inPrepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!isIn(h)) return mmsys::InvalHandle;
  buf.prepared = true;
  return mmsys::NoError;
}

// A buffer still queued is refused and stays prepared. Unpreparing one that was never prepared
// succeeds and changes nothing.
int RtMidiDevices::inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!isIn(h)) return mmsys::InvalHandle;
  if (buf.queued) return mmsys::StillPlaying;
  buf.prepared = false;
  return mmsys::NoError;
}

int RtMidiDevices::inAddBuffer(MidiHandle h, MidiInBuffer& buf) {
  if (!isIn(h)) return mmsys::InvalHandle;
  return in_->addBuffer(buf);
}

int RtMidiDevices::inStart(MidiHandle h) {
  if (!isIn(h)) return mmsys::InvalHandle;
  in_->start();
  return mmsys::NoError;
}

int RtMidiDevices::inStop(MidiHandle h) {
  if (!isIn(h)) return mmsys::InvalHandle;
  std::shared_ptr<rtmidi::InputPort> p = in_;  // the program's callback may close the port
  p->stop();
  return mmsys::NoError;
}

int RtMidiDevices::inReset(MidiHandle h) {
  if (!isIn(h)) return mmsys::InvalHandle;
  in_->reset();
  return mmsys::NoError;
}

int RtMidiDevices::inClose(MidiHandle h) {
  if (!isIn(h)) return mmsys::InvalHandle;
  // With buffers still in the port nothing is closed and the handle stays valid, so the program
  // can get them back and call again.
  if (in_->hasBuffers()) return mmsys::StillPlaying;
  // in_ is emptied before close runs, so a call made with this handle from then on gets
  // InvalidHandle instead of reaching a port that is closing.
  std::shared_ptr<rtmidi::InputPort> p = std::move(in_);
  p->close();
  lists_->forgetGoneServer();
  return mmsys::NoError;
}

bool RtMidiDevices::inErrorText(int code, std::string& text) { return classicMidiErrorText(code, text); }

// ---- the keyboard input ------------------------------------------------------------------------

int RtMidiDevices::kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) {
  // Kept apart from in_, so a keyboard and an ordinary input can be open together. The in calls
  // refuse the keyboard's handle, since isIn looks at in_ only.
  if (kbd_) return mmsys::Allocated;
  std::string wanted;
  if (const int e = lists_->wanted(false, id, portsOpen(), wanted)) return e;
  // The input port hands short messages up as Data notifications: the channel messages go on.
  MidiInCallback onData = [cb = std::move(callback)](MidiInMsg msg, std::uint32_t packed, MidiInBuffer*) {
    // The status is the lowest byte: 0x403C90 gives 0x90, a note on, which is passed on; 0xF8, the
    // timing clock, lies outside 0x80 to 0xEF and is dropped.
    const std::uint32_t status = packed & 0xFF;
    if (msg == MidiInMsg::Data && status >= 0x80 && status < 0xF0 && cb) cb(packed);
  };
  const int e = rtmidi::InputPort::open(lists_->current(), wanted, nextHandle_, host_, std::move(onData), alive_,
                                        kbd_, lists_->jack(), true);
  releaseJackMemorySoon();
  if (e) return e;
  // Started at once, whereas a port from inOpen waits for inStart.
  kbd_->start();
  handle = nextHandle_++;
  return mmsys::NoError;
}

int RtMidiDevices::kbdClose(MidiHandle h) {
  if (!kbd_ || h != kbd_->handle()) return mmsys::InvalHandle;
  // Taken out of kbd_ first, as in inClose: the handle is invalid before the port begins to close.
  std::shared_ptr<rtmidi::InputPort> p = std::move(kbd_);
  p->close();
  lists_->forgetGoneServer();
  return mmsys::NoError;
}

}  // namespace zephyra::platform
