#pragma once
// The browsing part that the tone and the sequence file dialog share: the drive, directory and
// file list models over the FileSystem, and FileBrowser, which drives the
// name box, the three lists, the type filter and the three picture buttons (up one directory,
// new folder, delete) of a dialog. Also the dialog hooks the rest of the program calls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/file_paths.h"
#include "platform/fs.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

// ---- list models --------------------------------------------------------------------------------

// Roots and mounted volumes.
struct DriveListModel {
  std::vector<std::string> drives;
  void refresh(platform::FileSystem& fs);
  int indexOf(const std::string& drive) const;
};

// A folder shown as the classic directory list does: its ancestors from the root down to the
// folder itself, then its subfolders (hidden folders left out), each indented by its depth.
struct DirListModel {
  std::string path;                  // the folder (NormalDir form)
  std::vector<std::string> entries;  // full paths, in the order shown
  std::vector<std::string> labels;   // what each row shows
  int pathRow = 0;                   // the row of `path`
  // Lists `folder`; on an error nothing changes.
  platform::FsError setPath(platform::FileSystem& fs, const std::string& folder);
  std::string entry(int row) const;
};

// The files of a folder that match a pattern.
struct FileListModel {
  std::string path, pattern;
  std::vector<std::string> names;
  platform::FsError setPath(platform::FileSystem& fs, const std::string& folder);
  platform::FsError refresh(platform::FileSystem& fs);
};

// ---- the shared part of a file dialog -------------------------------------------------------------

struct FileBrowserControls {
  ui::Control* name = nullptr;     // the file name box
  ui::Control* files = nullptr;    // file list
  ui::Control* filter = nullptr;   // drop-down list of file types
  ui::Control* dirs = nullptr;     // directory list
  ui::Control* dirLabel = nullptr; // hidden label holding the folder path
  ui::Control* drives = nullptr;   // drive list
  ui::Control *up3d = nullptr, *up = nullptr;    // picture buttons: frame and icon
  ui::Control *new3d = nullptr, *newDir = nullptr;
  ui::Control *del3d = nullptr, *del = nullptr;
};

class FileBrowser {
 public:
  // dirSetting: the remembered start folder (ToneDir or SequenceDir); it follows every folder
  // change that could be read. pattern: "*.syx" or "*.seq"; filterItems: the two filter texts.
  FileBrowser(DialogContext& p, ui::Form& form, FileBrowserControls c, std::string& dirSetting, std::string pattern,
              std::vector<std::string> filterItems);
  ~FileBrowser();
  FileBrowser(const FileBrowser&) = delete;
  FileBrowser& operator=(const FileBrowser&) = delete;

  // Opening: the lists at the remembered folder (or the nearest one that can be read), the
  // filter on its first entry, nothing selected.
  void open();

  // The folder the lists show.
  const std::string& dirPath() const { return dirs_.path; }
  const FileListModel& fileModel() const { return files_; }
  const FileBrowserControls& controls() const { return c_; }
  const DirListModel& dirModel() const { return dirs_; }

  // Moves the directory list (and the file list with it). A folder that cannot be read asks
  // "Drive not ready or not available." (Retry, Cancel); Cancel goes back to the last folder
  // that could be read. True when the lists show `folder`.
  bool changeDir(const std::string& folder);
  // The drive list changed: the lists move to the drive's root ("Drive not ready or
  // unavailable." when it cannot be read).
  void driveChange();
  // The filter: entry 0 = the dialog's pattern, entry 1 = "*.*"; the name box shows it.
  void filterClick();
  void setPattern(const std::string& pattern);
  void refreshFiles();

  // The file list entry at its highlight ("" for none).
  std::string highlightedFile() const;
  // A file entry was chosen for a preview: the name box shows it and it becomes the selection.
  void selectFile(const std::string& name);

  // Hands a typed name to the lists, as OK does: a path part moves the lists, wildcards change
  // the pattern. Returns the bare name left ("" when the name only moved the lists or changed
  // the pattern); errorNumber != 0 when a folder of the name does not exist.
  struct Handed {
    std::string folder, name;
    bool navigated = false;  // the name was a pattern or a folder only
    platform::FsError error;
  };
  Handed handName(const std::string& typed);

  // The last entry clicked: a file name (kind "File", with the folder it was clicked in) or a
  // folder's full path (kind "Dir"). Empty when the dialog opens.
  std::string LastSelected, LastSelectedKind, LastSelectedFolder;
  std::string LastDrive;

  // Picture buttons (a press on the frame acts as a press on the icon).
  void Updir_MouseDown();
  void Newdir_MouseDown();
  void Delete_MouseDown();
  void Button_MouseUp(ui::Control& frame, ui::Control& icon);

 private:
  void wire();
  void fillDirs();
  void fillFiles();
  void fillDrives();
  void press(ui::Control& frame, ui::Control& icon);
  bool moveTo(const std::string& folder, const std::string& notReadyText);

  DialogContext& p_;
  ui::Form& form_;
  FileBrowserControls c_;
  std::string& dirSetting_;
  std::string pattern_;
  std::vector<std::string> filterItems_;
  DriveListModel drivesModel_;
  DirListModel dirs_;
  FileListModel files_;
  // False once the dialog is gone: the input box of New folder waits with window events running,
  // and a shut-down meanwhile may end the dialog.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The look shared by the dialogs (their captions: ui::styleCaption): white boxes and lists, and a
// picture button (frame + 14 x 14 icon at 3, 3).
void StyleBox(ui::Control& c);
void StylePictureButton(DialogContext& p, ui::Control& frame, ui::Control& icon, int left, int top,
                        const ui::PictureRef& iconPicture);

// The pictures of the picture buttons.
inline const ui::PictureRef ButtonRaised{"Button_Up3D", -1};
inline const ui::PictureRef ButtonPressed{"Button_Dn3D", -1};

// Lets window events run until no dialog holds dialog mode.
void WaitForDialog(DialogContext& p);
// Connects p.dialogs.toneDialog / seqDialog to the two file dialogs: "Open" shows the dialog and
// returns at once (the dialog loads the chosen file itself); "SaveAs" (and the tone dialog's
// "OpenPath" and "Folder") waits until it closes and returns the chosen path ("" when cancelled).
void InstallFileDialogs(DialogContext& p);

}  // namespace zephyra
