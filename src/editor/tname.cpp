/*
 * Runs the modal box in which the current tone is renamed. ShowToneNameDialog builds a fresh form
 * for each opening, fills it and enters dialog mode; OK or Cancel closes it, and the unload
 * handler leaves dialog mode. The form object is owned by p.tname and is freed by a posted call,
 * after its own event handlers are done.
 */
#include "editor/tname.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/editor_context.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

// Strips blanks at both ends and raises a to z, so " brass 1 " becomes "BRASS 1". Text of blanks
// alone gives an empty name.
std::string trimUpper(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::string t = s.substr(b, s.find_last_not_of(' ') - b + 1);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return t;
}

// Closes the dialog as the user would; the form itself goes once its event has returned.
void closeDialog(EditorContext& p) {
  if (!p.tname) return;
  TName* dlg = p.tname.get();
  p.ui().close(*dlg);
}

}  // namespace

TName::TName(EditorContext& p) : ui::Form("TName", "Tone Name"), program(p) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  left = 150;
  top = 150;
  width = 262;
  height = 104;

  ui::place(Label1, 12, 12, 238, 17);
  ui::styleCaption(Label1, "Please enter a name for the Tone:");

  ui::place(Tone_Name, 12, 34, 238, 22);
  Tone_Name.backColor = ui::colors::White;
  Tone_Name.maxLength = 10;
  Tone_Name.tabIndex = 0;

  Cmd_OK.caption = "&OK";
  ui::place(Cmd_OK, 58, 68, 90, 25);
  Cmd_OK.defaultButton = true;
  Cmd_OK.tabIndex = 1;
  Cmd_OK.onClick = [&p] { TName_Cmd_OK_Click(p); };

  Cmd_Cancel.caption = "&Cancel";
  ui::place(Cmd_Cancel, 160, 68, 90, 25);
  Cmd_Cancel.cancelButton = true;
  Cmd_Cancel.tabIndex = 2;
  Cmd_Cancel.onClick = [&p] { TName_Cmd_Cancel_Click(p); };

  // A click on the dialog's background puts the focus into the name box.
  onMouseDown = [this](const ui::MouseEvent&) { Tone_Name.setFocus(); };

  onUnload = [this, &p] {
    CallLink(p.shellLinks.closeDialogMode);
    // The form goes after the event that closed it has returned.
    TName* self = this;
    // The pointer is compared before it is followed, so a form that has been replaced meanwhile is
    // not touched; a form that is showing again is kept.
    p.host.post([&p, self] {
      if (p.tname.get() == self && !self->visible) p.tname.reset();
    });
  };
}

TName::~TName() = default;

void ShowToneNameDialog(EditorContext& p) {
  if (CallLink(p.shellLinks.dialogActive)) return;
  if (p.tname && p.tname->visible) return;
  p.tname = std::make_unique<TName>(p);
  TName& d = *p.tname;
  d.Tone_Name.text = p.tone.ToneName;
  CallLink(p.shellLinks.openDialogMode, d, "TName");
  p.ui().show(d);
  d.Tone_Name.setFocus();
}

void TName_Cmd_OK_Click(EditorContext& p) {
  if (!p.tname) return;
  // The text is read before closeDialog, since closing leads to the form being freed.
  p.tone.ToneName = trimUpper(p.tname->Tone_Name.text);
  StoreToneName(p);
  if (p.editor) p.editor->Tone_Name.text = p.tone.ToneName;
  SendToneName(p);
  closeDialog(p);
}

void TName_Cmd_Cancel_Click(EditorContext& p) { closeDialog(p); }

}  // namespace zephyra
