/*
 * Holds the voice's current tone and patch values, fills them with a starting sound, changes them
 * from system-exclusive messages and writes the tone back out as one. A message passes its
 * framing, channel and format checks before its operation byte decides how the body is read.
 * Nothing is stored from a message that ends up ignored.
 */
#include "synth/tone_state.h"

namespace zephyra::synth {

using namespace jx8p;

ToneState ToneState::initial() {
  ToneState s;
  // The trailing space makes the text exactly ten characters, so the loop fills the name without
  // copying the terminating zero.
  constexpr char name[] = "INIT TONE ";
  for (int i = 0; i < ToneNameLength; ++i) s.tone[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
  auto set = [&s](int index, int value) { s.tone[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value); };
  set(tp::DCO1_Range, 32);     // 8'
  set(tp::DCO1_Waveform, 96);  // saw
  set(tp::DCO1_Tune, 56);
  set(tp::DCO2_Range, 32);
  set(tp::DCO2_Waveform, 96);
  set(tp::DCO2_Tune, 56);
  set(tp::DCO2_FTune, 70);     // a few cents above DCO-1
  set(tp::DCO_Mode, 96);
  set(tp::Mixer_DCO1, 110);
  set(tp::Mixer_DCO2, 80);
  set(tp::Mixer_Mode, 96);
  set(tp::VCF_HPF, 32);        // flat
  set(tp::VCF_Cutoff, 88);
  set(tp::VCF_Res, 20);
  set(tp::VCF_ENV, 30);
  set(tp::VCF_Keyfollow, 64);
  set(tp::VCF_Mode, 96);       // ENV-1 normal
  set(tp::VCF_Dynamics, 32);
  set(tp::VCA_Level, 110);
  set(tp::VCA_Dynamics, 32);
  set(tp::Chorus_Mode, 32);    // chorus I
  set(tp::LFO_Waveform, 64);   // triangle
  set(tp::LFO_Rate, 80);
  set(tp::ENV1_Attack, 4);
  set(tp::ENV1_Decay, 60);
  set(tp::ENV1_Sustain, 40);
  set(tp::ENV1_Release, 40);
  set(tp::ENV2_Attack, 2);
  set(tp::ENV2_Decay, 60);
  set(tp::ENV2_Sustain, 110);
  set(tp::ENV2_Release, 40);
  set(tp::VCA_Mode, 64);       // ENV-2
  // Patch values not set here stay 0, which means Poly1 for the key mode and Off for after touch.
  s.patch[pp::BendRange] = 32;   // 3 semitones
  s.patch[pp::PortamentoTime] = 20;
  s.patch[pp::UDTune] = 64;
  return s;
}

SysexKind ToneState::apply(const std::uint8_t* d, std::size_t n, int channel) {
  // Eight bytes is the shortest frame, a header plus F7. This keeps the header reads in bounds and
  // the body length below from wrapping around.
  if (d == nullptr || n < static_cast<std::size_t>(HeaderSize) + 1) return SysexKind::Ignored;
  if (d[0] != SysexStart || d[n - 1] != SysexEnd || d[1] != Roland) return SysexKind::Ignored;
  const std::uint8_t op = d[OffOperation], ch = d[OffChannel];
  if (ch > 0x0F || (channel >= 0 && ch != channel)) return SysexKind::Ignored;
  if (d[OffFormat] != FormatJX8P || d[OffGroup] != Group) return SysexKind::Ignored;
  // Every byte between F0 and F7 must be a data byte.
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (d[i] & 0x80) return SysexKind::Ignored;

  const std::uint8_t level = d[OffLevel];
  // For a whole tone this is 67 - 7 - 1 = 59.
  const std::size_t body = n - HeaderSize - 1;  // bytes between the header and F7
  const std::uint8_t* b = d + HeaderSize;

  if (op == OpWholeTone && level == LevelTone) {
    if (body != static_cast<std::size_t>(ToneSize)) return SysexKind::Ignored;
    for (int i = 0; i < ToneSize; ++i) tone[static_cast<std::size_t>(i)] = b[i];
    lastChannel = ch;
    return SysexKind::WholeTone;
  }
  if (op == OpParams && (level == LevelTone || level == LevelPatch)) {
    if (body < 2) return SysexKind::Ignored;
    const bool isTone = level == LevelTone;
    // Tone numbers run to 58 and patch numbers to 8. Numbers 0..9 of a tone are its name
    // characters, so a name can be changed pair by pair.
    const std::size_t limit = isTone ? tone.size() : patch.size();
    // Pairs of number and value; a pair whose number lies outside is passed over, an odd
    // trailing byte is ignored.
    bool any = false;
    // With a body of 5 bytes, pairs are read at 0 and 2, and byte 4 is left over.
    for (std::size_t i = 0; i + 1 < body; i += 2) {
      const std::size_t index = b[i];
      if (index >= limit) continue;
      (isTone ? tone[index] : patch[index]) = b[i + 1];
      any = true;
    }
    // A message whose pairs all lie outside the limit counts as ignored and leaves lastChannel
    // alone.
    if (!any) return SysexKind::Ignored;
    lastChannel = ch;
    return isTone ? SysexKind::ToneParams : SysexKind::PatchParams;
  }
  if (op == OpProgram && level == LevelTone) {
    // 00 pp 02: which memory a bank file puts the preceding tone in (the memories act on it).
    return body == 3 ? SysexKind::Program : SysexKind::Ignored;
  }
  return SysexKind::Ignored;
}

std::array<std::uint8_t, WholeToneMessageSize> ToneState::wholeToneMessage(int channel) const {
  std::array<std::uint8_t, WholeToneMessageSize> m{};
  m[0] = SysexStart;
  m[1] = Roland;
  m[2] = OpWholeTone;
  // Only the low four bits are kept, so channel 17 goes out as 1.
  m[3] = static_cast<std::uint8_t>(channel & 0x0F);
  m[4] = FormatJX8P;
  m[5] = LevelTone;
  m[6] = Group;
  for (int i = 0; i < ToneSize; ++i)
    m[static_cast<std::size_t>(HeaderSize + i)] = static_cast<std::uint8_t>(tone[static_cast<std::size_t>(i)] & 0x7F);
  m[WholeToneMessageSize - 1] = SysexEnd;
  return m;
}

}  // namespace zephyra::synth
