#pragma once
// The step sequence (owned by the sequencer subsystem).
#include <array>
#include <cstdint>
#include <functional>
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
  std::string CurrentSeqFile;  // the current sequence file ("" when none)

  // ---- the engine ----------------------------------------------------------------------------
  int SeqPrevStep = 0;    // the step the previous tick played (its lamp goes off next tick)
  int SeqDirection = 0;   // 0 forward, 1 backward
  int SeqRangeIndex = 2;  // 0..4: "C0..C1" .. "C4..C5"
  // The lit element of the direction group: 0 forward, 1 backward, 2 ping-pong, 8 R1 (random
  // on every step), 9 R2 (random at the ends), 7 R3 (random direction and random next step).
  // Kept here so that the clock can run without the window; the window starts it on forward.
  int SeqDirectionMode = 0;
  // Bumped by every start and stop of the clock: a tick that let window events run notices that
  // the clock was stopped or restarted meanwhile and ends there.
  std::uint64_t SeqRunGeneration = 0;
  bool SeqInTick = false;
  // The moment (on the output's clock, µs) the last tick's step was meant for: each step is one
  // interval after the one before, counted from the start, not from when the tick ran.
  std::int64_t SeqLastDueUs = 0;

  // ---- the file ------------------------------------------------------------------------------
  std::string SeqTitleName;  // the name in the Sequencer window's title ("" = none)
  // Copies the sequence file dialog takes when it opens and puts back on Cancel.
  std::array<std::uint8_t, 104> SeqBackupCells{};
  int SeqBackupBaseNote = 48, SeqBackupTempo = 30, SeqBackupRange = 2;
  std::string SeqBackupTitle;

  // the Sequencer window's remembered place, twips (0 = not remembered)
  int SequencerLeft = 0, SequencerTop = 0;

  // Tests: runs at the start of the Sequencer window's creation (may throw std::bad_alloc).
  std::function<void()> windowCreationProbe;
};

}  // namespace zephyra
