#include "tone/sysex.h"

#include <algorithm>

#include "midi/midi_out.h"
#include "tone/tone_context.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Appends a number as hex text followed by one blank.
void appendHex(std::string& s, unsigned v) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = HexDigits[v & 0xF];
    v >>= 4;
  } while (v != 0 && n < 8);
  while (n > 0) s.push_back(buf[--n]);
  s.push_back(' ');
}

unsigned dataByte(std::uint8_t v, DataBytes mode) { return mode == DataBytes::Wire ? (v & 0x7Fu) : v; }

// Channel 1..16 as the header's channel number 0..F. A channel outside 1..16 (a damaged
// settings file) is brought into range rather than spilling into the next header byte.
unsigned channelNibble(int channel) { return static_cast<unsigned>(std::clamp(channel, 1, 16) - 1); }

std::string header(const char* op, int channel, const char* rest) {
  std::string h = op;
  appendHex(h, channelNibble(channel));
  h += rest;
  return h;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string toneMessageText(const ToneContext& p, DataBytes mode) {
  std::string s;
  s.reserve(7 * 3 + 59 * 3 + 3 + 7 * 3 + 14 * 3 + 3);
  s += p.tone.ToneAprHeader;
  for (std::uint8_t v : p.tone.ToneData) appendHex(s, dataByte(v, mode));
  s += "F7 ";
  if (!IsMks70(p)) {
    s += p.tone.PatchIprHeader;
    for (unsigned i = 0; i <= 6; ++i) {
      appendHex(s, i);
      appendHex(s, dataByte(p.tone.PatchData[i], mode));
    }
    s += "F7 ";
  }
  return s;
}

}  // namespace

bool IsMks70(const ToneContext& p) { return p.midi.SynthType == SynthMKS70; }

std::string Hex(unsigned value) {
  std::string s;
  appendHex(s, value);
  s.pop_back();
  return s;
}

void SetupHeaders(ToneContext& p) {
  ToneModel& t = p.tone;
  const MidiState& m = p.midi;
  const bool mks = IsMks70(p);
  if (t.hooks.onSynthChanged) t.hooks.onSynthChanged(mks);
  if (!mks) {
    t.ToneAprHeader = header("F0 41 35 ", m.MidiChannel, "21 20 01 ");
    t.ToneIprHeader = header("F0 41 36 ", m.MidiChannel, "21 20 01 ");
    t.PatchIprHeader = header("F0 41 36 ", m.MidiChannel, "21 30 01 ");
  } else if (t.MksTone == "Tone A") {
    t.ToneAprHeader = header("F0 41 35 ", m.ChannelA, "24 20 01 ");
    t.ToneIprHeader = header("F0 41 36 ", m.ChannelA, "24 20 01 ");
    t.PatchIprHeader = header("F0 41 36 ", m.MidiChannel, "24 30 01 ");
  } else {
    t.ToneAprHeader = header("F0 41 35 ", m.ChannelB, "24 20 02 ");
    t.ToneIprHeader = header("F0 41 36 ", m.ChannelB, "24 20 02 ");
    t.PatchIprHeader = header("F0 41 36 ", m.MidiChannel, "24 30 01 ");
  }
}

Bytes HexToBytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2 + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = std::min<std::size_t>(2, text.size() - i);
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const int d = hexDigit(text[i + k]);
      if (d < 0) break;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (v <= 255) out.push_back(static_cast<std::uint8_t>(v));
    i += 2;
    if (i < text.size() && text[i] == ' ') ++i;
  }
  return out;
}

Bytes ComposeToneMessage(const ToneContext& p, DataBytes mode) { return HexToBytes(toneMessageText(p, mode)); }

Bytes ComposeToneParamMessage(const ToneContext& p, int index) {
  index = std::clamp(index, 0, ToneSize - 1);
  std::string s;
  s.reserve(40);
  s += p.tone.ToneIprHeader;
  appendHex(s, static_cast<unsigned>(index));
  appendHex(s, dataByte(p.tone.ToneData[static_cast<std::size_t>(index)], DataBytes::Wire));
  s += "F7";
  return HexToBytes(s);
}

Bytes ComposeToneNameMessage(const ToneContext& p) {
  std::string s = p.tone.ToneIprHeader;
  for (unsigned i = 0; i < static_cast<unsigned>(ToneNameLength); ++i) {
    appendHex(s, i);
    appendHex(s, dataByte(p.tone.ToneData[i], DataBytes::Wire));
  }
  s += "F7";
  return HexToBytes(s);
}

Bytes ComposePatchParamMessage(const ToneContext& p, PatchSynth synth, int index, int value) {
  std::string s = header("F0 41 36 ", p.midi.MidiChannel, synth == PatchSynth::MKS70 ? "24 30 01 " : "21 30 01 ");
  appendHex(s, static_cast<unsigned>(index) & 0x7Fu);
  appendHex(s, static_cast<unsigned>(value) & 0x7Fu);
  s += "F7";
  return HexToBytes(s);
}

void SendTone(ToneContext& p) {
  if (p.midi.MidiEnabled != 1) return;
  MIDI_SendSysEx(p.midiOut, ComposeToneMessage(p));
}

void SendToneName(ToneContext& p) {
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  MIDI_SendSysEx(p.midiOut, ComposeToneNameMessage(p));
}

void ParseToneDump(ToneContext& p, const Bytes& bytes) {
  // Byte 8 (counting from 1) is the first tone value; nothing else of the message is examined.
  constexpr std::size_t first = 7;
  for (std::size_t k = first; k < bytes.size() && k - first < static_cast<std::size_t>(ToneSize); ++k)
    p.tone.ToneData[k - first] = bytes[k];
  ShowTone(p);
  if (p.midi.ReceiveMode != 0 && p.tone.hooks.onToneReceived) p.tone.hooks.onToneReceived();
}

}  // namespace zephyra
