#pragma once
// The program's own input box: a prompt, a text box with a default text, "Ok" and "Cancel".
#include <string>

#include "platform/ui.h"

namespace zephyra {

class DialogContext;

class Input_Dlg : public ui::Form {
 public:
  explicit Input_Dlg(DialogContext& p);
  ~Input_Dlg() override;

  DialogContext& program;

  ui::Control Input_Msg{*this, "Input_Msg", ui::Kind::Label};
  ui::Control Input_Textbox{*this, "Input_Textbox", ui::Kind::TextBox};
  ui::Control Input_OK{*this, "Input_OK", ui::Kind::Button};
  ui::Control Input_Cancel{*this, "Input_Cancel", ui::Kind::Button};

  // "Ok": the text box's text is the answer; "Cancel" and Escape: the empty text.
  void Input_OK_Click();
  void Input_Cancel_Click();
  void Form_KeyDown(ui::KeyEvent& e);

  bool answered = false;
  std::string result;

 private:
  void finish(std::string answer);
};

// Shows the input box (caption = title, prompt, the default text) and lets window events run
// until it closes. Returns the text after "Ok", "" after "Cancel" or Escape.
std::string InputText(DialogContext& p, const std::string& prompt, const std::string& title,
                      const std::string& defaultText);

}  // namespace zephyra
