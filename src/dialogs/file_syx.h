#pragma once
// The tone file dialog "File_Syx": browses folders for tone files, previews the clicked file
// in the live tone (sent, with a check note or the sequence after it), opens the chosen file
// ("Open") or names the file to save ("SaveAs"). For the Library it only names a path: a file or
// a folder to open ("OpenPath"; a typed folder path is taken as it is) or a folder ("Folder";
// OK with an empty name takes the folder shown). Cancel puts back the tone of the moment the
// dialog opened, as every mode but "Open" does on OK.
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/file_dialog_frame.h"
#include "dialogs/file_lists.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

class File_Syx : public ui::Form {
 public:
  explicit File_Syx(DialogContext& p);
  ~File_Syx() override;

  DialogContext& program;

  // ---- controls ------------------------------------------------------------------------------
  ui::Control Label1{*this, "Label1", ui::Kind::Label};
  ui::Control FD_Syx_FName{*this, "FD_Syx_FName", ui::Kind::TextBox};
  ui::Control FD_Syx_Files{*this, "FD_Syx_Files", ui::Kind::FileList};
  ui::Control Label4{*this, "Label4", ui::Kind::Label};
  ui::Control FD_Syx_Filter{*this, "FD_Syx_Filter", ui::Kind::Combo};
  ui::Control Label2{*this, "Label2", ui::Kind::Label};
  ui::Control FD_Syx_Dirs{*this, "FD_Syx_Dirs", ui::Kind::DirList};
  ui::Control FD_Syx_Dir{*this, "FD_Syx_Dir", ui::Kind::Label};
  ui::Control Button_Updir3D{*this, "Button_Updir3D", ui::Kind::Picture};
  ui::Control Button_Updir{*this, "Button_Updir", ui::Kind::Image};
  ui::Control Button_Newdir3D{*this, "Button_Newdir3D", ui::Kind::Picture};
  ui::Control Button_Newdir{*this, "Button_Newdir", ui::Kind::Image};
  ui::Control Button_Delete3D{*this, "Button_Delete3D", ui::Kind::Picture};
  ui::Control Button_Delete{*this, "Button_Delete", ui::Kind::Image};
  ui::Control Label3{*this, "Label3", ui::Kind::Label};
  ui::Control FD_Syx_Drives{*this, "FD_Syx_Drives", ui::Kind::DriveList};
  ui::Control FD_Syx_OK{*this, "FD_Syx_OK", ui::Kind::Button};
  ui::Control FD_Syx_Cancel{*this, "FD_Syx_Cancel", ui::Kind::Button};
  ui::Control Label5{*this, "Label5", ui::Kind::Label};
  ui::Control Shape1{*this, "Shape1", ui::Kind::Shape};
  ui::Control FD_Syx_Autosend{*this, "FD_Syx_Autosend", ui::Kind::CheckBox};
  ui::Control Play_CB{*this, "Play_CB", ui::Kind::CheckBox};
  ui::Control Soundcheck_OB0{*this, "Soundcheck_OB", ui::Kind::Option, 0};
  ui::Control Label6{*this, "Label6", ui::Kind::Label};
  ui::Control SoundCheck_Note_List{*this, "SoundCheck_Note_List", ui::Kind::Combo};
  ui::Control Label7{*this, "Label7", ui::Kind::Label};
  ui::Control SoundCheck_Velocity_List{*this, "SoundCheck_Velocity_List", ui::Kind::Combo};
  ui::Control Soundcheck_OB1{*this, "Soundcheck_OB", ui::Kind::Option, 1};
  ui::Control FD_Seq_Start{*this, "FD_Seq_Start", ui::Kind::Picture};
  ui::Control FD_Seq_Start_Pic{*this, "FD_Seq_Start_Pic", ui::Kind::Image};
  ui::Control FD_Seq_Stop{*this, "FD_Seq_Stop", ui::Kind::Picture};
  ui::Control FD_Seq_Stop_Pic{*this, "FD_Seq_Stop_Pic", ui::Kind::Image};

  ui::Control& Soundcheck_OB(int i) { return i == 0 ? Soundcheck_OB0 : Soundcheck_OB1; }

  FileBrowser browser;

  // ---- opening and closing -------------------------------------------------------------------
  // Everything the dialog does when it opens (mode from ToneDialogMode).
  void Form_Load();
  // Closing, however it happens: the preview options written back, notes off, dialog mode ends.
  void Form_Unload();
  // Takes dialog mode and the display timer back after a second tone dialog (Save As, asked for
  // while this one loads a file) has closed.
  void Resume();

  // ---- events --------------------------------------------------------------------------------
  void FD_Syx_Files_MouseDown(const ui::MouseEvent& e);
  void FD_Syx_Files_MouseUp(const ui::MouseEvent& e);
  void FD_Syx_Files_KeyDown(ui::KeyEvent& e);
  void FD_Syx_Files_DblClick();
  void FD_Syx_OK_Click();
  void FD_Syx_Cancel_Click();
  void FD_Syx_Autosend_Click();
  void Play_CB_Click();
  void Soundcheck_OB_Click(int index);
  void SoundCheck_Note_List_Click();
  void SoundCheck_Velocity_List_Click();
  void FD_Seq_Start_Click();
  void FD_Seq_Stop_Click();
  void FD_Seq_Stop_MouseUp();
  void Form_KeyDown(ui::KeyEvent& e);

  // The file named in the name box (or the highlighted entry) is previewed.
  void Preview(const std::string& name);

  bool FileDialogDone = false;

 private:
  void okSteps(bool doubleClick);
  // The Library's modes "OpenPath" and "Folder".
  bool pathOnly() const;
  // The path the name box names in those modes (into ToneDialogPath); false, with the lists
  // moved or a message shown, when it names none.
  bool choosePath();
  void restoreBackup(bool send);
  void closeDialog();
  void setPlayControls();
  void showStartStop(bool enabledIcons);
  void selectOption(int index);
  bool sequenceAvailable() const;
  SequenceButtons sequenceButtons() { return {FD_Seq_Start, FD_Seq_Start_Pic, FD_Seq_Stop, FD_Seq_Stop_Pic}; }

  bool closing_ = false;
  // The mouse button that started a preview is still down: its release ends the check note.
  bool previewHeld_ = false;
  std::uint64_t previewGeneration_ = 0;
  // The preview whose check note is within its shortest period (one display-timer period after
  // the Note On); 0 for none.
  std::uint64_t shortestNote_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the tone file dialog in the mode ToneDialogMode (dialog mode "File_Syx"), without
// waiting for it.
void ShowToneDialog(DialogContext& p);

}  // namespace zephyra
