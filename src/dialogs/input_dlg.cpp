/*
 * Asks the user for a text and makes the caller wait for it. InputText builds the form, shows it
 * and runs window events until an answer is in or the form is gone. The buttons and Escape all end
 * in finish, which stores the text and unloads the form; a close without them counts as an empty
 * answer. The form object outlives its unloading, and InputText destroys it only after copying the
 * result.
 */
#include "dialogs/input_dlg.h"

#include <cmath>

#include "dialogs/dialog_context.h"
#include "platform/host.h"

namespace zephyra {

Input_Dlg::Input_Dlg(DialogContext& p) : ui::Form("Input_Dlg", ""), program(p) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  // Twips become pixels by the host's scale: at 15 twips per pixel the box is 229 by 136.
  width = ui::twipsToPixels(3435, p.host.twipsPerPixelX());
  height = ui::twipsToPixels(2040, p.host.twipsPerPixelY());
  left = 150;
  top = 150;
  keyPreview = true;

  ui::placeTwips(p.host, Input_Msg, 60, 60, 3315, 1095);
  Input_Msg.foreColor = ui::colors::Cyan;
  Input_Msg.backColor = ui::colors::DarkGrey;
  Input_Msg.transparent = true;
  Input_Msg.multiLine = true;
  Input_Msg.tabStop = false;

  ui::placeTwips(p.host, Input_Textbox, 60, 1200, 3315, 300);
  Input_Textbox.backColor = ui::colors::White;
  Input_Textbox.tabIndex = 0;

  ui::placeTwips(p.host, Input_OK, 45, 1590, 1500, 390);
  Input_OK.caption = "Ok";
  Input_OK.defaultButton = true;
  Input_OK.tabIndex = 1;

  ui::placeTwips(p.host, Input_Cancel, 1875, 1590, 1500, 390);
  Input_Cancel.caption = "Cancel";
  Input_Cancel.cancelButton = true;
  Input_Cancel.tabIndex = 2;

  Input_OK.onClick = [this] { Input_OK_Click(); };
  Input_Cancel.onClick = [this] { Input_Cancel_Click(); };
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // The close box answers as Cancel does.
  onUnload = [this] {
    if (!answered) {
      answered = true;
      result.clear();
    }
  };
}

Input_Dlg::~Input_Dlg() = default;

void Input_Dlg::finish(std::string answer) {
  if (answered) return;
  // Set before the unload, so that onUnload, if it runs from there, keeps the result instead of
  // clearing it.
  answered = true;
  result = std::move(answer);
  program.ui().unload(*this);
}

void Input_Dlg::Input_OK_Click() { finish(Input_Textbox.text); }

void Input_Dlg::Input_Cancel_Click() { finish({}); }

void Input_Dlg::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Escape) return;
  e.handled = true;
  Input_Cancel_Click();
}

std::string InputText(DialogContext& p, const std::string& prompt, const std::string& title,
                      const std::string& defaultText) {
  // One input box at a time: the box waits for its answer, a second one could not be answered.
  if (p.inputDlg) return {};
  p.inputDlg = std::make_unique<Input_Dlg>(p);
  Input_Dlg& d = *p.inputDlg;
  d.caption = title;
  d.Input_Msg.caption = prompt;
  d.Input_Textbox.text = defaultText;
  p.ui().show(d);
  d.Input_Textbox.setFocus();
  d.Input_Textbox.selectAll();
  while (!d.answered && d.visible) p.host.doEvents();
  std::string answer = d.answered ? d.result : std::string();
  if (d.visible) p.ui().unload(d);
  // Frees the slot tested on entry; left filled, it would make later calls return "" at once.
  p.inputDlg.reset();
  return answer;
}

}  // namespace zephyra
