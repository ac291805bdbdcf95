#pragma once
// What the dialogs and the file code do to the main window's form: its caption, its menus as a
// whole, the recent-file entries, the check marks that are plain toggles; and the main window
// made active again after a box.
#include <string>

#include "platform/ui.h"

namespace zephyra {

class DialogContext;

// The main window's caption: the text, then the notice it carries while one holds (the output's
// device is away; "" none).
void SetMainCaption(DialogContext& p, const std::string& caption);
void SetMainCaptionNotice(DialogContext& p, const std::string& notice);
// The main window's top menus on or off (dialog mode, Receive).
void DisableMainMenus(DialogContext& p);
void EnableMainMenus(DialogContext& p);

// Puts a tone (sequence) file that was opened or saved on top of the recent list and rebuilds
// the File menu's entries (AddRecentFile, dialogs/settings_file.h).
void AddRecentTone(DialogContext& p, const std::string& path);
void AddRecentSequence(DialogContext& p, const std::string& path);

// "&Windows" / "&Save Positions" and "&MIDI" / "Preload Sequence": toggle the check mark.
void Menu_Windows_SavePos_Click(DialogContext& p);
void Menu_MIDI_Seq_Load_Click(DialogContext& p);

// Closes the main window as the user would (its close box, "E&xit"). True when it closed.
bool RequestClose(DialogContext& p);
void Menu_File_Exit_Click(DialogContext& p);
// A click on the main window's empty workspace: the default sound while a dialog is open.
void Zephyra_MouseDown(DialogContext& p, const ui::MouseEvent& m);

// After a question of its own that keeps the program running (the shut-down answered Cancel):
// the main window is the active window again and the Editor's control has the focus back, as
// it had before the box. Nothing else gives it back where no window manager reactivates the
// window a box came from, and the Windows menu marks the child window that has the focus.
void ReactivateMainWindow(DialogContext& p);

}  // namespace zephyra
