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

}  // namespace zephyra
