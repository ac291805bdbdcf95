#pragma once
// The step sequencer's engine: the clock tick, start and stop, the tempo, the direction modes,
// clearing, and the Editor's play buttons' look. The clock is the main window's Seq_Tmr.
#include <cstdint>

#include "sequencer/seq_state.h"

namespace zephyra {

class SequencerContext;

inline constexpr int SeqSteps = 8, SeqRows = 13, SeqCellCount = SeqSteps * SeqRows;
inline constexpr int SeqMaxTempo = 120;

// The direction group's elements.
namespace seqdir {
inline constexpr int Forward = 0, Backward = 1, PingPong = 2, R3 = 7, R1 = 8, R2 = 9;
inline constexpr int All[6] = {Forward, Backward, PingPong, R3, R1, R2};
}  // namespace seqdir

// The clock interval for a tempo: 1000 / ((8 * tempo) / 60) ms, rounded to the nearest whole
// number with halves to even (120 -> 62, 30 -> 250, 1 -> 7500). 0 for a tempo below 1.
int SeqIntervalMs(int tempo);
// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double v);
// The integer part of a uniform random number in [0, 1) times n: 0 .. n - 1.
int RandomBelow(SequencerContext& p, int n);

// SeqTempo = tempo and the clock interval from it.
void SetSeqTempo(SequencerContext& p, int tempo);
// Selects a direction element (0, 1, 2, 7, 8, 9): SeqDirection = 1 for backward, else 0; the
// window's lamps follow when it is open.
void SelectSeqDirection(SequencerContext& p, int index);

// One step of the clock (the Seq_Tmr tick).
void SeqTick(SequencerContext& p);
// Start (the window's start button): with MIDI on opens the output, puts the lamps out, begins
// at step 0 (7 when going backward) and runs the clock. False (nothing started) with MIDI off.
bool SeqStart(SequencerContext& p);
// Stop (the window's stop button): clock off, lamps out, step 0, All Notes Off, the window's
// start button raised, then the Editor's stop (of the sequence only; a waiting Receive goes on)
// and release.
void SeqStop(SequencerContext& p);
// The clock on or off with the bookkeeping a running tick looks at.
void SeqClockOn(SequencerContext& p);
void SeqClockOff(SequencerContext& p);
bool SeqClockRunning(SequencerContext& p);

// The eight clock lamps of the window unlit (nothing when the window is closed).
void SeqLampsOff(SequencerContext& p);
// The first steps of every stop: the clock off, the lamps out, back to step 0.
void SeqHalt(SequencerContext& p);

// There is something for the Editor's start button to play: a loaded or an edited sequence.
bool SequenceAvailable(const SequencerContext& p);

// Step 0 of the matrix holds a note.
bool SeqFirstColumnSet(const SeqState& s);
// Sends step 0 as a tick would: row r -> Seq_SendNote(SeqBaseNote + 12 - r, cell r).
void SeqSendStep(SequencerContext& p, int step);

}  // namespace zephyra
