#pragma once
// What the rest of the program asks of the main window.
#include <string>

namespace zephyra {

namespace ui {
class Form;
}
class Program;

// Dialog mode: the dialog that opens calls OpenDialogMode, the one that closes CloseDialogMode.
void OpenDialogMode(Program& p, ui::Form& dialog, const std::string& name);
void CloseDialogMode(Program& p);
void DisableMainMenus(Program& p);
void EnableMainMenus(Program& p);
// The main window caption (also the title of untitled message boxes where the program says so).
void SetMainCaption(Program& p, const std::string& caption);
// A notice after the caption's text, kept when the caption changes, until it is replaced (empty:
// none).
void SetMainCaptionNotice(Program& p, const std::string& notice);

}  // namespace zephyra
