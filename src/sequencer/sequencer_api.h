#pragma once
// What the rest of the program asks of the sequencer.
#include <string>

namespace zephyra {

class SequencerContext;

// Empties the sequence and marks it saved.
void ClearSequence(SequencerContext& p);
// Loads a .seq file; purpose "Open" or a preview. True when an "Open" load succeeded.
bool LoadSequence(SequencerContext& p, const std::string& path, const std::string& purpose);
// The Save As flow of the sequence file; true when the sequence was saved.
bool SaveSequenceAs(SequencerContext& p);

// "Seq&uencer...": shows the Sequencer window, creating it when needed.
void Menu_MIDI_Seq_Click(SequencerContext& p);

}  // namespace zephyra
