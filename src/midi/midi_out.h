#pragma once
// The MIDI output: the one output device in use, opened on demand, short (channel) messages,
// system-exclusive messages as long messages, All Notes Off, and the error report.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/host.h"
#include "platform/midi_device.h"
#include "platform/types.h"

namespace zephyra {

struct MidiState;

// The one output device in use: its handle, its number, the sequencer's running status and the
// close in progress, over the platform's devices. MIDI on/off and the channel are settings
// (MidiState) that it reads and, on a device error, switches off.
class MidiOut {
 public:
  MidiOut(MidiState& settings, platform::Host& host) : settings(settings), host(host), devices(host.midi()) {}
  MidiOut(const MidiOut&) = delete;
  MidiOut& operator=(const MidiOut&) = delete;

  MidiState& settings;
  platform::Host& host;
  platform::MidiDevices& devices;

  int hMidiOut = -1;
  int MidiOutDevice = 0;       // the first device until the settings name another
  int Seq_Status = 0x90;       // running status of the sequencer's fast path
  bool closingOutput = false;  // guards against re-entry of the close from an error report
  bool reportingOutputError = false;  // an output error is being reported (and the output closed)
  // The output's device went away (false) or is back (true); the shell shows it.
  std::function<void(bool present)> onDevicePresence;


  // How the output paces what it sends (set from the settings; handed to the device at each
  // open). Hardware behind a MIDI cable by default.
  platform::OutPacing pacing = platform::OutPacing::Din;

  // The moment on the device's clock (MidiDevices::outClockUs) the messages sent now are meant
  // for; 0: now. The sequencer and the oscillator set it around a tick (DueTime).
  std::int64_t dueUs = 0;
  class DueTime {
   public:
    DueTime(MidiOut& out, std::int64_t dueUs) : out_(out), old_(out.dueUs) { out.dueUs = dueUs; }
    ~DueTime() { out_.dueUs = old_; }
    DueTime(const DueTime&) = delete;
    DueTime& operator=(const DueTime&) = delete;

   private:
    MidiOut& out_;
    std::int64_t old_;
  };

  // No repeats: the value last sent for each single parameter. While a gesture runs (a key, a
  // drag: SkipRepeats), a single-parameter message that leaves the value as it was before the
  // gesture and that the synthesizer was sent last is not sent again (a key held at the end of a
  // slider, a drag past its end). Every other
  // send goes out as asked (the press of a slider sends its value again, the oscillator sends
  // each slot). A whole tone sent empties the table; so do an open and a close.
  using ParamKey = std::array<std::uint8_t, 8>;  // the message up to its parameter number
  std::map<ParamKey, std::uint8_t> lastSent;
  int gestureValueBefore = -1;  // inside SkipRepeats: the value before the gesture
  class SkipRepeats {
   public:
    SkipRepeats(MidiOut& out, int valueBefore) : out_(out), old_(out.gestureValueBefore) {
      out.gestureValueBefore = valueBefore;
    }
    ~SkipRepeats() { out_.gestureValueBefore = old_; }
    SkipRepeats(const SkipRepeats&) = delete;
    SkipRepeats& operator=(const SkipRepeats&) = delete;

   private:
    MidiOut& out_;
    int old_;
  };
};

// The short-message form: status in the low byte, data 1 in the second, data 2 in the third.
// Data bytes go out as their low seven bits (a value above 127 would read as a status byte).
std::uint32_t MIDI_PackShort(int status, int data1, int data2);

// Opens MidiOutDevice when the output is closed and MIDI is on. On failure reports
// "MIDI_Out_Open" and switches MIDI off. Returns the platform's result (0 also when there was
// nothing to do).
int MIDI_Out_Open(MidiOut& p);
// With the output open and MIDI on: All Notes Off, then the close, retried while the device
// answers "still playing" (letting window events run between tries), the result reported,
// hMidiOut = -1. A close already in progress is not started again.
void MIDI_Out_Close(MidiOut& p);
// Closes the output whatever MIDI's state: for the callers that repeat the close until
// hMidiOut = -1. With MIDI switched off while the output is open, the device is closed
// directly (no All Notes Off, no report).
void MIDI_Out_CloseAll(MidiOut& p);

// Note On on MidiChannel (opens the output first). Nothing is sent while the output is being
// closed (from the window events of the close's retry).
void MIDI_SendNote(MidiOut& p, int note, int velocity);
// The sequencer's fast path: Note On with the running status Seq_Status, no open, no enabled test.
// Returns the device's result (reported when not 0).
int Seq_SendNote(MidiOut& p, int note, int velocity);
// Control Change 123 on MidiChannel sent directly; Seq_Status becomes Note On on MidiChannel.
void Seq_SendAllNotesOff(MidiOut& p);
// Control Change 123 on MidiChannel through MIDI_Put.
void MIDI_AllNotesOff(MidiOut& p);
// A message of one to three bytes (further bytes are ignored). Returns the platform's result.
int MIDI_Put(MidiOut& p, const Bytes& bytes);
// One buffer of system-exclusive data as one long message; a failed send is reported as for a
// note. Nothing is sent while the output is being closed, nor, inside SkipRepeats, a single-parameter
// message whose value is the one last sent for that parameter (MidiOut::lastSent).
void MIDI_SendSysEx(MidiOut& p, const Bytes& bytes);
// Reports an output error: name + "*: (" + code + ") " + the system's text. A positive code
// also closes the output and switches MIDI off. Nothing for code 0, and nothing for the failures
// that come while an earlier one is reported (its box is up, or its close runs).
void MIDI_Out_Error(MidiOut& p, int code, const std::string& name);

}  // namespace zephyra
