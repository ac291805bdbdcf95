#include "tone/sysex.h"

#include <algorithm>

#include "midi/midi_out.h"
#include "tone/tone_context.h"
#include "tone/jx8p_protocol.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"


namespace zephyra {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Appends a number as hex text followed by one blank.
void appendHex(std::string& s, unsigned v) {
  // The loop collects the lowest digit first, so 2D is stored as D, 2 and read back in reverse.
  // Testing v at the end lets 0 still give one digit.
  char buf[8];
  int n = 0;
  do {
    buf[n++] = HexDigits[v & 0xF];
    v >>= 4;
  } while (v != 0 && n < 8);
  while (n > 0) s.push_back(buf[--n]);
  s.push_back(' ');
}

std::uint8_t dataByte(std::uint8_t v, DataBytes mode) { return mode == DataBytes::Wire ? (v & 0x7Fu) : v; }

// Channel 1..16 as the header's channel number 0..F. A channel outside 1..16 (a damaged
// settings file) is brought into range rather than spilling into the next header byte.
std::uint8_t channelNibble(int channel) { return static_cast<std::uint8_t>(std::clamp(channel, 1, 16) - 1); }

jx8p::Header header(std::uint8_t op, int channel, std::uint8_t format, std::uint8_t level, std::uint8_t group) {
  return jx8p::MakeHeader(op, channelNibble(channel), format, level, group);
}

void append(Bytes& b, const jx8p::Header& h) { b.insert(b.end(), h.begin(), h.end()); }

// One individual parameter behind a header: number, value, F7.
Bytes paramMessage(const jx8p::Header& h, int number, int value) {
  Bytes b(h.begin(), h.end());
  b.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(number) & 0x7Fu));
  b.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0x7Fu));
  b.push_back(jx8p::Eox);
  return b;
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
  namespace j = jx8p;
  if (!mks) {
    t.ToneAprHeader = header(j::OpAllParams, m.MidiChannel, j::FormatJx8p, j::LevelTone, j::Group);
    t.ToneIprHeader = header(j::OpIndividual, m.MidiChannel, j::FormatJx8p, j::LevelTone, j::Group);
    t.PatchIprHeader = header(j::OpIndividual, m.MidiChannel, j::FormatJx8p, j::LevelPatch, j::Group);
  } else {
    const bool a = t.MksTone == "Tone A";
    const int channel = a ? m.ChannelA : m.ChannelB;
    const std::uint8_t group = a ? j::GroupToneA : j::GroupToneB;
    t.ToneAprHeader = header(j::OpAllParams, channel, j::FormatMks70, j::LevelTone, group);
    t.ToneIprHeader = header(j::OpIndividual, channel, j::FormatMks70, j::LevelTone, group);
    t.PatchIprHeader = header(j::OpIndividual, m.MidiChannel, j::FormatMks70, j::LevelPatch, j::Group);
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Bytes HexToBytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2 + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = std::min<std::size_t>(2, text.size() - i);
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const int d = HexDigitValue(text[i + k]);
      // A one-digit channel takes its blank as the second character: in "F 21" the blank ends the
      // number at 15, and the step of two lands on the 2 with no further blank to skip.
      if (d < 0) break;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (v <= 255) out.push_back(static_cast<std::uint8_t>(v));
    i += 2;
    if (i < text.size() && text[i] == ' ') ++i;
  }
  return out;
}

Bytes ComposeToneMessage(const ToneContext& p, DataBytes mode) {
  Bytes b;
  b.reserve(ToneFileSizeJx8p);
  append(b, p.tone.ToneAprHeader);
  for (std::uint8_t v : p.tone.ToneData) b.push_back(dataByte(v, mode));
  b.push_back(jx8p::Eox);
  if (!IsMks70(p)) {
    append(b, p.tone.PatchIprHeader);
    for (std::size_t i = 0; i < jx8p::PatchPairs; ++i) {
      b.push_back(static_cast<std::uint8_t>(i));
      b.push_back(dataByte(p.tone.PatchData[i], mode));
    }
    b.push_back(jx8p::Eox);
  }
  return b;
}

Bytes ComposeParamMessage(const jx8p::Header& header, int number, int value) {
  return paramMessage(header, number, value);
}

Bytes ComposeToneParamMessage(const ToneContext& p, int index) {
  // Clamped before use so that number and value stay a matching pair: 60 sends parameter 58 with
  // its own value.
  index = std::clamp(index, 0, ToneSize - 1);
  return ComposeParamMessage(p.tone.ToneIprHeader, index, p.tone.ToneData[static_cast<std::size_t>(index)]);
}

Bytes ComposeToneNameMessage(const ToneContext& p) {
  Bytes b(p.tone.ToneIprHeader.begin(), p.tone.ToneIprHeader.end());
  for (std::size_t i = 0; i < static_cast<std::size_t>(ToneNameLength); ++i) {
    b.push_back(static_cast<std::uint8_t>(i));
    b.push_back(dataByte(p.tone.ToneData[i], DataBytes::Wire));
  }
  b.push_back(jx8p::Eox);
  return b;
}

Bytes ComposePatchParamMessage(const ToneContext& p, PatchSynth synth, int index, int value) {
  const std::uint8_t format = synth == PatchSynth::MKS70 ? jx8p::FormatMks70 : jx8p::FormatJx8p;
  const jx8p::Header h = header(jx8p::OpIndividual, p.midi.MidiChannel, format, jx8p::LevelPatch, jx8p::Group);
  return paramMessage(h, index, value);
}

void SendTone(ToneContext& p) {
  if (p.midi.MidiEnabled != 1) return;
  MIDI_SendSysEx(p.midiOut, ComposeToneMessage(p));
}

void SendToneName(ToneContext& p) {
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  MIDI_SendSysEx(p.midiOut, ComposeToneNameMessage(p));
}

bool IsWholeToneMessage(const Bytes& b) {
  using namespace jx8p;
  return b.size() == ToneMessageSize && b[0] == SysEx && b[1] == Roland && b[AtOp] == OpAllParams &&
         b[AtChannel] <= 0x0F && b[AtFormat] == FormatJx8p && b[AtLevel] == LevelTone && b[AtGroup] == Group &&
         b.back() == Eox;
}

void ParseToneDump(ToneContext& p, const Bytes& bytes) {
  // Exclusive data is a tone only when it is a JX-8P's whole tone, byte for byte in its form;
  // anything else (another maker's dump, an identity reply, a message cut short or pieced
  // together from two) is no tone: it is ignored, and a Receive goes on waiting. Data that is no
  // exclusive message (a note played on the synthesizer) changes no value and ends a Receive.
  const bool exclusive = !bytes.empty() && bytes[0] == jx8p::SysEx;
  if (exclusive && !IsWholeToneMessage(bytes)) return;
  if (exclusive)
    std::copy_n(bytes.begin() + jx8p::HeaderSize, ToneSize, p.tone.ToneData.begin());
  ShowTone(p);
  RecordWholeTone(p, "Received");
  if (p.midi.ReceiveMode != 0 && p.tone.hooks.onToneReceived) p.tone.hooks.onToneReceived();
}

}  // namespace zephyra
