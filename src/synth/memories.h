#pragma once
// The JX-8P's tone memories: 32 internal (1..32) and 32 on the cartridge (33..64), the one the
// panel selected, and what the synthesizer does with them on a message:
//
//   Program change Cn pp (pp 0..63)          selects memory pp + 1 and plays its tone
//   F0 41 34 0n 21 20 01 00 pp 02 F7          the bank program message that follows each tone of
//                                             a bank: the tone just received is written into
//                                             memory pp + 1, which is then selected
//
// Plain data, no allocation: the engine keeps one on the audio thread, the built-in MIDI device
// a mirror on the UI thread (what a tone button sends, what is kept across runs). The file form is
// a bank file as the synthesizer sends one: each memory's whole-tone message followed by its
// program message, then a program change for the selected memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "synth/jx8p_format.h"
#include "synth/tone_state.h"

namespace zephyra::synth {

struct ToneMemories {
  static constexpr int Internal = 32;
  static constexpr int Count = 64;  // internal, then cartridge
  using Tone = std::array<std::uint8_t, jx8p::ToneSize>;

  std::array<Tone, Count> tones{};
  int selected = 0;  // 0..63

  // A first start: the internal memories hold the project's own bank of 32 tones, the cartridge
  // memories the init tone; memory 1 is selected.
  static ToneMemories factory();
  // The 32 tones of that bank.
  static const std::array<Tone, Internal>& designedBank();

  // The bytes of the file: 64 x (67-byte whole tone + 11-byte program message) + C0 pp.
  std::vector<std::uint8_t> toFile() const;
  // Nullopt when the bytes are not such a file (every memory must be there once).
  static std::optional<ToneMemories> fromFile(const std::vector<std::uint8_t>& bytes);
};

// The program number of a bank program message (F0 41 34 ch 21 20 01 00 pp 02 F7), or -1.
int BankProgramNumber(const std::uint8_t* data, std::size_t size);

}  // namespace zephyra::synth
