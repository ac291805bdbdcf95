#pragma once
// The JX-8P byte formats the built-in voice takes, in a header of its own: the voice builds
// without the rest of the program, so it carries its own copy of the few constants and value
// tables it needs (message headers, parameter numbers, the tune and fine-tune tables).
#include <array>
#include <cstdint>

namespace zephyra::synth::jx8p {

// ---- messages --------------------------------------------------------------------------------
inline constexpr std::uint8_t SysexStart = 0xF0;
inline constexpr std::uint8_t SysexEnd = 0xF7;
inline constexpr std::uint8_t Roland = 0x41;
// Operation byte: all parameters of a group (the whole tone), individual parameters
// (number/value pairs), and the program number found after each tone in bank files.
inline constexpr std::uint8_t OpWholeTone = 0x35;
inline constexpr std::uint8_t OpParams = 0x36;
inline constexpr std::uint8_t OpProgram = 0x34;
inline constexpr std::uint8_t FormatJX8P = 0x21;
inline constexpr std::uint8_t LevelTone = 0x20;
inline constexpr std::uint8_t LevelPatch = 0x30;
inline constexpr std::uint8_t Group = 0x01;

inline constexpr int HeaderSize = 7;  // F0 41 op ch format level group
inline constexpr int ToneSize = 59;   // the values of a tone: 10 name characters, 49 parameters
inline constexpr int ToneNameLength = 10;
inline constexpr int PatchSize = 9;   // patch values 0..8 (0..6 mean something)
inline constexpr int WholeToneMessageSize = HeaderSize + ToneSize + 1;  // 67

// Offsets in the header.
inline constexpr int OffOperation = 2, OffChannel = 3, OffFormat = 4, OffLevel = 5, OffGroup = 6;

// ---- tone parameter numbers (index into the tone, also the number in a parameter message) ---
namespace tp {
enum : int {
  DCO1_Range = 11,
  DCO1_Waveform = 12,
  DCO1_Tune = 13,
  DCO1_LFO = 14,
  DCO1_ENV = 15,
  DCO2_Range = 16,
  DCO2_Waveform = 17,
  DCO2_Crossmod = 18,
  DCO2_Tune = 19,
  DCO2_FTune = 20,
  DCO2_LFO = 21,
  DCO2_ENV = 22,
  DCO_Dynamics = 26,
  DCO_Mode = 27,
  Mixer_DCO1 = 28,
  Mixer_DCO2 = 29,
  Mixer_ENV = 30,
  Mixer_Dynamics = 31,
  Mixer_Mode = 32,
  VCF_HPF = 33,
  VCF_Cutoff = 34,
  VCF_Res = 35,
  VCF_LFO = 36,
  VCF_ENV = 37,
  VCF_Keyfollow = 38,
  VCF_Dynamics = 39,
  VCF_Mode = 40,
  VCA_Level = 41,
  VCA_Dynamics = 42,
  Chorus_Mode = 43,
  LFO_Waveform = 44,
  LFO_Delay = 45,
  LFO_Rate = 46,
  ENV1_Attack = 47,
  ENV1_Decay = 48,
  ENV1_Sustain = 49,
  ENV1_Release = 50,
  ENV1_Keyfollow = 51,
  ENV2_Attack = 52,
  ENV2_Decay = 53,
  ENV2_Sustain = 54,
  ENV2_Release = 55,
  ENV2_Keyfollow = 56,
  VCA_Mode = 58,
};
}  // namespace tp

// ---- patch parameter numbers ---------------------------------------------------------------
namespace pp {
enum : int { BendRange = 0, PortamentoTime = 1, PortamentoSwitch = 2, KeyMode = 3, AfterTouch = 4, BendLFO = 5, UDTune = 6 };
}

// Key mode values (the six lamps of the patch window, top to bottom).
namespace keymode {
enum : int { Poly1 = 0, Poly2 = 1, Unison1 = 2, Unison2 = 4, Mono1 = 5, Mono2 = 6 };
}
// After touch values (the four lamps, bottom to top).
namespace aftertouch {
enum : int { Off = 0, Vibrato = 1, Brilliance = 2, Volume = 4 };
}

// ---- value encodings -------------------------------------------------------------------------
// Lever positions 0..3 of a four-position switch (0..31, 32..63, 64..95, 96..127).
constexpr int switch4(int v) { return v >= 96 ? 3 : v >= 64 ? 2 : v >= 32 ? 1 : 0; }
// Positions 0..2 of a three-position switch (0..31, 32..63, 64..127).
constexpr int switch3(int v) { return v >= 64 ? 2 : v >= 32 ? 1 : 0; }
// Two positions: 0..63, 64..127.
constexpr int toggle2(int v) { return v >= 64 ? 1 : 0; }

// TUNE: semitone offset -12..+12. Each entry is the lowest value of a semitone's range.
constexpr int tuneSemitones(int v) {
  constexpr std::array<int, 25> lowest{0,  8,  12, 16, 20, 24, 32, 36, 40,  44,  48,  52, 56,
                                       72, 76, 80, 84, 88, 92, 96, 104, 108, 112, 116, 120};
  int s = -12;
  for (int k = 0; k < 25; ++k)
    if (v >= lowest[static_cast<std::size_t>(k)]) s = k - 12;
  return s;
}

// FINE TUNE: -50..+50 cents, one cent per value step except where two neighbouring values share
// a result; each entry is the upper value of such a pair.
constexpr int fineTuneCents(int v) {
  constexpr std::array<int, 27> sharedUpper{5,  9,  14, 19, 24, 28, 33, 38, 42,  46,  51,  56,  60, 64,
                                            68, 72, 77, 82, 86, 90, 95, 100, 104, 109, 114, 119, 123};
  if (v <= 0) return -50;
  if (v >= 127) return 50;
  int shared = 0;
  for (int u : sharedUpper)
    if (v >= u) ++shared;
  return -50 + v - shared;
}

}  // namespace zephyra::synth::jx8p
