#pragma once
// What the dialogs and the file code below the shell work on: the Editor's context (the tone,
// MIDI, the panel, the sequencer, the Editor), the settings file, the shell's window state, the
// main window as a form (its menus and timers: MainFrame), the file dialog hooks and the windows
// of this layer. The shell's Program is one; it makes the main window and fills the hooks.
#include <functional>
#include <memory>
#include <string>

#include "dialogs/main_frame.h"
#include "dialogs/recovery.h"
#include "dialogs/settings_file.h"
#include "dialogs/shell_state.h"
#include "editor/editor_context.h"

namespace zephyra {

class File_Syx;   // tone file dialog
class File_Seq;   // sequence file dialog
class Input_Dlg;  // input box
class Help;       // help window

// The file dialogs as the rest of the program reaches them. InstallFileDialogs fills these with
// the real dialogs; tests script them.
struct FileDialogHooks {
  // Shows the tone file dialog in mode "Open" or "SaveAs" with the caption and waits until it
  // closes. "SaveAs": returns the chosen path ("" when cancelled). "Open": the dialog loads the
  // chosen file itself; returns its path or "". The Library's modes "OpenPath" (a file or a
  // folder to open) and "Folder" (a folder to export into) only return the chosen path.
  std::function<std::string(const std::string& mode, const std::string& caption)> toneDialog;
  // The same for the sequence file dialog.
  std::function<std::string(const std::string& mode, const std::string& caption)> seqDialog;
};

class DialogContext : public virtual EditorContext, public virtual SettingsContext {
 public:
  explicit DialogContext(platform::Host& h);
  ~DialogContext();

  ShellState shell;
  FileDialogHooks dialogs;
  RecoveryLinks recoveryLinks;
  // The main window "Zephyra" (the shell makes it; null before that and after it closed).
  std::unique_ptr<MainFrame> main;
  // This layer's windows: created when loaded, destroyed when unloaded (null while not loaded).
  std::unique_ptr<File_Syx> fileSyx;
  std::unique_ptr<File_Seq> fileSeq;
  std::unique_ptr<Input_Dlg> inputDlg;
  std::unique_ptr<Help> help;
};

}  // namespace zephyra
