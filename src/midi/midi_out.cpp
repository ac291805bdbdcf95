#include "midi/midi_out.h"

#include <algorithm>

#include "midi/midi_state.h"
#include "platform/host.h"
#include "platform/midi_device.h"

namespace zephyra {

namespace mm = platform::mmsys;

namespace {

// How long a close may keep answering "still playing" before the program gives up on it: a
// device that never drains must not hold the program in the wait for ever.
constexpr std::int64_t CloseWaitMs = 10000;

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

// The single-parameter message's key in the last-sent table.
MidiOut::ParamKey paramKey(const std::uint8_t* header, std::uint8_t param) {
  MidiOut::ParamKey k{};
  std::copy(header, header + 7, k.begin());
  k[7] = param;
  return k;
}

// Whether the bytes are one single-parameter message with the value last sent for it.
bool repeatsLastSent(const MidiOut& p, const Bytes& b) {
  if (platform::PacedQueue::kindOf(b) != platform::PacedQueue::Kind::Param) return false;
  const auto it = p.lastSent.find(paramKey(b.data(), b[7]));
  return it != p.lastSent.end() && it->second == b[8];
}

// What a sent buffer tells the synthesizer holds now: a whole tone empties the table (its values
// are not single sends), each parameter pair of a parameter message is its last-sent value.
void noteSent(MidiOut& p, const Bytes& b) {
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t end = i + 1;
    while (end < b.size() && b[end] != 0xF7 && b[end] != 0xF0) ++end;
    if (b[i] == 0xF0 && end - i >= 3 && b[i + 1] == 0x41) {
      if (b[i + 2] == 0x35) {
        p.lastSent.clear();
      } else if (b[i + 2] == 0x36 && end < b.size() && b[end] == 0xF7 && end - i >= 7) {
        for (std::size_t k = i + 7; k + 1 < end; k += 2)
          if (b[k] < 0x80 && b[k + 1] < 0x80) p.lastSent[paramKey(b.data() + i, b[k])] = b[k + 1];
      }
    }
    i = end < b.size() && b[end] == 0xF7 ? end + 1 : end;
  }
}

int shortMsg(MidiOut& p, std::uint32_t message) {
  if (p.dueUs != 0) return p.devices.outShortMsgAt(p.hMidiOut, message, p.dueUs);
  return p.devices.outShortMsg(p.hMidiOut, message);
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
  if (m.hMidiOut == -1 && p.settings.awaitDevices) p.settings.awaitDevices();
  if (m.hMidiOut != -1 || p.settings.MidiEnabled != 1) return mm::NoError;
  platform::MidiHandle h = -1;
  p.devices.setOutPacing(m.pacing);
  const int r = p.devices.outOpen(m.MidiOutDevice, h);
  if (r == mm::NoError) {
    m.hMidiOut = h;
    m.lastSent.clear();  // what the device holds is not known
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
  m.lastSent.clear();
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
    m.lastSent.clear();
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
  const int r = shortMsg(p, MIDI_PackShort(NoteOn + channelNibble(p), note, velocity));
  MIDI_Out_Error(p, r, "MIDI_SendNote");
}

int Seq_SendNote(MidiOut& p, int note, int velocity) {
  const int result = shortMsg(p, MIDI_PackShort(p.Seq_Status, note, velocity));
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
  // The synthesizer holds that value already (an unchanged step, a key held at the end).
  if (m.gestureValueBefore >= 0 && bytes.size() > 8 && bytes[8] == m.gestureValueBefore && repeatsLastSent(m, bytes))
    return;
  // The device copies the bytes: the message is theirs once the call returns.
  const int sent = p.devices.outLongMsg(m.hMidiOut, bytes, m.dueUs);
  if (sent == mm::NoError) noteSent(m, bytes);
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


}  // namespace zephyra
