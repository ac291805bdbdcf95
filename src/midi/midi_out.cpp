#include "midi/midi_out.h"

#include <algorithm>

#include "midi/midi_state.h"
#include "platform/host.h"
#include "platform/midi_device.h"

namespace zephyra {

namespace mm = platform::mmsys;

namespace {

// How long a close or an unprepare may keep answering "still playing" before the program gives
// up on it: a device that never drains must not hold the program in the wait for ever.
constexpr std::int64_t CloseWaitMs = 10000;
constexpr std::int64_t UnprepareWaitMs = 2000;
constexpr int UnprepareMaxWaits = 10000;

constexpr int NoteOn = 0x90;
constexpr int ControlChange = 0xB0;
constexpr int AllNotesOffController = 123;

// MidiChannel 1..16 as the channel nibble of a status byte (a damaged setting stays in range).
int channelNibble(const MidiOut& p) { return std::clamp(p.settings.MidiChannel, 1, 16) - 1; }

// Close with retry: let window events run, try, and try again while the device still plays.
int closeWithRetry(MidiOut& p, platform::MidiHandle h) {
  const std::int64_t start = p.host.nowMs();
  for (;;) {
    p.host.doEvents();
    const int r = p.devices.outClose(h);
    if (r != mm::StillPlaying) return r;
    if (p.host.nowMs() - start >= CloseWaitMs) return r;
  }
}

void showBox(MidiOut& p, const std::string& text) {
  p.host.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, p.host.programTitle());
}

// The output's device went away or is back: the shell shows it (once; the sends meanwhile go
// nowhere and are not reported one by one).
void outputDeviceState(MidiOut& p, bool present) {
  if (p.onDevicePresence) p.onDevicePresence(present);
}

std::string errorText(MidiOut& p, int code) {
  std::string text = "Unknown error";
  std::string t;
  if (p.devices.outErrorText(code, t)) text = t;
  return text;
}

}  // namespace

std::uint32_t MIDI_PackShort(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

int MIDI_Out_Open(MidiOut& p) {
  MidiOut& m = p;
  if (m.hMidiOut != -1 || p.settings.MidiEnabled != 1) return mm::NoError;
  platform::MidiHandle h = -1;
  const int r = p.devices.outOpen(m.MidiOutDevice, h);
  if (r == mm::NoError) {
    m.hMidiOut = h;
    // The device of this output is followed by its name (it may go away and come back).
    outputDeviceState(p, true);
    MidiOut* out = &p;
    p.devices.setOutPortStateCallback([out](bool present) { outputDeviceState(*out, present); });
    return r;
  }
  MIDI_Out_Error(p, r, "MIDI_Out_Open");
  m.hMidiOut = -1;
  p.settings.MidiEnabled = 0;
  return r;
}

void MIDI_Out_Close(MidiOut& p) {
  MidiOut& m = p;
  if (m.hMidiOut == -1 || p.settings.MidiEnabled != 1) return;
  // An error report inside this close (All Notes Off failing, or the close itself) calls the
  // close again: that call must not start a second close of the same output.
  if (m.closingOutput) return;
  m.closingOutput = true;
  MIDI_AllNotesOff(p);
  const int r = closeWithRetry(p, m.hMidiOut);
  m.hMidiOut = -1;
  outputDeviceState(p, true);  // nothing open, nothing away
  MIDI_Out_Error(p, r, "MIDI_Out_Close");
  m.closingOutput = false;
}

void MIDI_Out_CloseAll(MidiOut& p) {
  MidiOut& m = p;
  // Called from the window events of a close in progress: that close finishes the job.
  if (m.closingOutput) return;
  while (m.hMidiOut != -1) {
    if (p.settings.MidiEnabled == 1) {
      MIDI_Out_Close(p);
      continue;
    }
    // MIDI was switched off while the output is open: MIDI_Out_Close would do nothing, so the
    // device is closed here, quietly.
    m.closingOutput = true;
    closeWithRetry(p, m.hMidiOut);
    m.hMidiOut = -1;
    outputDeviceState(p, true);
    m.closingOutput = false;
  }
}

void MIDI_SendNote(MidiOut& p, int note, int velocity) {
  MidiOut& m = p;
  if (p.settings.MidiEnabled != 1) return;
  // The window events of a close (an oscillator tick, an edit) must not queue into the port
  // that is closing: it would keep the close waiting. The close has sent All Notes Off; the
  // next send after it opens the output again.
  if (m.closingOutput) return;
  if (MIDI_Out_Open(p) != mm::NoError) return;  // reported; MIDI is off now
  const int r = p.devices.outShortMsg(m.hMidiOut, MIDI_PackShort(NoteOn + channelNibble(p), note, velocity));
  MIDI_Out_Error(p, r, "MIDI_SendNote");
}

int Seq_SendNote(MidiOut& p, int note, int velocity) {
  const int result = p.devices.outShortMsg(p.hMidiOut, MIDI_PackShort(p.Seq_Status, note, velocity));
  if (result != mm::NoError) MIDI_Out_Error(p, result, "Seq_SendNote");
  return result;
}

void Seq_SendAllNotesOff(MidiOut& p) {
  MidiOut& m = p;
  if (p.settings.MidiEnabled == 1) {
    m.Seq_Status = ControlChange + channelNibble(p);
    const std::uint32_t message = MIDI_PackShort(m.Seq_Status, AllNotesOffController, 0);
    if (MIDI_Out_Open(p) == mm::NoError) {
      const int r = p.devices.outShortMsg(m.hMidiOut, message);
      MIDI_Out_Error(p, r, "Seq_SendAllNotesOff");
    }
  }
  // The following Seq_SendNote calls send Note On on the configured channel.
  m.Seq_Status = NoteOn + channelNibble(p);
}

void MIDI_AllNotesOff(MidiOut& p) {
  const Bytes msg{static_cast<std::uint8_t>(ControlChange + channelNibble(p)), AllNotesOffController, 0};
  if (p.settings.MidiEnabled != 1) return;
  if (MIDI_Out_Open(p) != mm::NoError) return;
  MIDI_Put(p, msg);
}

int MIDI_Put(MidiOut& p, const Bytes& bytes) {
  MidiOut& m = p;
  if (m.hMidiOut == -1) {
    const int o = MIDI_Out_Open(p);
    if (o != mm::NoError) return o;  // already reported
  }
  if (bytes.empty()) return mm::NoError;
  const int d1 = bytes.size() > 1 ? bytes[1] : 0;
  const int d2 = bytes.size() > 2 ? bytes[2] : 0;
  const int r = p.devices.outShortMsg(m.hMidiOut, MIDI_PackShort(bytes[0], d1, d2));
  MIDI_Out_Error(p, r, "MIDI_Put");
  return r;
}

void MIDI_SendSysEx(MidiOut& p, const Bytes& bytes) {
  MidiOut& m = p;
  if (p.settings.MidiEnabled != 1) return;
  if (m.closingOutput) return;  // as in MIDI_SendNote
  if (MIDI_Out_Open(p) != mm::NoError) return;
  if (bytes.empty()) return;
  platform::MidiDevices& dev = p.devices;
  const platform::MidiHandle h = m.hMidiOut;

  // `bytes` and the header outlive the device's use of them: both stay in place until the
  // header is unprepared (or the wait for it gives up).
  platform::MidiOutHeader hdr;
  hdr.data = bytes.data();
  hdr.bufferLength = static_cast<std::uint32_t>(bytes.size());
  hdr.bytesRecorded = hdr.bufferLength;
  hdr.user = 0;
  hdr.flags = 0;

  int r = dev.outPrepareHeader(h, hdr);
  if (r != mm::NoError) {
    showBox(p, "OutPreparerHeader\r\n" + errorText(p, r));
    return;
  }
  const int sent = dev.outLongMsg(h, hdr);
  r = dev.outUnprepareHeader(h, hdr);
  const std::int64_t start = p.host.nowMs();
  for (int waits = 0; r == mm::StillPlaying && waits < UnprepareMaxWaits && p.host.nowMs() - start < UnprepareWaitMs;
       ++waits) {
    p.host.doEvents();
    r = dev.outUnprepareHeader(h, hdr);
  }
  // A parameter edit or a Tone > Send that fails is reported like a note (a device gone, a full
  // queue): once, and MIDI is switched off.
  MIDI_Out_Error(p, sent, "MIDI_SendSysEx");
}

void MIDI_Out_Error(MidiOut& p, int code, const std::string& name) {
  if (code == mm::NoError) return;
  // One failure, one report: the sends of the window events while the box is up and the All
  // Notes Off and close that follow it fail for the same reason (a device gone answers every
  // call so) and are not reported again.
  if (p.reportingOutputError) return;
  p.reportingOutputError = true;
  showBox(p, name + "*: (" + std::to_string(code) + ") " + errorText(p, code));
  if (code > 0) {
    MIDI_Out_Close(p);
    p.settings.MidiEnabled = 0;
  }
  p.reportingOutputError = false;
}

int MidiOut::open() { return MIDI_Out_Open(*this); }
void MidiOut::close() { MIDI_Out_Close(*this); }
void MidiOut::send(const Bytes& bytes) { MIDI_SendSysEx(*this, bytes); }

}  // namespace zephyra
