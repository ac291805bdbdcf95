/*
 * Builds the starting set of 64 tone memories and converts such a set to and from the bytes of a
 * bank file. Each designed tone is a list of changes laid over a common base, and the finished
 * bank is built once and then copied into new sets. Writing and reading rest on one pairing rule:
 * a whole-tone message comes first, and the program message after it says which memory the tone
 * belongs to. Reading therefore walks the bytes while holding one tone at a time, and gives no
 * result unless all 64 memories were filled.
 */
#include "synth/memories.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zephyra::synth {

using namespace jx8p;

namespace {

using Tone = ToneMemories::Tone;
using Values = std::initializer_list<std::pair<int, int>>;

// Lever values: ranges 16' 8' 4' 2', waveforms, cross mod, switches.
enum : int { R16 = 0, R8 = 32, R4 = 64, R2 = 96 };
// Each lever constant is the lowest value of its position's range: switch4 turns these four into
// 0, 1, 2 and 3, since 64, for example, lies in 64..95 and gives 2.
enum : int { WNoise = 0, WSquare = 32, WPulse = 64, WSaw = 96 };
enum : int { XOff = 0, XSync1 = 32, XSync2 = 64, XMod = 96 };
// DCO_Mode, Mixer_Mode and VCF_Mode all take these values. Zero is a real position here, EnvInv2,
// so a tone that left them unset would get that one; base has to set all three to start from Env1.
enum : int { EnvInv2 = 0, Env2 = 32, EnvInv1 = 64, Env1 = 96 };  // ENV MODE levers
enum : int { HpfBoost = 0, HpfFlat = 32, Hpf2 = 64, Hpf3 = 96 };
// Three positions, as switch3 reads them: everything from 64 up is the last one, so there is no
// constant at 96.
enum : int { ChorusOff = 0, Chorus1 = 32, Chorus2 = 64 };
enum : int { LfoRandom = 0, LfoSquare = 32, LfoTriangle = 64 };
enum : int { VcaGate = 0, VcaEnv2 = 64 };
// Inputs for tuneSemitones: 56 is the 13th entry of its table and gives 0, 96 the 20th and gives
// +7, 120 the last and gives +12.
enum : int { Tune0 = 56, TuneFifth = 96, TuneOct = 120 };

// What every designed tone starts from: two saws at 8', the filter half open, no modulation.
Tone base(const char* name) {
  // Zeroing first matters: parameters missing from the list below, and the tone positions that
  // have no name in tp (such as 23..25 and 57), stay 0.
  Tone t{};
  std::size_t i = 0;
  // Both loops share i, so the second pads from where the name stopped. CLAV becomes four letters
  // and six spaces; a name longer than ten characters is cut, which keeps it from running into the
  // parameters at index 11 and up.
  for (; name[i] != '\0' && i < static_cast<std::size_t>(ToneNameLength); ++i) t[i] = static_cast<std::uint8_t>(name[i]);
  for (; i < static_cast<std::size_t>(ToneNameLength); ++i) t[i] = ' ';
  // DCO-2 is tuned level with DCO-1 (fine tune 64 gives -50 + 64 - 14 = 0 cents) but its mixer
  // level is 0, so a tone that wants to hear it has to raise Mixer_DCO2 itself.
  const Values v = {{tp::DCO1_Range, R8},      {tp::DCO1_Waveform, WSaw}, {tp::DCO1_Tune, Tune0},   {tp::DCO2_Range, R8},
                    {tp::DCO2_Waveform, WSaw}, {tp::DCO2_Tune, Tune0},    {tp::DCO2_FTune, 64},    {tp::DCO_Mode, Env1},
                    {tp::Mixer_DCO1, 110},     {tp::Mixer_DCO2, 0},       {tp::Mixer_Mode, Env1},  {tp::VCF_HPF, HpfFlat},
                    {tp::VCF_Cutoff, 80},      {tp::VCF_Keyfollow, 64},   {tp::VCF_Mode, Env1},    {tp::VCA_Level, 122},
                    {tp::Chorus_Mode, ChorusOff}, {tp::LFO_Waveform, LfoTriangle}, {tp::LFO_Rate, 80},
                    {tp::ENV1_Attack, 0},      {tp::ENV1_Decay, 60},      {tp::ENV1_Sustain, 64},  {tp::ENV1_Release, 40},
                    {tp::ENV2_Attack, 0},      {tp::ENV2_Decay, 60},      {tp::ENV2_Sustain, 127}, {tp::ENV2_Release, 40},
                    {tp::VCA_Mode, VcaEnv2}};
  // The index is not checked, so a number must stay below ToneSize; the highest one in tp is 58,
  // the last valid index. Values should stay within 0..127, since toFile keeps just seven bits.
  for (auto [k, x] : v) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(x);
  return t;
}

// The changes are written after the base values and therefore win; if a list names a parameter
// twice, the later pair counts. SOFT BRASS, for instance, replaces fine tune 64 by 70, which is +5
// cents, and keeps the base's DCO ranges and waveforms.
Tone tone(const char* name, Values changes) {
  Tone t = base(name);
  for (auto [k, x] : changes) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(x);
  return t;
}

}  // namespace

// The bank is a function-local static: it is built on the first call, and the returned reference
// stays valid until the program ends. That first call does all the building work, later ones just
// return the array.
const std::array<Tone, ToneMemories::Internal>& ToneMemories::designedBank() {
  using namespace tp;
  // The position in this list is the memory index, so reordering tones changes what a program
  // number selects. The first entry has a second role, because factory fills the cartridge half
  // with it. The list must hold exactly Internal tones: one more does not compile, while one fewer
  // does and leaves an all-zero tone at the end.
  static const std::array<Tone, Internal> bank = {
      tone("INIT TONE", {{VCA_Level, 127}, {Mixer_DCO1, 110}, {VCF_Cutoff, 100}, {VCF_Keyfollow, 64}, {ENV2_Sustain, 127}}),
      tone("SOFT BRASS", {{Mixer_DCO2, 90}, {DCO2_FTune, 70}, {VCF_Cutoff, 52}, {VCF_ENV, 70}, {VCF_Dynamics, 32},
                          {ENV1_Attack, 24}, {ENV1_Decay, 72}, {ENV1_Sustain, 70}, {ENV1_Release, 50}, {ENV2_Attack, 12},
                          {ENV2_Release, 50}, {Chorus_Mode, Chorus1}, {VCA_Dynamics, 32}}),
      tone("BRASS STAB", {{Mixer_DCO2, 100}, {DCO2_FTune, 72}, {VCF_Cutoff, 48}, {VCF_Res, 30}, {VCF_ENV, 88},
                          {VCF_Dynamics, 64}, {ENV1_Attack, 10}, {ENV1_Decay, 58}, {ENV1_Sustain, 40}, {ENV2_Decay, 64},
                          {ENV2_Sustain, 100}, {ENV2_Release, 30}, {VCA_Dynamics, 32}}),
      tone("STRINGS", {{Mixer_DCO2, 100}, {DCO2_FTune, 74}, {VCF_Cutoff, 84}, {VCF_Keyfollow, 80}, {VCF_HPF, Hpf2},
                       {ENV2_Attack, 56}, {ENV2_Release, 72}, {Chorus_Mode, Chorus2}, {DCO1_LFO, 4}, {LFO_Rate, 86},
                       {LFO_Delay, 70}}),
      tone("STRING ENS", {{DCO1_Waveform, WPulse}, {Mixer_DCO2, 90}, {DCO2_Range, R4}, {DCO2_FTune, 68}, {VCF_Cutoff, 78},
                          {VCF_HPF, Hpf2}, {ENV2_Attack, 64}, {ENV2_Release, 80}, {Chorus_Mode, Chorus1}, {Mixer_DCO1, 90}}),
      tone("SYN BASS", {{DCO1_Range, R16}, {DCO1_Waveform, WSquare}, {Mixer_DCO2, 100}, {VCF_Cutoff, 40}, {VCF_Res, 70},
                        {VCF_ENV, 80}, {VCF_Keyfollow, 32}, {ENV1_Decay, 50}, {ENV1_Sustain, 10}, {ENV2_Decay, 70},
                        {ENV2_Sustain, 90}, {ENV2_Release, 20}, {VCF_Dynamics, 32}}),
      tone("RESO BASS", {{DCO1_Range, R16}, {Mixer_DCO1, 120}, {VCF_Cutoff, 36}, {VCF_Res, 104}, {VCF_ENV, 90},
                         {ENV1_Decay, 44}, {ENV1_Sustain, 0}, {ENV2_Release, 18}, {VCF_Keyfollow, 20}}),
      tone("SUB BASS", {{VCA_Level, 127}, {DCO1_Range, R16}, {DCO1_Waveform, WSquare}, {DCO2_Range, R16}, {DCO2_Waveform, WSaw},
                        {Mixer_DCO2, 60}, {VCF_Cutoff, 50}, {VCF_Keyfollow, 0}, {ENV2_Release, 24}}),
      tone("PLUCK BASS", {{VCA_Level, 127}, {DCO1_Range, R16}, {DCO2_Waveform, WPulse}, {Mixer_DCO2, 80}, {VCF_Cutoff, 44}, {VCF_ENV, 96},
                          {ENV1_Decay, 36}, {ENV1_Sustain, 0}, {ENV2_Decay, 56}, {ENV2_Sustain, 30}, {ENV2_Release, 24},
                          {VCA_Dynamics, 64}}),
      tone("WARM PAD", {{DCO2_Waveform, WPulse}, {Mixer_DCO2, 90}, {DCO2_FTune, 71}, {VCF_Cutoff, 66}, {VCF_LFO, 20},
                        {LFO_Rate, 40}, {ENV2_Attack, 70}, {ENV2_Release, 84}, {Chorus_Mode, Chorus2}}),
      tone("GLASS PAD", {{DCO1_Waveform, WSquare}, {DCO2_Waveform, WSquare}, {DCO2_Range, R4}, {DCO2_Crossmod, XMod},
                         {DCO2_Tune, TuneFifth}, {Mixer_DCO1, 70}, {Mixer_DCO2, 80}, {VCF_Cutoff, 90}, {ENV2_Attack, 48},
                         {ENV2_Decay, 90}, {ENV2_Sustain, 80}, {ENV2_Release, 86}, {Chorus_Mode, Chorus1}}),
      tone("SWEEP PAD", {{VCA_Level, 127}, {Mixer_DCO2, 100}, {DCO2_FTune, 76}, {VCF_Cutoff, 50}, {VCF_Res, 88}, {VCF_LFO, 60},
                         {LFO_Rate, 30}, {ENV2_Attack, 60}, {ENV2_Release, 90}, {Chorus_Mode, Chorus2}}),
      tone("CHOIR", {{DCO1_Waveform, WPulse}, {Mixer_DCO2, 90}, {DCO2_FTune, 70}, {VCF_Cutoff, 68}, {VCF_Res, 50},
                     {VCF_Keyfollow, 96}, {ENV2_Attack, 58}, {ENV2_Release, 76}, {DCO1_LFO, 6}, {DCO2_LFO, 6},
                     {LFO_Delay, 60}, {LFO_Rate, 84}, {Chorus_Mode, Chorus2}}),
      tone("SYNC LEAD", {{VCA_Level, 127}, {DCO2_Crossmod, XSync1}, {DCO2_Tune, TuneFifth}, {DCO2_ENV, 40}, {DCO_Mode, Env1},
                         {Mixer_DCO1, 0}, {Mixer_DCO2, 120}, {VCF_Cutoff, 96}, {ENV1_Decay, 80}, {ENV1_Sustain, 30},
                         {LFO_Delay, 50}, {DCO1_LFO, 8}, {DCO2_LFO, 8}}),
      tone("SAW LEAD", {{DCO2_Range, R4}, {Mixer_DCO2, 70}, {DCO2_FTune, 66}, {VCF_Cutoff, 82}, {VCF_Res, 40},
                        {VCF_ENV, 40}, {ENV1_Decay, 70}, {ENV1_Sustain, 50}, {LFO_Delay, 60}, {DCO1_LFO, 10},
                        {DCO2_LFO, 10}, {LFO_Rate, 90}, {Chorus_Mode, Chorus1}}),
      tone("SQUARE LD", {{DCO1_Waveform, WSquare}, {DCO2_Waveform, WSquare}, {DCO2_Range, R16}, {Mixer_DCO2, 50},
                         {VCF_Cutoff, 76}, {VCF_ENV, 30}, {LFO_Delay, 70}, {DCO1_LFO, 12}, {DCO2_LFO, 12}, {LFO_Rate, 92}}),
      tone("SOFT LEAD", {{DCO1_Waveform, WPulse}, {VCF_Cutoff, 64}, {VCF_Keyfollow, 96}, {ENV2_Attack, 18},
                         {ENV2_Release, 56}, {LFO_Delay, 80}, {DCO1_LFO, 10}, {LFO_Rate, 88}, {Chorus_Mode, Chorus1}}),
      tone("E PIANO", {{VCA_Level, 127}, {DCO1_Waveform, WSquare}, {DCO2_Waveform, WSaw}, {DCO2_Range, R4}, {Mixer_DCO2, 40},
                       {VCF_Cutoff, 70}, {VCF_ENV, 40}, {VCF_Dynamics, 64}, {ENV1_Decay, 72}, {ENV1_Sustain, 0},
                       {ENV2_Decay, 84}, {ENV2_Sustain, 0}, {ENV2_Release, 50}, {VCA_Dynamics, 64}, {Chorus_Mode, Chorus1}}),
      tone("CLAV", {{VCA_Level, 127}, {DCO1_Waveform, WPulse}, {DCO1_Range, R4}, {VCF_HPF, Hpf3}, {VCF_Cutoff, 76}, {VCF_Res, 50},
                    {VCF_ENV, 50}, {ENV1_Decay, 46}, {ENV1_Sustain, 0}, {ENV2_Decay, 60}, {ENV2_Sustain, 0},
                    {ENV2_Release, 20}, {VCA_Dynamics, 64}, {VCF_Dynamics, 64}}),
      tone("HARPSI", {{DCO1_Waveform, WPulse}, {DCO2_Range, R4}, {DCO2_Waveform, WSaw}, {Mixer_DCO2, 70}, {VCF_HPF, Hpf2},
                      {VCF_Cutoff, 92}, {ENV2_Decay, 70}, {ENV2_Sustain, 0}, {ENV2_Release, 44}}),
      tone("ORGAN", {{DCO1_Waveform, WSquare}, {DCO2_Waveform, WSquare}, {DCO2_Range, R4}, {Mixer_DCO2, 80},
                     {VCF_Cutoff, 96}, {VCF_Keyfollow, 0}, {VCA_Mode, VcaGate}, {Chorus_Mode, Chorus2}}),
      tone("PERC ORGAN", {{DCO1_Waveform, WSquare}, {DCO2_Waveform, WSquare}, {DCO2_Range, R2}, {Mixer_DCO2, 90},
                          {Mixer_ENV, 90}, {Mixer_Mode, Env1}, {ENV1_Decay, 40}, {ENV1_Sustain, 0}, {VCF_Cutoff, 100},
                          {VCA_Mode, VcaGate}, {Chorus_Mode, Chorus1}}),
      tone("BELLS", {{DCO1_Range, R4}, {DCO2_Range, R2}, {DCO2_Crossmod, XMod}, {DCO2_Tune, 84}, {Mixer_DCO1, 40},
                     {Mixer_DCO2, 110}, {VCF_Cutoff, 104}, {ENV2_Decay, 100}, {ENV2_Sustain, 0}, {ENV2_Release, 90},
                     {ENV2_Keyfollow, 64}, {Chorus_Mode, Chorus1}}),
      tone("MARIMBA", {{VCA_Level, 127}, {DCO1_Waveform, WSquare}, {DCO2_Waveform, WSquare}, {DCO2_Range, R2}, {Mixer_DCO2, 40},
                       {VCF_Cutoff, 72}, {VCF_ENV, 40}, {ENV1_Decay, 40}, {ENV1_Sustain, 0}, {ENV2_Decay, 62},
                       {ENV2_Sustain, 0}, {ENV2_Release, 56}, {ENV2_Keyfollow, 96}, {VCA_Dynamics, 64}}),
      tone("FLUTE", {{VCA_Level, 127}, {DCO1_Waveform, WSquare}, {DCO2_Waveform, WNoise}, {Mixer_DCO1, 100}, {Mixer_DCO2, 20},
                     {VCF_Cutoff, 62}, {VCF_Keyfollow, 110}, {ENV2_Attack, 22}, {ENV2_Release, 40}, {LFO_Delay, 70},
                     {DCO1_LFO, 10}, {LFO_Rate, 86}}),
      tone("FAT SAWS", {{Mixer_DCO2, 110}, {DCO2_FTune, 80}, {DCO2_Range, R16}, {VCF_Cutoff, 74}, {VCF_ENV, 40},
                        {ENV1_Decay, 76}, {ENV1_Sustain, 60}, {Chorus_Mode, Chorus2}}),
      tone("ARP PLUCK", {{DCO1_Waveform, WPulse}, {DCO2_Range, R4}, {Mixer_DCO2, 60}, {VCF_Cutoff, 50}, {VCF_Res, 60},
                         {VCF_ENV, 80}, {ENV1_Decay, 40}, {ENV1_Sustain, 0}, {ENV2_Decay, 58}, {ENV2_Sustain, 0},
                         {ENV2_Release, 40}, {Chorus_Mode, Chorus1}}),
      tone("BRIGHT KEY", {{VCA_Level, 127}, {DCO2_Range, R4}, {DCO2_Waveform, WPulse}, {Mixer_DCO2, 70}, {VCF_Cutoff, 64}, {VCF_ENV, 70},
                          {VCF_Dynamics, 96}, {ENV1_Decay, 64}, {ENV1_Sustain, 20}, {ENV2_Decay, 80}, {ENV2_Sustain, 40},
                          {ENV2_Release, 50}, {VCA_Dynamics, 32}, {Chorus_Mode, Chorus1}}),
      tone("SPACE FX", {{DCO2_Crossmod, XMod}, {DCO2_Range, R4}, {DCO2_LFO, 60}, {LFO_Waveform, LfoRandom},
                        {LFO_Rate, 100}, {Mixer_DCO1, 30}, {Mixer_DCO2, 110}, {VCF_Cutoff, 80}, {VCF_Res, 70},
                        {ENV2_Attack, 40}, {ENV2_Release, 100}, {Chorus_Mode, Chorus2}}),
      tone("WIND", {{DCO1_Waveform, WNoise}, {Mixer_DCO1, 120}, {VCF_Cutoff, 64}, {VCF_Res, 96}, {VCF_LFO, 50},
                    {LFO_Rate, 36}, {VCF_Keyfollow, 127}, {ENV2_Attack, 64}, {ENV2_Release, 90}, {Chorus_Mode, Chorus2}}),
      tone("ZAP DRUM", {{VCA_Level, 127}, {DCO1_Range, R4}, {DCO1_ENV, 100}, {DCO_Mode, Env1}, {ENV1_Decay, 30}, {ENV1_Sustain, 0},
                        {VCF_Cutoff, 90}, {ENV2_Decay, 40}, {ENV2_Sustain, 0}, {ENV2_Release, 30}}),
      tone("EVOLVER", {{DCO2_Crossmod, XSync1}, {DCO2_ENV, 70}, {DCO_Mode, Env2}, {Mixer_DCO2, 100}, {Mixer_DCO1, 50},
                       {VCF_Cutoff, 60}, {VCF_Res, 80}, {VCF_ENV, 50}, {VCF_Mode, Env2}, {ENV2_Attack, 80},
                       {ENV2_Decay, 96}, {ENV2_Sustain, 60}, {ENV2_Release, 96}, {Chorus_Mode, Chorus1}}),
  };
  return bank;
}

ToneMemories ToneMemories::factory() {
  ToneMemories m;
  const auto& bank = designedBank();
  for (int i = 0; i < Internal; ++i) m.tones[static_cast<std::size_t>(i)] = bank[static_cast<std::size_t>(i)];
  // Indexes 32..63 each get their own copy of INIT TONE, so writing to one cartridge memory leaves
  // the others alone.
  for (int i = Internal; i < Count; ++i) m.tones[static_cast<std::size_t>(i)] = bank[0];
  m.selected = 0;
  return m;
}

std::vector<std::uint8_t> ToneMemories::toFile() const {
  std::vector<std::uint8_t> b;
  // The exact final size, 64 x (67 + 11) + 2 = 4994 bytes, so the vector does not have to grow
  // while it is filled.
  b.reserve(Count * (WholeToneMessageSize + 11) + 2);
  for (int i = 0; i < Count; ++i) {
    b.insert(b.end(), {SysexStart, Roland, OpWholeTone, 0x00, FormatJX8P, LevelTone, Group});
    // A value with its top bit set would look like a status byte inside the message, and F7 would
    // even end it early for fromFile. The mask prevents that at the cost of changing such a value:
    // 130 is written as 2.
    for (std::uint8_t v : tones[static_cast<std::size_t>(i)]) b.push_back(v & 0x7F);
    b.push_back(SysexEnd);
    // This has to follow its tone directly, as fromFile assigns the tone it holds when it meets
    // the program number. The number counts from 0, so the last memory is written as 63.
    b.insert(b.end(), {SysexStart, Roland, OpProgram, 0x00, FormatJX8P, LevelTone, Group, 0x00,
                       static_cast<std::uint8_t>(i), 0x02, SysexEnd});
  }
  b.push_back(0xC0);
  // The field is public and can hold anything; the clamp keeps the byte one that fromFile accepts,
  // so -5 is written as 0 and 70 as 63.
  b.push_back(static_cast<std::uint8_t>(std::clamp(selected, 0, Count - 1)));
  return b;
}

std::optional<ToneMemories> ToneMemories::fromFile(const std::vector<std::uint8_t>& f) {
  ToneMemories m;
  // Marks the memories that received a tone, for the completeness test at the end.
  std::array<bool, Count> seen{};
  ToneState held;
  // True while held contains a tone that no program message has claimed yet.
  bool haveTone = false;
  std::size_t i = 0;
  while (i < f.size()) {
    // A program change may stand anywhere between messages, and the last one wins; without one,
    // selected stays 0. Only C0 is taken, not C1..CF. A C0 as the very last byte has no number, so
    // it falls through to the next test and is refused.
    if (f[i] == 0xC0 && i + 1 < f.size()) {
      if (f[i + 1] >= Count) return std::nullopt;
      m.selected = f[i + 1];
      i += 2;
      continue;
    }
    if (f[i] != SysexStart) return std::nullopt;
    std::size_t end = i + 1;
    while (end < f.size() && f[end] != SysexEnd) ++end;
    // The scan ran off the end without finding F7, so the file is cut short.
    if (end >= f.size()) return std::nullopt;
    const std::size_t size = end - i + 1;
    // Tested before apply, which would classify the same message as Program and so lead to the
    // refusing branch below.
    if (const int pp = BankProgramNumber(f.data() + i, size); pp >= 0) {
      // BankProgramNumber can return up to 127, so the upper limit is needed before indexing.
      if (!haveTone || pp >= Count) return std::nullopt;
      m.tones[static_cast<std::size_t>(pp)] = held.tone;
      seen[static_cast<std::size_t>(pp)] = true;
      // One tone serves one program message, so two program messages in a row are refused. A
      // memory named again with a new tone takes the later tone.
      haveTone = false;
    } else if (held.apply(f.data() + i, size) == SysexKind::WholeTone) {
      haveTone = true;
    } else {
      // Messages that are valid for a live voice, such as parameter pairs, are refused here too.
      return std::nullopt;
    }
    i = end + 1;
  }
  // A file with just the 32 internal memories ends here, because entries 32..63 were never marked.
  if (std::find(seen.begin(), seen.end(), false) != seen.end()) return std::nullopt;
  return m;
}

int BankProgramNumber(const std::uint8_t* d, std::size_t n) {
  // The length test comes first because the comparisons below read up to d[10].
  if (d == nullptr || n != 11) return -1;
  if (d[0] != SysexStart || d[1] != Roland || d[OffOperation] != OpProgram || d[OffChannel] > 0x0F ||
      d[OffFormat] != FormatJX8P || d[OffLevel] != LevelTone || d[OffGroup] != Group || d[7] != 0x00 ||
      d[8] > 0x7F || d[9] != 0x02 || d[10] != SysexEnd)
    return -1;
  // Any seven-bit number is returned, also 64..127; limiting it to existing memories is left to
  // the caller.
  return d[8];
}

}  // namespace zephyra::synth
