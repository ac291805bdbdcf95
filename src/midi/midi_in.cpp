#include "midi/midi_in.h"

#include <algorithm>
#include <memory>
#include <new>

#include "midi/midi_context.h"

namespace zephyra {

namespace {

using platform::MidiHandle;
using platform::MidiInBuffer;
using platform::MidiInMsg;

constexpr std::uint32_t TimingClock = 0xF8;
constexpr std::uint32_t ActiveSensing = 0xFE;

// A buffer that has its memory (the classic "block pointers non-zero").
bool allocated(const MidiInBuffer& b) { return !b.data.empty(); }

// Allocates the buffer's data block (zero-filled). False when the memory is not there.
bool allocBuffer(MidiContext& p, MidiInBuffer& b, std::size_t size) {
  try {
    b.data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    b.data.clear();
    b.data.shrink_to_fit();
    p.host.messageBox("Can't allocate buffer memory", platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  }
  b.bytesRecorded = 0;
  b.user = 0;
  b.prepared = false;
  b.queued = false;
  return true;
}

void freeBuffer(MidiInBuffer& b) {
  b.data.clear();
  b.data.shrink_to_fit();
  b.bytesRecorded = 0;
  b.user = 0;
  b.prepared = false;
  b.queued = false;
}

std::string toText(const std::uint8_t* data, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(data), n);
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

void MIDI_In_AppendCapped(std::string& text, const std::string& add) {
  if (text.size() + add.size() > MidiInTextLimit) text.clear();
  text += add;
}

void MIDI_In_AppendLong(MidiState& m, const std::uint8_t* data, std::size_t n) {
  using Phase = MidiState::SysExPhase;
  std::string& text = m.LongInText;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    if (b >= 0xF8) continue;  // real-time: timing clock, active sensing, start, stop ... never data
    if (m.LongInPhase == Phase::Complete) continue;
    if (b == 0xF0) {
      // A new message: the unfinished one before it is dropped, so that the new one is read
      // from its own first byte.
      text.clear();
      m.LongInPhase = Phase::Inside;
    } else if (m.LongInPhase != Phase::Inside) {
      continue;  // data, F7 or a status outside a message
    } else if (b >= 0x80 && b != 0xF7) {
      m.LongInPhase = Phase::Complete;  // a status byte ends the message; it is no data of it
      continue;
    } else if (b == 0xF7) {
      m.LongInPhase = Phase::Complete;
    }
    if (text.size() < MidiInTextLimit) text.push_back(static_cast<char>(b));
  }
}

void MIDI_In_Error(MidiContext& p, int code, const std::string& name) {
  if (code == 0) return;
  std::string text = "Unknown error";
  std::string sys;
  if (p.devices().inErrorText(code, sys)) text = sys;
  p.host.messageBox(name + ": " + text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

// ---- open ------------------------------------------------------------------------------------

platform::MidiInCallback MIDI_In_Hook(MidiContext& p, std::shared_ptr<const MidiHandle> handle) {
  // The device delivers on the UI thread. The handle is known once the open has returned; a
  // message is always handled later than that (it is posted).
  return [&p, handle = std::move(handle)](MidiInMsg msg, std::uint32_t param, MidiInBuffer* buffer) {
    MIDI_In_Message(p, *handle, msg, param, buffer);
  };
}

int vbMidiInPrepareHeader(MidiContext& p, MidiHandle h, std::size_t size) {
  int r = 0;
  for (MidiInBuffer& b : p.midi.InBuffers) {
    if (!allocBuffer(p, b, size)) {
      r = platform::mmsys::NoMem;
      MIDI_In_Error(p, r, "vbMidiInPrepareHeader");
      break;
    }
    r = p.devices().inPrepareHeader(h, b);
    MIDI_In_Error(p, r, "vbMidiInPrepareHeader");
    if (r != 0) break;
  }
  return r;
}

int vbMidiInAddBuffer(MidiContext& p, MidiHandle h, MidiInBuffer& buffer) {
  const int r = p.devices().inAddBuffer(h, buffer);
  MIDI_In_Error(p, r, "vbMidiInAddBuffer");
  return r;
}

int vbMidiInOpen(MidiContext& p, int device) {
  auto handle = std::make_shared<MidiHandle>(-1);
  MidiHandle h = -1;
  // The input has no mapper: -1 (the configured device was not found) names no device.
  int r = device < 0 ? platform::mmsys::BadDeviceId : p.devices().inOpen(device, h, MIDI_In_Hook(p, handle));
  if (r != 0) {
    MIDI_In_Error(p, r, "vbMidiInOpen");
    return -1;
  }
  *handle = h;
  p.midi.ShortInText.clear();
  p.midi.LongInPhase = MidiState::SysExPhase::Outside;
  r = vbMidiInPrepareHeader(p, h, MidiInBufferSize);
  MIDI_In_Error(p, r, "vbMidiInOpen");
  if (r == 0) {
    for (MidiInBuffer& b : p.midi.InBuffers) {
      r = vbMidiInAddBuffer(p, h, b);
      MIDI_In_Error(p, r, "vbMidiInOpen");
      if (r != 0) break;
    }
  }
  if (r == 0) return h;
  // A device that cannot take its buffers is of no use: give back what it holds, release the
  // memory and close it again, so that the next open starts clean.
  *handle = -1;
  p.devices().inReset(h);
  MIDI_In_ReleaseBuffers(p, h);
  for (MidiInBuffer& b : p.midi.InBuffers) freeBuffer(b);
  p.devices().inClose(h);
  return -1;
}

void MIDI_In_Open(MidiContext& p) {
  if (p.midi.hMidiIn >= 0) return;
  if (p.midi.awaitDevices) p.midi.awaitDevices();
  p.midi.hMidiIn = vbMidiInOpen(p, p.midi.MidiInDevice);
  if (p.midi.hMidiIn >= 0) p.devices().inStart(p.midi.hMidiIn);  // its result is not needed
}

// ---- close -----------------------------------------------------------------------------------

int MIDI_In_ReleaseBuffers(MidiContext& p, MidiHandle h) {
  int result = 0;
  for (MidiInBuffer& b : p.midi.InBuffers) {
    if (!allocated(b)) continue;
    // A buffer whose prepare never succeeded has nothing to unprepare.
    const int r = b.prepared ? p.devices().inUnprepareHeader(h, b) : 0;
    if (r == 0) {
      freeBuffer(b);
      result = 0;
    } else {
      MIDI_In_Error(p, r, "midiInUnPrepareHeader");
      result = -1;
    }
  }
  return result;
}

int vbMidiInClose(MidiContext& p, MidiHandle h) {
  int r = p.devices().inReset(h);
  MIDI_In_Error(p, r, "vbMidiInClose");
  r = MIDI_In_ReleaseBuffers(p, h);
  MIDI_In_Error(p, r, "vbMidiInClose");
  r = p.devices().inClose(h);
  MIDI_In_Error(p, r, "vbMidiInClose");
  return r;
}

void MIDI_In_Close(MidiContext& p) {
  if (p.midi.hMidiIn < 0) return;
  vbMidiInClose(p, p.midi.hMidiIn);
  p.midi.hMidiIn = -1;
  // What the closed input collected and has not handed over yet (its hand-over is still on its
  // way) belongs to a wait that is over: a tone that comes in just as the user stops receiving
  // must not replace the current tone afterwards.
  p.midi.ShortInText.clear();
  p.midi.LongInText.clear();
  p.midi.LongInPhase = MidiState::SysExPhase::Outside;
}

// ---- input -----------------------------------------------------------------------------------

Bytes MIDI_In_ShortBytes(std::uint32_t v) {
  const std::uint8_t status = v & 0xFF, d1 = (v >> 8) & 0xFF, d2 = (v >> 16) & 0xFF;
  std::size_t n = 0;
  switch (status >> 4) {
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xE: n = 3; break;
    case 0xF:
      switch (status) {
        case 0xF2: n = 3; break;
        case 0xF1: case 0xF3: n = 2; break;
        case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: n = 1; break;
        default: n = 0; break;
      }
      break;
    default: n = 0; break;  // program change, channel pressure, data bytes
  }
  const std::uint8_t all[3] = {status, d1, d2};
  return Bytes(all, all + n);
}

void MIDI_In_ShortData(MidiContext& p, std::uint32_t packed) {
  const Bytes b = MIDI_In_ShortBytes(packed);
  MIDI_In_AppendCapped(p.midi.ShortInText, toText(b.data(), b.size()));
}

void MIDI_In_LongData(MidiContext& p, MidiInBuffer* buffer) {
  MidiInBuffer* b = nullptr;
  for (MidiInBuffer& candidate : p.midi.InBuffers)
    if (&candidate == buffer && allocated(candidate)) {
      b = &candidate;
      break;
    }
  if (!b) return;
  const std::size_t n = std::min<std::size_t>(b->bytesRecorded, b->data.size());
  static constexpr std::uint8_t SysExStart = 0xF0;
  if (n == 0)
    MIDI_In_AppendLong(p.midi, &SysExStart, 1);
  else
    MIDI_In_AppendLong(p.midi, b->data.data(), n);
  b->bytesRecorded = 0;
  const int r = p.devices().inPrepareHeader(p.midi.hMidiIn, *b);
  if (r > 0)
    MIDI_In_Error(p, r, "midiInPrepareHeader");
  else
    vbMidiInAddBuffer(p, p.midi.hMidiIn, *b);
}

void MIDI_In_Message(MidiContext& p, MidiHandle from, MidiInMsg msg, std::uint32_t param, MidiInBuffer* buffer) {
  // A message of an input that has been closed (buffers returned by its reset, data that was
  // still on its way) belongs to no open input any more.
  if (from < 0 || from != p.midi.hMidiIn) return;
  switch (msg) {
    case MidiInMsg::Data: {
      // Real-time clock and active sensing are one status byte, whatever a driver packs beside it.
      const std::uint32_t status = param & 0xFF;
      if (status != TimingClock && status != ActiveSensing) MIDI_In_ShortData(p, param);
      // Any other status than a real-time one ends a dump that is coming in (a device that
      // hands over the dump and the message in between separately).
      if (status >= 0x80 && status < 0xF8 && p.midi.LongInPhase == MidiState::SysExPhase::Inside)
        p.midi.LongInPhase = MidiState::SysExPhase::Complete;
      break;
    }
    case MidiInMsg::LongData: MIDI_In_LongData(p, buffer); break;
    case MidiInMsg::LongError:
      // The message under way lost bytes on the way in (or the device found it invalid): what
      // came of it is dropped, and what follows up to the next F0 is no part of any message.
      if (buffer) MIDI_In_LongData(p, buffer);
      if (p.midi.LongInPhase == MidiState::SysExPhase::Inside) {
        p.midi.LongInText.clear();
        p.midi.LongInPhase = MidiState::SysExPhase::Outside;
      }
      break;
    default: break;
  }
  p.host.post([&p] { MIDI_In_Deliver(p); });
}

void MIDI_In_Deliver(MidiContext& p) {
  // Both texts are taken before the first reading: that reading ends receive mode and closes the
  // input, and the system-exclusive data collected with it is still read (receive mode stays off).
  // A message still arriving stays where it is until it is whole: the reader takes only whole
  // messages.
  std::string shortText, longText;
  shortText.swap(p.midi.ShortInText);
  if (p.midi.LongInPhase != MidiState::SysExPhase::Inside) longText.swap(p.midi.LongInText);
  if (p.midi.LongInPhase == MidiState::SysExPhase::Complete) p.midi.LongInPhase = MidiState::SysExPhase::Outside;
  if (!p.onMidiReceived) return;
  if (!shortText.empty()) p.onMidiReceived(toBytes(shortText));
  if (!longText.empty()) p.onMidiReceived(toBytes(longText));
}

// ---- receive mode ----------------------------------------------------------------------------

}  // namespace zephyra
