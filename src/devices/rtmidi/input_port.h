#pragma once
// The open RtMidi input. RtMidi's callback thread only copies the bytes and posts them; on the UI
// thread they are handed to the program in arrival order: short messages as Data notifications
// (while started), SysEx bytes filled into the queued buffers, a buffer returned when it is full
// or the SysEx ends (F7).
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/rtmidi/jack_ports.h"
#include "devices/rtmidi/rtmidi_support.h"

namespace zephyra::platform {
class Host;
}

namespace zephyra::platform::rtmidi {

class InputPort : public std::enable_shared_from_this<InputPort> {
 public:
  // Opens our input on the wanted device of the system: 0 or the error code (port is set only on
  // success). Received bytes are posted to host; alive is the owner's token that posted work
  // checks before calling back. jack: the device lists' JACK client (sets up the connection).
  // keyboard: the keyboard input (its own port name; system exclusive, timing clock and active
  // sensing are not taken in at all).
  static int open(Api api, const std::string& wanted, MidiHandle handle, Host* host, MidiInCallback callback,
                  std::weak_ptr<bool> alive, std::shared_ptr<InputPort>& port, const JackHelper& jack,
                  bool keyboard = false);
  InputPort() = default;  // for open; use open
  InputPort(const InputPort&) = delete;
  InputPort& operator=(const InputPort&) = delete;

  MidiHandle handle() const { return handle_; }
  bool hasBuffers() const { return !queue_.empty(); }

  // The classic input calls past the handle check (UI thread).
  int addBuffer(MidiInBuffer& buf);
  void start() { started_ = true; }
  void stop();   // a partly filled buffer is returned with what it holds
  void reset();  // every queued buffer is returned with 0 bytes (posted)
  void close();  // drops the queued buffers; RtMidi's thread has ended when it returns

 private:
  static void onMessage(double, std::vector<unsigned char>* message, void* user);  // RtMidi's thread
  void deliver();
  void returnBuffer(MidiInBuffer* buf);
  void endInput();  // not started; what arrived and a SysEx under way are forgotten
  // Under JACK: our port connects to the device again when its port comes back.
  void followDevice(const JackHelper& jack, const std::string& wanted);

  MidiHandle handle_ = -1;
  Host* host_ = nullptr;
  MidiInCallback callback_;
  std::weak_ptr<bool> alive_;
  ErrorSink errors_;
  std::unique_ptr<RtMidiIn> rt_;
  std::atomic<bool> started_{false};  // read by RtMidi's thread
  JackHelper watch_;                  // the device lists' client, shared (JACK only)
  std::atomic<bool> gone_{false};     // its server went away
  std::string wanted_, ours_;         // the device's and our port's full names

  // UI thread only:
  bool closed_ = false;
  std::deque<MidiInBuffer*> queue_;
  std::deque<Bytes> pending_;  // arrived, not yet handed over
  bool delivering_ = false;
  bool inSysex_ = false;
  bool lost_ = false;  // bytes of the SysEx under way found no buffer (told as LongError)
};

}  // namespace zephyra::platform::rtmidi
