#pragma once
// The loopback MIDI device for tests: records every byte sent, in order; answers any
// operation with any scripted result code; delivers input (short messages and SysEx split over
// the queued buffers, as a driver does) through Host::post.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace zephyra::platform {

class Host;

class LoopbackMidi : public MidiDevices {
 public:
  enum class Op {
    OutOpen, OutShort, OutLong, OutClose,
    InOpen, InPrepare, InUnprepare, InAddBuffer, InStart, InStop, InReset, InClose
  };
  // One recorded output event.
  struct Event {
    Op op;
    MidiHandle handle = -1;
    std::uint32_t shortMsg = 0;  // OutShort
    Bytes data;                  // OutLong: the message bytes
    int result = 0;
    std::int64_t dueUs = 0;      // sent with a due time (outShortMsgAt, outLongMsg); 0 none
  };

  explicit LoopbackMidi(Host* host = nullptr) : host_(host) {}
  void setHost(Host* h) { host_ = h; }

  std::vector<std::string> outNames{"Loopback Out"};
  std::vector<std::string> inNames{"Loopback In"};

  // A system that answers late, as a JACK server asked at start-up on a thread of its own: until
  // answer() the devices do not answer at once, and whenAnswering keeps its ready for answer().
  bool answersLate = false;
  void answer() {
    answersLate = false;
    if (std::function<void()> ready = std::move(lateReady_)) ready();
  }
  bool answersAtOnce() override { return !answersLate; }
  void whenAnswering(std::function<void()> ready) override {
    if (answersLate) lateReady_ = std::move(ready);
    else if (ready) ready();
  }

  // Script the next results of an operation (consumed in order; then 0 again).
  void scriptResult(Op op, std::vector<int> codes);
  void clearScripts() { scripted_.clear(); }
  // Every call (output and input side) with its result, in order.
  std::vector<Event> events;
  // The bytes that reached the wire (successful short and long messages), in order. Short
  // messages give their 1..3 bytes by status (F8 gives one byte, C0 two, 90 three).
  Bytes wire() const;
  // Each message that reached the wire as its own byte string.
  std::vector<Bytes> messages() const;
  void clear() { events.clear(); }
  std::size_t count(Op op) const;

  // Input: deliver a short message (packed) or a SysEx message (split over queued buffers; bytes
  // that find no buffer are lost, and a LongError notification without a buffer tells of it).
  void deliverShort(std::uint32_t msg);
  void deliverSysEx(const Bytes& bytes);
  std::size_t queuedInputBuffers() const { return inQueue_.size(); }
  bool inputOpen() const { return inOpen_; }
  bool inputStarted() const { return inStarted_; }
  bool outputOpen() const { return outOpenCount_ > 0; }

  // The device of the open output goes away or comes back: the port-state callback is told
  // (posted through the host), as a device that follows its port by name does.
  void setOutDevicePresent(bool present);

  // As a real port that is still playing: a close answers "still playing" when a message was sent
  // since the previous close call (off by default).
  bool closeWaitsForSends = false;

  // ---- MidiDevices ------------------------------------------------------------------------
  int outNumDevs() override { return static_cast<int>(outNames.size()); }
  int outGetName(int id, std::string& name) override;
  int outOpen(int id, MidiHandle& handle) override;
  int outShortMsg(MidiHandle h, std::uint32_t msg) override;
  int outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) override;
  int outClose(MidiHandle h) override;
  bool outErrorText(int code, std::string& text) override { return classicMidiErrorText(code, text); }
  void setOutPortStateCallback(MidiPortStateCallback callback) override { portState_ = std::move(callback); }
  // Due times are recorded with the event; the clock is the host's (virtual in tests).
  std::int64_t outClockUs() override;
  int outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) override;

  int inNumDevs() override { return static_cast<int>(inNames.size()); }
  int inGetName(int id, std::string& name) override;
  int inOpen(int id, MidiHandle& handle, MidiInCallback callback) override;
  int inPrepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inAddBuffer(MidiHandle h, MidiInBuffer& buf) override;
  int inStart(MidiHandle h) override;
  int inStop(MidiHandle h) override;
  int inReset(MidiHandle h) override;
  int inClose(MidiHandle h) override;
  bool inErrorText(int code, std::string& text) override { return classicMidiErrorText(code, text); }

  // The keyboard input (any of inNames): a channel message played on it arrives through the
  // host (posted) as from a real keyboard; other messages are dropped.
  int kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) override;
  int kbdClose(MidiHandle h) override;
  void playKeyboard(std::uint32_t packed);
  bool keyboardOpen() const { return kbdHandle_ != -1; }
  int keyboardDevice() const { return kbdDevice_; }
  // The result of the next keyboard opens (then 0 again).
  std::deque<int> kbdOpenResults;

 private:
  std::function<void()> lateReady_;
  int next(Op op);
  void notify(MidiInMsg msg, std::uint32_t param, MidiInBuffer* buf);
  Host* host_;
  std::map<Op, std::deque<int>> scripted_;
  int outOpenCount_ = 0;
  MidiHandle nextHandle_ = 1;
  MidiHandle outHandle_ = -1;
  bool sentSinceClose_ = false;
  MidiPortStateCallback portState_;
  bool inOpen_ = false, inStarted_ = false;
  MidiHandle inHandle_ = -1;
  MidiInCallback inCallback_;
  std::deque<MidiInBuffer*> inQueue_;
  MidiHandle kbdHandle_ = -1;
  int kbdDevice_ = -1;
  MidiShortCallback kbdCallback_;
};

}  // namespace zephyra::platform
