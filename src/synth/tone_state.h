#pragma once
// What the built-in voice holds: one tone (59 values) and the JX-8P patch values, and the decoding
// of the system-exclusive messages that change them. Plain data; the engine keeps one on the
// audio thread, the built-in MIDI device a mirror on the UI thread (to answer a tone request).
//
// Messages taken (channel byte: any, unless a channel is set; format 21 = JX-8P, group 01):
//   F0 41 35 ch 21 20 01 <59 values> F7     the whole tone (exactly 59 values)
//   F0 41 36 ch 21 20 01 (pp vv)... F7      tone parameters: one pair or several (the name)
//   F0 41 36 ch 21 30 01 (pp vv)... F7      patch parameters: one pair or several
//   F0 41 34 ch 21 20 01 00 pp 02 F7        the program number of a bank file: recognised (the
//                                           memories, synth/memories.h, store the tone on it)
// Everything else is ignored: other manufacturers, the MKS-70 format (24), other groups, a whole
// tone of the wrong length, pairs whose number lies outside the tone or patch.
#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/jx8p_format.h"

namespace zephyra::synth {

enum class SysexKind {
  WholeTone,
  ToneParams,
  PatchParams,
  Program,  // the bank program message (the tone's memory number)
  Ignored,  // not for this voice, or malformed
};

struct ToneState {
  std::array<std::uint8_t, jx8p::ToneSize> tone{};
  std::array<std::uint8_t, jx8p::PatchSize> patch{};
  std::uint8_t lastChannel = 0;  // the channel byte of the last message taken

  // The tone the voice starts with: a plain, bright saw with the filter half open.
  static ToneState initial();

  // Classifies a complete message (F0 .. F7) and applies it. channel: -1 takes any channel
  // byte, 0..15 only that one.
  SysexKind apply(const std::uint8_t* data, std::size_t size, int channel = -1);

  // The whole-tone message the JX-8P sends when a tone button is pressed (67 bytes, on the
  // given channel 0..15); every value as its low seven bits.
  std::array<std::uint8_t, jx8p::WholeToneMessageSize> wholeToneMessage(int channel) const;
};

}  // namespace zephyra::synth
