#pragma once
// The step sequence (owned by the sequencer subsystem).
#include <array>
#include <cstdint>
#include <string>

namespace zephyra {

struct SeqState {
  std::array<std::uint8_t, 104> SeqCells{};  // 8 steps x 13 rows, index = step * 13 + row
  int SeqStep = 0;
  int SeqBaseNote = 48;
  int SeqTempo = 120;
  bool SequencerRunning = false;
  bool SequencerOpen = false;
  bool SequenceSaved = true;
  bool SequenceLoaded = false;
  std::string CurrentSeqFile;
};

}  // namespace zephyra
