#pragma once
// Tone/Random: a new, unpredictable starting point.
namespace zephyra {

class DialogContext;

// Draws every tone parameter (indexes 10..58) anew in 0..126, names the tone "RANDOM", clears
// the JX-8P patch values (element 6 = 64), shows and sends the result. A tone with unsaved
// changes is kept as the backup first; Undo is enabled either way.
void Menu_Tone_Random_Click(DialogContext& p);

}  // namespace zephyra
