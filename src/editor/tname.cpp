#include "editor/tname.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/editor_context.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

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

  Label1.caption = "Please enter a name for the Tone:";
  Label1.left = 12;
  Label1.top = 12;
  Label1.width = 238;
  Label1.height = 17;
  Label1.foreColor = ui::colors::Cyan;
  Label1.backColor = ui::colors::DarkGrey;
  Label1.transparent = true;

  Tone_Name.left = 12;
  Tone_Name.top = 34;
  Tone_Name.width = 238;
  Tone_Name.height = 22;
  Tone_Name.backColor = ui::colors::White;
  Tone_Name.maxLength = 10;
  Tone_Name.tabIndex = 0;

  Cmd_OK.caption = "&OK";
  Cmd_OK.left = 58;
  Cmd_OK.top = 68;
  Cmd_OK.width = 90;
  Cmd_OK.height = 25;
  Cmd_OK.defaultButton = true;
  Cmd_OK.tabIndex = 1;
  Cmd_OK.onClick = [&p] { TName_Cmd_OK_Click(p); };

  Cmd_Cancel.caption = "&Cancel";
  Cmd_Cancel.left = 160;
  Cmd_Cancel.top = 68;
  Cmd_Cancel.width = 90;
  Cmd_Cancel.height = 25;
  Cmd_Cancel.cancelButton = true;
  Cmd_Cancel.tabIndex = 2;
  Cmd_Cancel.onClick = [&p] { TName_Cmd_Cancel_Click(p); };

  // A click on the dialog's background puts the focus into the name box.
  onMouseDown = [this](const ui::MouseEvent&) { Tone_Name.setFocus(); };

  onUnload = [this, &p] {
    CallLink(p.shellLinks.closeDialogMode);
    // The form goes after the event that closed it has returned.
    TName* self = this;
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
  p.tone.ToneName = trimUpper(p.tname->Tone_Name.text);
  StoreToneName(p);
  if (p.editor) p.editor->Tone_Name.text = p.tone.ToneName;
  SendToneName(p);
  closeDialog(p);
}

void TName_Cmd_Cancel_Click(EditorContext& p) { closeDialog(p); }

}  // namespace zephyra
