#pragma once
// The sequence file dialog "File_Seq": browses folders for sequence files, previews the clicked
// file in the live sequence (drawn in its preview picture, played with Auto Play), opens the
// chosen file ("Open") or names the file to save ("SaveAs"). Cancel puts back the sequence of
// the moment the dialog opened.
#include <memory>
#include <string>

#include "dialogs/file_dialog_frame.h"
#include "dialogs/file_lists.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

class File_Seq : public ui::Form {
 public:
  explicit File_Seq(DialogContext& p);
  ~File_Seq() override;

  DialogContext& program;

  // ---- controls ------------------------------------------------------------------------------
  ui::Control Label1{*this, "Label1", ui::Kind::Label};
  ui::Control FD_Seq_FName{*this, "FD_Seq_FName", ui::Kind::TextBox};
  ui::Control FD_Seq_Files{*this, "FD_Seq_Files", ui::Kind::FileList};
  ui::Control Label4{*this, "Label4", ui::Kind::Label};
  ui::Control FD_Seq_Filter{*this, "FD_Seq_Filter", ui::Kind::Combo};
  ui::Control Label2{*this, "Label2", ui::Kind::Label};
  ui::Control FD_Seq_Dirs{*this, "FD_Seq_Dirs", ui::Kind::DirList};
  ui::Control FD_Seq_Dir{*this, "FD_Seq_Dir", ui::Kind::Label};
  ui::Control Button_Updir3D{*this, "Button_Updir3D", ui::Kind::Picture};
  ui::Control Button_Updir{*this, "Button_Updir", ui::Kind::Image};
  ui::Control Button_Newdir3D{*this, "Button_Newdir3D", ui::Kind::Picture};
  ui::Control Button_Newdir{*this, "Button_Newdir", ui::Kind::Image};
  ui::Control Button_Delete3D{*this, "Button_Delete3D", ui::Kind::Picture};
  ui::Control Button_Delete{*this, "Button_Delete", ui::Kind::Image};
  ui::Control Label3{*this, "Label3", ui::Kind::Label};
  ui::Control FD_Seq_Drives{*this, "FD_Seq_Drives", ui::Kind::DriveList};
  ui::Control FD_Seq_OK{*this, "FD_Seq_OK", ui::Kind::Button};
  ui::Control FD_Seq_Cancel{*this, "FD_Seq_Cancel", ui::Kind::Button};
  ui::Control Label5{*this, "Label5", ui::Kind::Label};
  ui::Control Shape1{*this, "Shape1", ui::Kind::Shape};
  ui::Control Play_CB{*this, "Play_CB", ui::Kind::CheckBox};
  ui::Control FD_Seq_Start{*this, "FD_Seq_Start", ui::Kind::Picture};
  ui::Control FD_Seq_Start_Pic{*this, "FD_Seq_Start_Pic", ui::Kind::Image};
  ui::Control FD_Seq_Stop{*this, "FD_Seq_Stop", ui::Kind::Picture};
  ui::Control FD_Seq_Stop_Pic{*this, "FD_Seq_Stop_Pic", ui::Kind::Image};
  ui::Control Label6{*this, "Label6", ui::Kind::Label};
  ui::Control Preview{*this, "Preview", ui::Kind::Picture};

  FileBrowser browser;

  void Form_Load();
  void Form_Unload();

  void FD_Seq_Files_MouseDown(const ui::MouseEvent& e);
  void FD_Seq_Files_KeyDown(ui::KeyEvent& e);
  void FD_Seq_Files_DblClick();
  void FD_Seq_OK_Click();
  void FD_Seq_Cancel_Click();
  void Play_CB_Click();
  void FD_Seq_Start_Click();
  void FD_Seq_Stop_Click();
  void FD_Seq_Stop_MouseUp();
  void Form_KeyDown(ui::KeyEvent& e);

  // Loads the named file of the list into the live sequence and draws it in Preview.
  void PreviewFile(const std::string& name);

  bool FileDialogDone = false;

 private:
  void okSteps(bool doubleClick);
  void restoreBackup();
  void closeDialog();
  void showWindowTitle();
  SequenceButtons sequenceButtons() { return {FD_Seq_Start, FD_Seq_Start_Pic, FD_Seq_Stop, FD_Seq_Stop_Pic}; }

  bool closing_ = false;
};

// Shows the sequence file dialog in the mode SequenceDialogMode (dialog mode "File_Seq"),
// without waiting for it.
void ShowSequenceDialog(DialogContext& p);

// A recent sequence file entry, index 0..3 (Menu_File_Seq_1 .. Menu_File_Seq_4).
void Menu_File_Seq_Recent_Click(DialogContext& p, int index);

}  // namespace zephyra
