#pragma once
// Dialog mode, which the main window holds for a dialog: the Editor and the tool windows
// (patch, sequencer, Library) are disabled meanwhile. The layers below reach it through
// ShellLinks::openDialogMode and closeDialogMode; the caption and the menus as a whole are
// dialogs/dialog_api.h.
#include <string>

#include "dialogs/dialog_api.h"

namespace zephyra {

namespace ui {
class Form;
}
class Program;

// Dialog mode: the dialog that opens calls OpenDialogMode, the one that closes CloseDialogMode.
void OpenDialogMode(Program& p, ui::Form& dialog, const std::string& name);
void CloseDialogMode(Program& p);

}  // namespace zephyra
