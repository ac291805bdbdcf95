#pragma once
// Numbered MIDI input and output devices with result codes and error texts, in the manner of
// the classic multimedia API the program was designed on. Implementations: the RtMidi backend
// (ALSA sequencer / JACK) for the program, the loopback device (headless) for tests.
//
// Every call is made on the UI thread. Input notifications are delivered on the UI thread too
// (the device posts them through Host::post).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/paced_queue.h"
#include "platform/types.h"

namespace zephyra::platform {

using MidiHandle = int;  // -1: closed / no handle
// Device number -1 is the MIDI mapper: the implementation picks its first device.
inline constexpr int MidiMapper = -1;

namespace mmsys {
inline constexpr int NoError = 0, Error = 1, BadDeviceId = 2, NotEnabled = 3, Allocated = 4, InvalHandle = 5,
                     NoDriver = 6, NoMem = 7, NotSupported = 8, InvalFlag = 10, InvalParam = 11,
                     Unprepared = 64, StillPlaying = 65, NoMap = 66, NotReady = 67, NoDevice = 68,
                     InvalidSetup = 69;
}

// One input buffer, owned by the program, lent to the device between add and return.
struct MidiInBuffer {
  Bytes data;                    // capacity = data.size()
  std::uint32_t bytesRecorded = 0;
  std::uint32_t user = 0;
  bool prepared = false;
  bool queued = false;           // lent to the device
};

// The input notifications (the classic MM_MIM_* window messages).
enum class MidiInMsg { Open, Close, Data, LongData, Error, LongError };
// Data: param = packed short message (status low byte, data 1, data 2). LongData / LongError:
// buffer = the returned buffer with bytesRecorded set (0 bytes when returned by a reset).
// LongError without a buffer: bytes of the system-exclusive message under way were lost (no
// buffer was free for them); what arrived of that message is not to be taken.
using MidiInCallback = std::function<void(MidiInMsg msg, std::uint32_t param, MidiInBuffer* buffer)>;
// The device of the open output went away (present = false: unplugged, its program ended) or is
// back and connected again (true).
using MidiPortStateCallback = std::function<void(bool present)>;
// A channel message from the keyboard input: packed as a short message (status low byte).
using MidiShortCallback = std::function<void(std::uint32_t packed)>;

class BuiltinSynth;

class MidiDevices {
 public:
  virtual ~MidiDevices() = default;

  // --- output -----------------------------------------------------------------------------
  virtual int outNumDevs() = 0;
  // Stable names: an ALSA port as "client name:port name", a JACK port by its full name.
  virtual int outGetName(int id, std::string& name) = 0;
  virtual int outOpen(int id, MidiHandle& handle) = 0;
  virtual int outShortMsg(MidiHandle h, std::uint32_t msg) = 0;
  // One long (system-exclusive) message, whole, in one call; the device copies the bytes before
  // it returns (InvalParam for no bytes). dueUs 0: now; else the moment on outClockUs it is meant
  // for (see outShortMsgAt).
  virtual int outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) = 0;
  // May answer mmsys::StillPlaying while data is still queued: try again later.
  virtual int outClose(MidiHandle h) = 0;
  // False when the code has no text (the caller keeps its own).
  virtual bool outErrorText(int code, std::string& text) = 0;
  // Optional: an open output follows its device by name and tells each change, on the UI thread
  // (posted), for the output open at the time. A device that cannot tell does nothing here.
  virtual void setOutPortStateCallback(MidiPortStateCallback callback) { (void)callback; }

  // Optional: how the output paces what it sends (OutPacing, platform/paced_queue.h), for the
  // open output and the next ones. A device that cannot pace sends as it gets.
  virtual void setOutPacing(OutPacing pacing) { (void)pacing; }
  // The clock of the due times below: microseconds of a monotonic clock.
  virtual std::int64_t outClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
  // As outShortMsg, for a message meant for a moment on outClockUs (a sequencer step,
  // an oscillator tick computed from when its clock started): a device that can schedule writes it
  // then (plus a constant latency of its own, so that a step computed a little late still lands in
  // its place); one that cannot sends it now.
  virtual int outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) {
    (void)dueUs;
    return outShortMsg(h, msg);
  }

  // --- input ------------------------------------------------------------------------------
  virtual int inNumDevs() = 0;
  virtual int inGetName(int id, std::string& name) = 0;
  virtual int inOpen(int id, MidiHandle& handle, MidiInCallback callback) = 0;
  virtual int inPrepareHeader(MidiHandle h, MidiInBuffer& buf) = 0;
  virtual int inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) = 0;
  // Lend a prepared buffer to the device; buffers are filled in the order they were added.
  virtual int inAddBuffer(MidiHandle h, MidiInBuffer& buf) = 0;
  virtual int inStart(MidiHandle h) = 0;
  virtual int inStop(MidiHandle h) = 0;
  // Stops input and returns every queued buffer (LongData with 0 bytes, posted).
  virtual int inReset(MidiHandle h) = 0;
  virtual int inClose(MidiHandle h) = 0;
  virtual bool inErrorText(int code, std::string& text) = 0;

  // --- the keyboard input ---------------------------------------------------------------
  // A second input, open while the program runs, for a keyboard or controller that is played
  // into the program. Its device numbers are those of the input list (a device may be open here
  // and as the input above at once). Only channel messages come through (short messages with a
  // status 80..EF): each goes to the callback on the UI thread (posted), in order of arrival;
  // system-exclusive, system and real-time messages are dropped. A device that has no such input
  // answers NotSupported.
  virtual int kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) {
    (void)id;
    (void)handle;
    (void)callback;
    return mmsys::NotSupported;
  }
  virtual int kbdClose(MidiHandle h) {
    (void)h;
    return mmsys::InvalHandle;
  }

  // --- the built-in JX-8P -----------------------------------------------------------------
  // The software JX-8P among these devices, when there is one (null otherwise).
  virtual BuiltinSynth* builtinSynth() { return nullptr; }

  // --- start-up ---------------------------------------------------------------------------
  // Whether the first count answers without waiting. A MIDI system opened at start-up on a
  // thread of its own (a JACK server that is asked while the windows are built) may not have
  // answered yet; a count meanwhile waits for it.
  virtual bool answersAtOnce() { return true; }
  // Has `ready` run on the UI thread once the first count answers without waiting: devices that
  // answer at once call it before returning, the others post it through their host when the
  // system answers. A later call replaces the ready of an earlier one; null drops it.
  virtual void whenAnswering(std::function<void()> ready) {
    if (ready) ready();
  }
  // Lets go at once of the memory the counts mapped in (a JACK server's shared memory), which
  // the devices otherwise let go of once the UI thread's current work is done.
  virtual void releaseCountMemory() {}
};

// The built-in JX-8P as the program's set-up sees it: its name in the device lists, the audio
// output it plays through and the press of its tone button. What goes to it and comes from it
// passes through the MidiDevices calls like the bytes of any port.
class BuiltinSynth {
 public:
  virtual ~BuiltinSynth() = default;
  // Its name in the output and the input list.
  virtual std::string builtinName() const = 0;
  // The audio systems it can play through ("jack", "pulse", "alsa") and the output devices of
  // one by name (asks the system: call it when a list is shown, not per message).
  virtual std::vector<std::string> audioSystems() = 0;
  virtual std::vector<std::string> audioDevices(const std::string& system) = 0;
  // The audio output: system "" = automatic, device "" = the system's default. Takes effect at
  // once when the audio runs (it starts again), else at the next open of the built-in output.
  virtual void setAudioOutput(const std::string& system, const std::string& device) = 0;
  // The audio output stops (when another output device takes over); the next open of the
  // built-in output starts it again.
  virtual void stopAudio() = 0;
  // Called on the UI thread (posted) when no audio output could be opened or a running one
  // stopped, with the reason in plain words. The MIDI side works on meanwhile.
  virtual void setAudioProblemHandler(std::function<void(const std::string&)> handler) = 0;
  // The press of the selected memory's tone button on the JX-8P: while the built-in input is open
  // and started, the voice takes that memory's tone again and the whole tone arrives on the input
  // (posted, into the queued buffers). False otherwise.
  virtual bool pressToneButton() = 0;
  // The 59 values of the tone in the voice's selected memory (what it plays after a start).
  virtual std::vector<std::uint8_t> selectedMemoryTone() = 0;
  // A clip of mono audio, `rate` frames a second, played from its start through the voice's
  // audio output beside what the voice plays (a clip that still plays stops); null stops it.
  // Starts the audio output when it does not run. False when it could not be handed over.
  virtual bool playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate) {
    (void)clip;
    (void)rate;
    return false;
  }
  // The rate the audio output runs at; 0 while it does not run.
  virtual unsigned audioRate() { return 0; }
};

// The classic texts of the result codes, shared by the implementations.
bool classicMidiErrorText(int code, std::string& text);

}  // namespace zephyra::platform
