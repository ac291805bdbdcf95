#pragma once
// The JX-8P / MKS-70 system-exclusive protocol: the header bytes, operation codes, levels,
// groups and the sizes of the data and messages. The tone file reader and writer and the
// message writer all take their bytes from here.
//
// Every message starts with a seven-byte header:
//   F0 41 op ch format level group
//   op      35 all parameters (APR: a whole tone), 36 individual parameters (IPR: number, value)
//   ch      the MIDI channel 0..F
//   format  21 JX-8P, 24 MKS-70
//   level   20 tone, 30 patch
//   group   01 (the MKS-70: 01 tone A, 02 tone B)
// and ends with F7.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zephyra {

// ---- data sizes ------------------------------------------------------------------------------

inline constexpr int ToneSize = 59;        // ToneData 0..58
inline constexpr int ToneNameLength = 10;  // ToneData 0..9
inline constexpr int PatchSize = 9;        // PatchData 0..8 (0..6 used)
inline constexpr int MksPatchSize = 52;    // MksPatchData 0..51

namespace jx8p {

// ---- header bytes ----------------------------------------------------------------------------

inline constexpr std::uint8_t SysEx = 0xF0;
inline constexpr std::uint8_t Eox = 0xF7;
inline constexpr std::uint8_t Roland = 0x41;

inline constexpr std::uint8_t OpAllParams = 0x35;   // APR
inline constexpr std::uint8_t OpIndividual = 0x36;  // IPR

inline constexpr std::uint8_t FormatJx8p = 0x21;
inline constexpr std::uint8_t FormatMks70 = 0x24;

inline constexpr std::uint8_t LevelTone = 0x20;
inline constexpr std::uint8_t LevelPatch = 0x30;

inline constexpr std::uint8_t Group = 0x01;       // the JX-8P's tone and patch, the MKS-70's patch
inline constexpr std::uint8_t GroupToneA = 0x01;  // MKS-70
inline constexpr std::uint8_t GroupToneB = 0x02;  // MKS-70

// Where the bytes sit in the header.
inline constexpr std::size_t HeaderSize = 7;
inline constexpr std::size_t AtOp = 2, AtChannel = 3, AtFormat = 4, AtLevel = 5, AtGroup = 6;

using Header = std::array<std::uint8_t, HeaderSize>;
constexpr Header MakeHeader(std::uint8_t op, std::uint8_t channel, std::uint8_t format, std::uint8_t level,
                            std::uint8_t group) {
  return {SysEx, Roland, op, channel, format, level, group};
}

// ---- message sizes ---------------------------------------------------------------------------

// The patch pairs message carries PatchData 0..6 as number, value pairs.
inline constexpr std::size_t PatchPairs = 7;
// The whole tone: header, 59 values, F7.
inline constexpr std::size_t ToneMessageSize = HeaderSize + ToneSize + 1;      // 67
// The patch pairs: header, 7 pairs, F7.
inline constexpr std::size_t PatchMessageSize = HeaderSize + 2 * PatchPairs + 1;  // 22
// One parameter: header, number, value, F7.
inline constexpr std::size_t ParamMessageSize = HeaderSize + 2 + 1;  // 10
// The tone name: header, 10 pairs, F7.
inline constexpr std::size_t NameMessageSize = HeaderSize + 2 * ToneNameLength + 1;  // 28

}  // namespace jx8p

// The sizes of the tone files the program writes: the whole tone and, for the JX-8P, the patch
// pairs message behind it.
inline constexpr std::size_t ToneFileSizeJx8p = jx8p::ToneMessageSize + jx8p::PatchMessageSize;  // 89
inline constexpr std::size_t ToneFileSizeMks70 = jx8p::ToneMessageSize;                          // 67

}  // namespace zephyra
