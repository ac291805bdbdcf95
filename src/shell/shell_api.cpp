#include "shell/shell_api.h"

#include "dialogs/midi_setup.h"
#include "editor/editor.h"
#include "library/library_window.h"
#include "panel/panel_controls.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

namespace {

// The patch, sequencer and library windows stay usable beside the Editor, except in dialog mode.
void enableToolWindows(Program& p, bool on) {
  if (p.PatchOpen) {
    if (p.patch) static_cast<ui::Form&>(*p.patch).enabled = on;
    if (p.mksPatch) static_cast<ui::Form&>(*p.mksPatch).enabled = on;
  }
  if (p.seq.SequencerOpen && p.sequencer) static_cast<ui::Form&>(*p.sequencer).enabled = on;
  if (p.library) {
    static_cast<ui::Form&>(*p.library).enabled = on;
    // A dialog may have changed what the Library can do (MIDI Setup switched MIDI back on).
    if (on) p.library->refreshView();
  }
}

}  // namespace

void OpenDialogMode(Program& p, ui::Form& dialog, const std::string& name) {
  if (p.editor) p.editor->Timer1->setEnabled(false);
  panel::RestoreSelectedPicture(p);
  enableToolWindows(p, false);
  DisableMainMenus(p);
  p.shell.ActiveDialog = name;
  if (p.main) p.main->hourglass = true;
  dialog.hourglass = false;
  if (p.editor) p.editor->enabled = false;
  p.panel.RememberedSelection = p.panel.SelectedControl;
}

void CloseDialogMode(Program& p) {
  panel::RestoreSelectedPicture(p);
  if (p.main) p.main->hourglass = false;
  if (p.editor) p.editor->enabled = true;
  enableToolWindows(p, true);
  p.shell.ActiveDialog.clear();
  // A Receive that still waits keeps the menus off: its stop button gives them back.
  if (!p.midi.ReceiveMode) EnableMainMenus(p);
  // A window that closes without having opened dialog mode (the Sequencer) has nothing
  // remembered: the selection stays where it is.
  if (p.panel.RememberedSelection) p.panel.SelectedControl = p.panel.RememberedSelection;
  if (p.editor) p.editor->Timer1->setEnabled(true);
  // MIDI Setup that the start-up's late device part asked for while this dialog was open.
  if (p.shell.MidiSetupDue) {
    p.shell.MidiSetupDue = false;
    Program* pp = &p;
    std::weak_ptr<int> alive = p.shell.Alive;
    p.host.post([pp, alive] {
      if (!alive.expired() && pp->main && pp->shell.ActiveDialog.empty()) ShowMidiSetup(*pp);
    });
  }
}

}  // namespace zephyra
