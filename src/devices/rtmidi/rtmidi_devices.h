#pragma once
// The real MIDI devices, through RtMidi: the ALSA sequencer when it is there, otherwise a running
// JACK server (never started by us), otherwise no devices at all.
//
// Names are stable across runs: an ALSA port as "client name:port name" (RtMidi's trailing
// numeric "client:port" address removed), a JACK port by its full name "client:port". The lists
// are read afresh by each outNumDevs / inNumDevs call and kept until the next one, so a device
// number means the port the program saw in the list.
//
// Output never blocks the UI thread: messages go into a bounded queue that a sender thread hands
// to RtMidi (whose JACK output spins while its ring buffer is full, and whose ALSA output blocks
// while the receiver's queue is full). A full queue answers mmsys::NotReady. A close answers
// mmsys::StillPlaying while messages are queued or the port is still being closed (the caller
// retries, letting events run), and gives up with mmsys::NotReady when the system has not taken
// a message or the close for the stall limit (2 s); the handle is gone then and the sender ends
// on its own whenever the system answers again.
//
// Input: RtMidi's callback thread only copies the bytes and posts them to the UI thread, where
// they are handed to the program: short messages as Data notifications (while started), SysEx
// bytes filled into the queued buffers in order, a buffer returned when it is full or the SysEx
// ends (F7). A SysEx longer than a buffer therefore arrives over several buffers.
//
// This class is the façade over the parts in this folder: device_lists (enumeration),
// output_port (queue and sender thread), input_port, jack_ports (the JACK helper clients) and
// rtmidi_support (what they share).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace zephyra::platform {

class Host;

namespace rtmidi {
class DeviceLists;
class OutputPort;
class InputPort;
}  // namespace rtmidi

class RtMidiDevices : public MidiDevices {
 public:
  enum class Api { Auto, Alsa, Jack, None };

  // host: where input notifications are posted. api: Auto chooses ALSA, then JACK, then none.
  explicit RtMidiDevices(Host* host, Api api = Api::Auto);
  ~RtMidiDevices() override;
  RtMidiDevices(const RtMidiDevices&) = delete;
  RtMidiDevices& operator=(const RtMidiDevices&) = delete;

  // The system in use since the last enumeration (None before the first one).
  Api currentApi() const;

  // Called first in main (before Qt starts threads of its own): under JACK, the first count's
  // client opens meanwhile on a thread of its own, overlapping the server's work with the
  // program's set-up. Devices made with the same api take it at their first count.
  static void OpenEarly(Api api = Api::Auto);

  // Tuning, mainly for tests: how long a sender stuck on one message may keep a close waiting
  // (default 2000 ms).
  void setStallLimitMs(int ms) { stallLimitMs_ = ms; }

  // Turns a name RtMidi reports into the stable name (the ALSA address removed).
  static std::string stableName(const std::string& rtMidiName, Api api);
  // Splits a long-message buffer into the single messages RtMidi sends (SysEx F0..F7, short
  // messages by their status length, stray data bytes as they stand), in order, same bytes.
  static std::vector<Bytes> splitMessages(const std::uint8_t* data, std::size_t size);

  // ---- MidiDevices ------------------------------------------------------------------------
  int outNumDevs() override;
  int outGetName(int id, std::string& name) override;
  int outOpen(int id, MidiHandle& handle) override;
  int outShortMsg(MidiHandle h, std::uint32_t msg) override;
  int outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) override;
  int outClose(MidiHandle h) override;
  bool outErrorText(int code, std::string& text) override;
  // Under JACK: the device of the open output went away or is back (followed by its name).
  void setOutPortStateCallback(MidiPortStateCallback callback) override { portState_ = std::move(callback); }
  // The open output and the next ones pace with it (as fast as possible until told otherwise).
  void setOutPacing(OutPacing pacing) override;
  // A message with a due time goes out at that time plus ScheduleLatencyUs: the time a step
  // computed on a busy window thread may come late and still land exactly in its place.
  static constexpr std::int64_t ScheduleLatencyUs = 25'000;
  int outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) override;

  int inNumDevs() override;
  int inGetName(int id, std::string& name) override;
  int inOpen(int id, MidiHandle& handle, MidiInCallback callback) override;
  int inPrepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inAddBuffer(MidiHandle h, MidiInBuffer& buf) override;
  int inStart(MidiHandle h) override;
  int inStop(MidiHandle h) override;
  int inReset(MidiHandle h) override;
  int inClose(MidiHandle h) override;
  bool inErrorText(int code, std::string& text) override;
  // The keyboard input: a port of its own beside the input above.
  int kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) override;
  int kbdClose(MidiHandle h) override;
  // Under JACK opened early (OpenEarly): not before the server has answered.
  bool answersAtOnce() override;
  void whenAnswering(std::function<void()> ready) override;
  void releaseCountMemory() override;

 private:
  bool portsOpen() const { return out_ || in_ || kbd_; }
  bool isOut(MidiHandle h) const;
  bool isIn(MidiHandle h) const;
  // Under JACK: once the calls of this moment are done (posted to the host), the server's memory
  // that their look-ups mapped into the process is let go again (JackHelper::releaseSharedMemory).
  void releaseJackMemorySoon();

  Host* host_;
  bool waitsForEarly_ = false;  // a ready of whenAnswering waits for the early client
  std::unique_ptr<rtmidi::DeviceLists> lists_;
  MidiHandle nextHandle_ = 1;
  static constexpr std::size_t queueLimit_ = 64 * 1024;  // the most message bytes the output queue holds
  int stallLimitMs_ = 2000;
  std::shared_ptr<rtmidi::OutputPort> out_;  // shared with its sender thread
  std::shared_ptr<rtmidi::InputPort> in_;    // shared with the work RtMidi's thread posts
  std::shared_ptr<rtmidi::InputPort> kbd_;   // the keyboard input
  std::shared_ptr<bool> alive_;              // posted work checks it before touching this object
  MidiPortStateCallback portState_;
  OutPacing pacing_ = OutPacing::Fast;
  bool releasePending_ = false;
};

}  // namespace zephyra::platform
