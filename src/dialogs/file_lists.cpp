#include "dialogs/file_lists.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "dialogs/file_paths.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/input_dlg.h"
#include "dialogs/settings_file.h"
#include "platform/host.h"

namespace zephyra {

namespace {

using platform::FileSystem;
using platform::FsError;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
namespace fserr = platform::fserr;

const char Sep = FileSystem::separator();

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string indent(std::size_t depth) { return std::string(2 * depth, ' '); }

}  // namespace

// ---- list models --------------------------------------------------------------------------------

void DriveListModel::refresh(FileSystem& fs) {
  drives.clear();
  for (const std::string& d : fs.drives()) drives.push_back(NormalDir(d));
  if (drives.empty()) drives.push_back(std::string(1, Sep));
}

int DriveListModel::indexOf(const std::string& drive) const {
  auto it = std::find(drives.begin(), drives.end(), drive);
  return it == drives.end() ? -1 : static_cast<int>(it - drives.begin());
}

FsError DirListModel::setPath(FileSystem& fs, const std::string& folder) {
  const std::string target = NormalDir(folder);
  platform::ListResult r = fs.listDirs(target);
  if (r.error) return r.error;
  path = target;
  entries.clear();
  labels.clear();
  entries.push_back(std::string(1, Sep));
  labels.push_back(std::string(1, Sep));
  std::string at;
  const std::vector<std::string> parts = PathComponents(target);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    at += Sep + parts[i];
    entries.push_back(at);
    labels.push_back(indent(i + 1) + parts[i]);
  }
  pathRow = static_cast<int>(entries.size()) - 1;
  for (const std::string& d : r.names) {
    if (d.empty() || d[0] == '.') continue;  // hidden folders
    entries.push_back(JoinPath(target, d));
    labels.push_back(indent(parts.size() + 1) + d);
  }
  return {};
}

std::string DirListModel::entry(int row) const {
  if (row < 0 || row >= static_cast<int>(entries.size())) return path;
  return entries[static_cast<std::size_t>(row)];
}

FsError FileListModel::setPath(FileSystem& fs, const std::string& folder) {
  platform::ListResult r = fs.listFiles(NormalDir(folder), pattern.empty() ? "*" : pattern);
  if (r.error) return r.error;
  path = NormalDir(folder);
  names = std::move(r.names);
  return {};
}

FsError FileListModel::refresh(FileSystem& fs) { return setPath(fs, path); }

// ---- the browser --------------------------------------------------------------------------------

FileBrowser::FileBrowser(DialogContext& p, ui::Form& form, FileBrowserControls c, std::string& dirSetting,
                         std::string pattern, std::vector<std::string> filterItems)
    : p_(p),
      form_(form),
      c_(c),
      dirSetting_(dirSetting),
      pattern_(std::move(pattern)),
      filterItems_(std::move(filterItems)) {
  files_.pattern = pattern_;
  wire();
}

FileBrowser::~FileBrowser() { *alive_ = false; }

void FileBrowser::wire() {
  c_.filter->onClick = [this] { filterClick(); };
  c_.drives->onChange = [this] { driveChange(); };
  c_.drives->onClick = [this] { driveChange(); };
  // A press on a folder makes it the selection; a double click or Space opens it.
  auto selectDir = [this] {
    if (c_.dirs->listIndex < 0) return;
    LastSelected = dirs_.entry(c_.dirs->listIndex);
    LastSelectedKind = "Dir";
    LastSelectedFolder.clear();
  };
  c_.dirs->onMouseDown = [selectDir](const ui::MouseEvent&) { selectDir(); };
  c_.dirs->onClick = selectDir;
  c_.dirs->onDblClick = [this] { changeDir(dirs_.entry(c_.dirs->listIndex)); };
  c_.dirs->onKeyDown = [this](ui::KeyEvent& e) {
    if (e.keyCode != ui::keys::Space) return;
    e.handled = true;
    changeDir(dirs_.entry(c_.dirs->listIndex));
  };
  c_.up3d->onMouseDown = c_.up->onMouseDown = [this](const ui::MouseEvent&) { Updir_MouseDown(); };
  c_.up3d->onMouseUp = c_.up->onMouseUp = [this](const ui::MouseEvent&) { Button_MouseUp(*c_.up3d, *c_.up); };
  c_.new3d->onMouseDown = c_.newDir->onMouseDown = [this](const ui::MouseEvent&) { Newdir_MouseDown(); };
  c_.new3d->onMouseUp = c_.newDir->onMouseUp = [this](const ui::MouseEvent&) {
    Button_MouseUp(*c_.new3d, *c_.newDir);
  };
  c_.del3d->onMouseDown = c_.del->onMouseDown = [this](const ui::MouseEvent&) { Delete_MouseDown(); };
  c_.del3d->onMouseUp = c_.del->onMouseUp = [this](const ui::MouseEvent&) { Button_MouseUp(*c_.del3d, *c_.del); };
}

void FileBrowser::open() {
  drivesModel_.refresh(p_.fs());
  fillDrives();
  // The remembered folder, or the nearest one that can be read.
  FileSystem& fs = p_.fs();
  std::vector<std::string> candidates;
  if (!TrimName(dirSetting_).empty()) candidates.push_back(TrimName(dirSetting_));
  candidates.push_back(fs.currentDir());
  if (const char* home = std::getenv("HOME")) candidates.emplace_back(home);
  candidates.emplace_back(1, Sep);
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    // A remembered folder that is gone: its nearest ancestor that can be read.
    std::string at = NormalDir(c);
    bool listed = false;
    for (;;) {
      if (!dirs_.setPath(fs, at)) {
        listed = true;
        break;
      }
      if (at.size() <= 1) break;
      at = NormalDir(UpDirectory(at));
    }
    if (listed) break;
  }
  files_.pattern = pattern_;
  files_.setPath(fs, dirs_.path);
  fillDirs();
  c_.filter->items = filterItems_;
  c_.filter->listIndex = 0;
  c_.filter->text = filterItems_.empty() ? std::string() : filterItems_[0];
  filterClick();
  LastSelected.clear();
  LastSelectedKind.clear();
  LastSelectedFolder.clear();
  LastDrive = DriveOf(drivesModel_.drives, dirs_.path);
  c_.drives->listIndex = drivesModel_.indexOf(LastDrive);
  c_.drives->text = LastDrive;
  dirSetting_ = dirs_.path;
}

void FileBrowser::fillDrives() {
  c_.drives->items = drivesModel_.drives;
  c_.drives->listIndex = drivesModel_.indexOf(DriveOf(drivesModel_.drives, dirs_.path));
}

void FileBrowser::fillDirs() {
  c_.dirs->items = dirs_.labels;
  c_.dirs->listIndex = dirs_.pathRow;
  c_.dirs->topIndex = 0;
  c_.dirLabel->caption = dirs_.path;
  fillFiles();
}

void FileBrowser::fillFiles() {
  c_.files->items = files_.names;
  c_.files->listIndex = -1;
  c_.files->topIndex = 0;
}

bool FileBrowser::moveTo(const std::string& folder, const std::string& notReadyText) {
  FileSystem& fs = p_.fs();
  for (;;) {
    FsError e = dirs_.setPath(fs, folder);
    if (!e) {
      FileListModel next = files_;
      e = next.setPath(fs, dirs_.path);
      if (!e) {
        files_ = std::move(next);
        fillDirs();
        dirSetting_ = dirs_.path;
        LastDrive = DriveOf(drivesModel_.drives, dirs_.path);
        c_.drives->listIndex = drivesModel_.indexOf(LastDrive);
        c_.drives->text = LastDrive;
        return true;
      }
    }
    if (!FolderNotReadable(e.number)) {
      // Anything else leaves the lists where they were.
      dirs_.setPath(fs, dirSetting_);
      fillDirs();
      return false;
    }
    if (p_.host.messageBox(notReadyText, MsgButtons::RetryCancel, MsgIcon::Critical) == MsgAnswer::Retry) continue;
    // Back to the last folder that could be read.
    dirs_.setPath(fs, dirSetting_);
    files_.setPath(fs, dirs_.path);
    fillDirs();
    LastDrive = DriveOf(drivesModel_.drives, dirs_.path);
    c_.drives->listIndex = drivesModel_.indexOf(LastDrive);
    c_.drives->text = LastDrive;
    return false;
  }
}

bool FileBrowser::changeDir(const std::string& folder) {
  return moveTo(folder, "Drive not ready or not available.");
}

void FileBrowser::driveChange() {
  const int i = c_.drives->listIndex;
  if (i < 0 || i >= static_cast<int>(drivesModel_.drives.size())) return;
  const std::string drive = drivesModel_.drives[static_cast<std::size_t>(i)];
  if (drive == DriveOf(drivesModel_.drives, dirs_.path) && dirs_.path == drive) return;
  moveTo(drive, "Drive not ready or unavailable.");
}

void FileBrowser::filterClick() {
  setPattern(c_.filter->listIndex == 1 ? "*.*" : pattern_);
}

void FileBrowser::setPattern(const std::string& pattern) {
  files_.pattern = pattern;
  files_.refresh(p_.fs());
  fillFiles();
  c_.name->text = pattern;
  c_.name->selLength = 0;  // the text was replaced: nothing of it is selected
}

void FileBrowser::refreshFiles() {
  files_.refresh(p_.fs());
  fillFiles();
}

std::string FileBrowser::highlightedFile() const {
  const int i = c_.files->listIndex;
  if (i < 0 || i >= static_cast<int>(c_.files->items.size())) return {};
  return c_.files->items[static_cast<std::size_t>(i)];
}

void FileBrowser::selectFile(const std::string& name) {
  c_.name->text = name;
  c_.name->selLength = 0;
  LastSelected = name;
  LastSelectedKind = "File";
  LastSelectedFolder = dirs_.path;
}

FileBrowser::Handed FileBrowser::handName(const std::string& typed) {
  Handed h;
  const std::string t = TrimName(typed);
  const auto slash = t.find_last_of(Sep);
  std::string folderPart = slash == std::string::npos ? std::string() : t.substr(0, slash + 1);
  std::string namePart = slash == std::string::npos ? t : t.substr(slash + 1);
  if (!folderPart.empty()) {
    const std::string target = folderPart[0] == Sep ? NormalDir(folderPart) : NormalDir(JoinPath(dirs_.path, folderPart));
    if (!p_.fs().dirExists(target)) {
      h.error = FileSystem::error(fserr::PathNotFound);
      return h;
    }
    if (!changeDir(target)) {
      h.navigated = true;
      return h;
    }
  }
  h.folder = dirs_.path;
  if (HasWildcards(namePart)) {
    setPattern(namePart);
    h.navigated = true;
    return h;
  }
  if (namePart.empty()) {
    h.navigated = !folderPart.empty();
    return h;
  }
  h.name = namePart;
  return h;
}

// ---- picture buttons ----------------------------------------------------------------------------

void FileBrowser::press(ui::Control& frame, ui::Control& icon) {
  frame.picture = ButtonPressed;
  icon.left = 4;
  icon.top = 4;
}

void FileBrowser::Button_MouseUp(ui::Control& frame, ui::Control& icon) {
  frame.picture = ButtonRaised;
  icon.left = 3;
  icon.top = 3;
}

void FileBrowser::Updir_MouseDown() {
  press(*c_.up3d, *c_.up);
  if (LastSelected.empty()) {
    p_.host.beep();
    return;
  }
  changeDir(UpDirectory(dirs_.entry(c_.dirs->listIndex)));
  LastSelected = dirs_.path;
  LastSelectedKind = "Dir";
  LastSelectedFolder.clear();
}

void FileBrowser::Newdir_MouseDown() {
  press(*c_.new3d, *c_.newDir);
  if (LastSelected.empty()) {
    p_.host.beep();
    return;
  }
  // The folder the new one goes into: the selected folder, or the folder of the selected file.
  const std::string parent = LastSelectedKind == "Dir" ? LastSelected : dirs_.path;
  // The dialog waits for the answer; meanwhile it takes no clicks of its own.
  const bool wasEnabled = form_.enabled;
  form_.enabled = false;
  const std::shared_ptr<bool> alive = alive_;
  DialogContext& p = p_;
  std::string answer = InputText(p, std::string("Please enter a name for the new folder in:") + '\r' + parent,
                                 "Create new folder", "folder");
  while (!answer.empty()) {
    // The folder is created as the name was typed, inside the folder as it is spelt.
    const FsError e = p.fs().makeDir(JoinPath(AddBackslash(parent), answer));
    if (!e) break;
    answer = InputText(p, "A folder or file of the given name already exists!!\n\nPlease enter another name:",
                       "Create new directory", answer);
  }
  if (!*alive) return;
  form_.enabled = wasEnabled;
  dirs_.setPath(p_.fs(), dirs_.path);
  fillDirs();
}

void FileBrowser::Delete_MouseDown() {
  press(*c_.del3d, *c_.del);
  if (LastSelected.empty()) {
    p_.host.beep();
    return;
  }
  const std::string shown = upper(LastSelected);
  if (p_.host.messageBox("Delete " + shown + " ?", MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
    Button_MouseUp(*c_.del3d, *c_.del);
    return;
  }
  if (LastSelectedKind == "File") {
    // Exactly the entry the question named, in the folder it was chosen in.
    const std::string folder = LastSelectedFolder.empty() ? dirs_.path : LastSelectedFolder;
    if (p_.fs().deleteFile(JoinPath(folder, LastSelected))) {
      p_.host.messageBox(shown + " could not be deleted.", MsgButtons::OK, MsgIcon::None);
    } else {
      refreshFiles();
    }
  } else if (LastSelectedKind == "Dir") {
    if (p_.fs().removeDir(LastSelected)) {
      p_.host.messageBox(shown + " could not be removed. The directory is not empty.", MsgButtons::OK,
                         MsgIcon::None);
    } else {
      // The lists' own folder may have been the one removed: they go to the nearest that is left.
      std::string at = dirs_.path;
      while (dirs_.setPath(p_.fs(), at) && at.size() > 1) at = NormalDir(UpDirectory(at));
      files_.setPath(p_.fs(), dirs_.path);
      fillDirs();
      dirSetting_ = dirs_.path;
      LastSelected = dirs_.path;
    }
  }
  Button_MouseUp(*c_.del3d, *c_.del);
}

// ---- layout -------------------------------------------------------------------------------------

void StyleBox(ui::Control& c) {
  c.backColor = ui::colors::White;
  c.foreColor = ui::colors::Black;
}

void StylePictureButton(DialogContext& p, ui::Control& frame, ui::Control& icon, int left, int top,
                        const ui::PictureRef& iconPicture) {
  ui::placeTwips(p.host, frame, left, top, 330, 330);
  frame.picture = ButtonRaised;
  frame.backColor = ui::colors::DarkGrey;
  frame.tabStop = false;
  icon.container = &frame;
  icon.left = 3;
  icon.top = 3;
  icon.width = 14;
  icon.height = 14;
  icon.picture = iconPicture;
  icon.transparent = true;
  icon.tabStop = false;
}

// ---- waiting ------------------------------------------------------------------------------------

void WaitForDialog(DialogContext& p) {
  while (!p.shell.ActiveDialog.empty()) p.host.doEvents();
}

namespace {

// The tone dialog. A load confirmed in an open "Open" dialog may ask to save the tone it is
// about to replace: then a second dialog asks for that file name while the first one waits
// (disabled), and the first one gets dialog mode back afterwards.
std::string runToneDialog(DialogContext& p, const std::string& mode, const std::string& caption) {
  std::unique_ptr<File_Syx> outer;
  const std::string outerMode = p.shell.ToneDialogMode;
  const auto outerBackupTone = p.tone.BackupTone;
  const auto outerBackupPatch = p.tone.BackupPatch;
  const bool outerLoading = p.tone.LoadingTone;
  if (p.fileSyx && p.fileSyx->visible) {
    if (mode != "SaveAs") return {};
    outer = std::move(p.fileSyx);
    outer->enabled = false;
  } else if (!p.shell.ActiveDialog.empty()) {
    return {};  // another dialog holds dialog mode: it could not be answered meanwhile
  }
  p.shell.ToneDialogMode = mode;
  p.shell.ToneDialogCaption = caption;
  ShowToneDialog(p);
  if (mode == "Open") return {};  // the dialog loads the file itself
  WaitForDialog(p);
  std::string chosen = p.shell.ToneDialogCancelled ? std::string() : p.shell.ToneDialogPath;
  if (outer) {
    p.fileSyx = std::move(outer);  // the second dialog has closed; it goes now
    p.shell.ToneDialogMode = outerMode;
    p.tone.BackupTone = outerBackupTone;
    p.tone.BackupPatch = outerBackupPatch;
    p.tone.LoadingTone = outerLoading;
    p.fileSyx->Resume();
  }
  return chosen;
}

std::string runSequenceDialog(DialogContext& p, const std::string& mode) {
  if (!p.shell.ActiveDialog.empty() || (p.fileSeq && p.fileSeq->visible)) return {};
  p.shell.SequenceDialogMode = mode;
  ShowSequenceDialog(p);
  if (mode != "SaveAs") return {};
  WaitForDialog(p);
  return p.shell.SequenceDialogCancelled ? std::string() : p.shell.SequenceDialogPath;
}

}  // namespace

void InstallFileDialogs(DialogContext& p) {
  DialogContext* pp = &p;
  p.dialogs.toneDialog = [pp](const std::string& mode, const std::string& caption) {
    return runToneDialog(*pp, mode, caption);
  };
  p.dialogs.seqDialog = [pp](const std::string& mode, const std::string&) { return runSequenceDialog(*pp, mode); };
}

}  // namespace zephyra
