#pragma once
// Playing the sequence from the file dialogs' start and stop buttons.
namespace zephyra {

namespace ui {
class Control;
}
class SequencerContext;

// The start and stop buttons of the tone and the sequence file dialog. Start: pressed, and with MIDI on and a sequence to
// play the sequence runs from step 0 (the button stays down); otherwise it comes up again.
// Stop: the clock off, lamps out, step 0, the output closed (All Notes Off first).
void FileDialogStart(SequencerContext& p, ui::Control& face, ui::Control& icon);
void FileDialogStop(SequencerContext& p);

}  // namespace zephyra
