#include "sequencer/sequencer_api.h"

#include "shell/program.h"

// Placeholders until the sequencer lands.
namespace zephyra {

void ClearSequence(Program& p) {
  p.seq.SeqCells.fill(0);
  p.seq.SequenceSaved = true;
}
bool LoadSequence(Program&, const std::string&, const std::string&) { return false; }
bool SaveSequenceAs(Program&) { return false; }

}  // namespace zephyra
