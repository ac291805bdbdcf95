/*
 * Builds and tears down the shared context and carries out the dialogs' requests on the main
 * window. The caption and its notice work as a pair: SetMainCaption appends the stored notice to a
 * new text, and SetMainCaptionNotice swaps the notice at the end of the present one. The main
 * window can be null, so the functions that use it test p.main first.
 */
#include "dialogs/dialog_context.h"

#include "dialogs/dialog_api.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/help.h"
#include "dialogs/input_dlg.h"
#include "editor/editor.h"

namespace zephyra {

DialogContext::DialogContext(platform::Host& h)
    : MidiContext(h), ToneContext(h), PanelContext(h), SequencerContext(h), EditorContext(h), SettingsContext(h) {}

DialogContext::~DialogContext() {
  // The windows go first, while the main window, the shell state and the base contexts still
  // exist.
  inputDlg.reset();
  help.reset();
  fileSeq.reset();
  fileSyx.reset();
}

void SetMainCaption(DialogContext& p, const std::string& caption) {
  if (p.main) p.main->caption = caption + p.shell.CaptionNotice;
}

void SetMainCaptionNotice(DialogContext& p, const std::string& notice) {
  std::string& old = p.shell.CaptionNotice;
  if (notice == old) return;
  if (p.main) {
    std::string& c = p.main->caption;
    // The old notice is cut only if the caption still ends with it: with old " (away)", "Zephyra
    // (away)" becomes "Zephyra" before the new notice is added.
    if (!old.empty() && c.size() >= old.size() && c.compare(c.size() - old.size(), old.size(), old) == 0)
      c.erase(c.size() - old.size());
    c += notice;
  }
  // Stored even without a main window, so that the next SetMainCaption includes it.
  old = notice;
}

namespace {
void setTopMenus(DialogContext& p, bool on) {
  if (!p.main) return;
  for (ui::MenuItem* m : p.main->menus) m->enabled = on;
}
}  // namespace

void DisableMainMenus(DialogContext& p) { setTopMenus(p, false); }
void EnableMainMenus(DialogContext& p) { setTopMenus(p, true); }

void AddRecentTone(DialogContext& p, const std::string& path) {
  AddRecentFile(p.fs(), p.shell.RecentTones, p.main ? &p.main->Menu_File_Trenn_1 : nullptr,
                p.main ? &p.main->Menu_File_Recent : nullptr, path);
}

void AddRecentSequence(DialogContext& p, const std::string& path) {
  AddRecentFile(p.fs(), p.shell.RecentSequences, p.main ? &p.main->Menu_File_Seq_Trenn_1 : nullptr,
                p.main ? &p.main->Menu_File_Seq_Recent : nullptr, path);
}

void Menu_Windows_SavePos_Click(DialogContext& p) {
  if (!p.main) return;
  p.main->Menu_Windows_SavePos.checked = !p.main->Menu_Windows_SavePos.checked;
}

void Menu_MIDI_Seq_Load_Click(DialogContext& p) {
  if (p.main) p.main->Menu_MIDI_Seq_Load.checked = !p.main->Menu_MIDI_Seq_Load.checked;
}

void ReactivateMainWindow(DialogContext& p) {
  if (!p.main || !p.main->visible) return;
  p.ui().show(*p.main);  // to the front, active
  // The focus moves only after the main window is shown; a hidden Editor, or one with no active
  // control, leaves it as show left it.
  if (p.editor && p.editor->visible)
    if (ui::Control* c = p.editor->activeControl()) p.ui().setFocus(*c);
}

bool RequestClose(DialogContext& p) { return p.main && p.ui().close(*p.main); }

void Menu_File_Exit_Click(DialogContext& p) { RequestClose(p); }

void Zephyra_MouseDown(DialogContext& p, const ui::MouseEvent&) {
  if (p.shell.ActiveDialog.empty()) return;
  if (!p.host.playDefaultSound()) p.host.beep();
}

}  // namespace zephyra
