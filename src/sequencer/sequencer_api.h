#pragma once
// What the rest of the program asks of the sequencer.
#include <string>

namespace zephyra {

class Program;

// Empties the sequence and marks it saved.
void ClearSequence(Program& p);
// Loads a .seq file; purpose "Open" or a preview. True when an "Open" load succeeded.
bool LoadSequence(Program& p, const std::string& path, const std::string& purpose);
// The Save As flow of the sequence file; true when the sequence was saved.
bool SaveSequenceAs(Program& p);

// Connects the main window's step clock (Seq_Tmr) and the sequencer's menu entries: the
// "Se&quence" entries with the recent files, "Seq&uencer..." and "Preload Sequence" (its check
// mark toggles unless the main window already handles it). Called once the main window exists.
void WireSequencerMenus(Program& p);
// "Seq&uencer...": shows the Sequencer window, creating it when needed.
void Menu_MIDI_Seq_Click(Program& p);

}  // namespace zephyra
