#pragma once
// The Editor's audition elements: the small keyboard (Keys_Pic) and the sequence start and stop
// buttons (ED_Seq_Start, ED_Seq_Stop). The stop button also ends Receive.
#include "platform/ui.h"

namespace zephyra {

class EditorContext;

// Left button with MIDI on: the pressed keyboard, the output opened, then step 0 of the matrix
// as a tick plays it (when it holds a note) or the chord 60 64 67 72 at velocity 90. Right
// button: All Notes Off. The notes sound until they are stopped.
void Keys_Pic_MouseDown(EditorContext& p, const ui::MouseEvent& m);
// Right button released: the normal keyboard again (the left button changes nothing).
void Keys_Pic_MouseUp(EditorContext& p, const ui::MouseEvent& m);
// The start button shown pressed.
void ED_Seq_Start_MouseDown(EditorContext& p, const ui::MouseEvent& m);
// Nothing: the start button stays down while the sequence plays.
void ED_Seq_Start_MouseUp(EditorContext& p, const ui::MouseEvent& m);
// Runs the sequence when there is one to play (loaded or edited), else pops the button up.
void ED_Seq_Start_Click(EditorContext& p);
// The keyboard shown normal, the stop button pressed.
void ED_Seq_Stop_MouseDown(EditorContext& p, const ui::MouseEvent& m);
// The stop button released: RaisePlayButtons.
void ED_Seq_Stop_MouseUp(EditorContext& p, const ui::MouseEvent& m);
// Both play buttons raised (the start button stays down while Receive waits), and the Sequencer
// window's start button when the window is open.
void RaisePlayButtons(EditorContext& p);
// During Receive: the saved name back and Receive stopped. Otherwise the sequence stopped
// (Editor_StopSequence).
void ED_Seq_Stop_Click(EditorContext& p);
// The sequence stopped as the stop button stops it: the clock off, lamps out, step 0, the
// normal keyboard, All Notes Off and the output closed. The Sequencer window's stop and its
// close run this: they stop the sequence only, and a Receive that waits for a tone goes on.
void Editor_StopSequence(EditorContext& p);
// The Editor's sequence start and stop icons enabled / disabled.
void EnableEditorPlay(EditorContext& p);
void DisableEditorPlay(EditorContext& p);

}  // namespace zephyra
