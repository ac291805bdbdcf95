#pragma once
// The Tone Name dialog: the user types a new name for the current tone.
#include "platform/ui.h"

namespace zephyra {

class EditorContext;

class TName : public ui::Form {
 public:
  explicit TName(EditorContext& p);
  ~TName() override;

  EditorContext& program;

  ui::Control Label1{*this, "Label1", ui::Kind::Label};
  ui::Control Tone_Name{*this, "Tone_Name", ui::Kind::TextBox};
  ui::Control Cmd_OK{*this, "Cmd_OK", ui::Kind::Button};
  ui::Control Cmd_Cancel{*this, "Cmd_Cancel", ui::Kind::Button};
};

// Opens the dialog (dialog mode "TName") when no dialog is open; the text box gets ToneName.
void ShowToneNameDialog(EditorContext& p);
// OK: the trimmed, upper-case name is stored, shown and sent; the dialog closes. ToneSaved is
// not changed.
void TName_Cmd_OK_Click(EditorContext& p);
// Cancel: the dialog closes without changes.
void TName_Cmd_Cancel_Click(EditorContext& p);

}  // namespace zephyra
