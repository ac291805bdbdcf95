// The Library window's files: opening a file or a folder, saving as a bank or a cartridge,
// exporting single files.
#include "library/library_window.h"

#include <algorithm>

#include "library/library_window_detail.h"
#include "platform/fs.h"

namespace zephyra {

using namespace library_detail;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// ---- opening --------------------------------------------------------------------------------------

bool LibraryWindow::confirmDiscard() {
  // True tells the caller to go on and replace or close the library.
  if (!library_.changed()) return true;
  const MsgAnswer a = host_.messageBox("Save actual LIBRARY first?", MsgButtons::YesNoCancel, MsgIcon::Question);
  // The answer Yes counts only if the save succeeds: a Save As dialog left without a name returns
  // false here and stops the caller, so the changes stay.
  if (a == MsgAnswer::Yes) return Save();
  return a == MsgAnswer::No;
}

bool LibraryWindow::confirmClose() { return confirmDiscard(); }

// The question comes first; openNow itself replaces the library without asking.
bool LibraryWindow::openPath(const std::string& path) { return confirmDiscard() && openNow(path); }

bool LibraryWindow::openNow(const std::string& path) {
  platform::FileSystem& fs = host_.fs();
  const LibraryStatus s = fs.dirExists(path) ? library_.openFolder(fs, path) : library_.openFile(fs, path);
  // On failure the function leaves before touching the list, the filter or the audition.
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  // The auditioned slot, the compared slot and the row numbers all belong to the library just
  // replaced.
  auditionSlot_.reset();
  if (comparing()) closeCompare();
  Lib_Filter.text.clear();
  Lib_Slots.listIndex = -1;
  Lib_Slots.selectedRows.clear();
  Lib_Slots.topIndex = 0;
  showStatus(tonesText(library_.size()));
  // Must come before rowOf(0), which looks up the first slot in the rows of the new library.
  refreshView();
  // The list has the keys, with slot 1 selected (not listened to: that takes a click or a key).
  if (const int row = rowOf(0); row >= 0) {
    // Set by hand rather than through selectSlot, which would also audition the slot.
    Lib_Slots.listIndex = row;
    Lib_Slots.selectedRows = {row};
    anchorRow_ = row;
    updateCommands();
  }
  Lib_Slots.setFocus();
  // Damaged or skipped parts do not make the opening fail: the window is already showing the tones
  // that were read, and the result is still true.
  if (const std::size_t n = library_.damagedMessages()) {
    host_.messageBox(library_.displayName() + " was read with damaged parts: " +
                         (n == 1 ? std::string("1 message in it is") : std::to_string(n) + " messages in it are") +
                         " no JX-8P tone (or out of place) and " + (n == 1 ? "was" : "were") +
                         " passed over, so the tones after it may not be in their memories.\n\n" +
                         "Save will ask for a new name: the file itself stays as it is.",
                     MsgButtons::OK, MsgIcon::Exclamation);
  }
  if (!library_.skippedFiles().empty()) {
    std::string text = "These files hold no complete JX-8P tone and were passed over:\n";
    for (const std::string& f : library_.skippedFiles()) text += "\n" + f;
    host_.messageBox(text, MsgButtons::OK, MsgIcon::Information);
  }
  return true;
}

void LibraryWindow::Open() {
  // Asked before the dialog appears, so the chosen path goes straight to openNow; openPath would
  // ask a second time.
  if (!confirmDiscard()) return;
  if (!links_.showToneDialog) return;
  const std::string path = links_.showToneDialog("Open", "Open Library");
  if (!path.empty()) openNow(path);
  refreshView();
}

// ---- saving ---------------------------------------------------------------------------------------

bool LibraryWindow::saveTo(const std::string& path, LibraryFormat format) {
  const LibraryStatus s = library_.save(host_.fs(), path, format);
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  // Read after the save, so the status gives the name the library has now.
  showStatus("Saved " + library_.displayName() +
             (format == LibraryFormat::Bank        ? " as a bank of 32."
              : format == LibraryFormat::Cartridge ? " as a cartridge of 256."
                                                   : " as a file of " + tonesText(library_.size()) + "."));
  refreshView();
  return true;
}

bool LibraryWindow::Save() {
  // The file is written back in the form it was read in: a bank as a bank, a cartridge as a
  // cartridge, a file of tones as a file of tones (with the patch values it had). A folder, a
  // file read with parts passed over, or a bank that has grown past 32 tones asks for a name.
  const std::string& path = library_.path();
  // Without a form of its own the library cannot be written back in place, and Save turns to
  // SaveAs.
  const std::optional<LibraryFormat> own = library_.ownFormat();
  if (path.empty() || !own || !library_.exactForm()) return SaveAs();
  if (*own == LibraryFormat::Bank && library_.size() > LibraryBankSize) return SaveAs();
  return saveTo(path, *own);
}

bool LibraryWindow::SaveAs(std::optional<LibraryFormat> format) {
  if (!links_.showToneDialog) return false;
  // With no format asked for, the size decides: 32 tones still go into a bank, 33 make it a
  // cartridge.
  const LibraryFormat f =
      format.value_or(library_.size() > LibraryBankSize ? LibraryFormat::Cartridge : LibraryFormat::Bank);
  // Repeats only when the user declines to overwrite: No brings the dialog back for another name.
  // Cancel, or a dialog left without a name, returns false, which also stops a confirmDiscard
  // waiting on this save.
  for (;;) {
    const std::string chosen = links_.showToneDialog(
        "SaveAs", f == LibraryFormat::Bank ? "Save Library as Bank" : "Save Library as Cartridge");
    if (chosen.empty()) return false;
    if (host_.fs().fileExists(chosen)) {
      const MsgAnswer a =
          host_.messageBox("File exists: " + chosen + " Overwrite?", MsgButtons::YesNoCancel, MsgIcon::Critical);
      if (a == MsgAnswer::No) continue;
      if (a != MsgAnswer::Yes) return false;
    }
    // A failed write ends the loop too: saveTo reports it and its false goes back to the caller.
    return saveTo(chosen, f);
  }
}

void LibraryWindow::Export() {
  if (library_.size() == 0 || !links_.showToneDialog) return;
  const std::string folder = links_.showToneDialog("Folder", "Export Single Files to Folder");
  if (folder.empty()) return;
  platform::FileSystem& fs = host_.fs();
  // The plan finds the files that exist already before anything is written, so Cancel below leaves
  // the folder untouched.
  const ExportPlan plan = library_.planExport(fs, folder);
  bool overwrite = false;
  if (!plan.conflicts.empty()) {
    std::string text = std::to_string(plan.conflicts.size()) + " of the files exist in " + folder + " already:\n";
    // Keeps the message box to a readable height: of 25 conflicts the first 10 are named, followed
    // by "...".
    const std::size_t shown = std::min<std::size_t>(plan.conflicts.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) text += "\n" + plan.conflicts[i];
    if (shown < plan.conflicts.size()) text += "\n...";
    text += "\n\nReplace them? (No writes the other files only.)";
    const MsgAnswer a = host_.messageBox(text, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a == MsgAnswer::Cancel) return;
    // No goes on with overwrite false, and the existing files are then counted in r.skipped.
    overwrite = a == MsgAnswer::Yes;
  }
  const ExportResult r = library_.exportFiles(fs, plan, overwrite);
  if (r.status) {
    host_.messageBox(r.status.text, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  std::string text = "Exported " + tonesText(r.written) + " to " + folder + ".";
  if (!r.skipped.empty())
    text += " " + std::to_string(r.skipped.size()) + (r.skipped.size() == 1 ? " existing file" : " existing files") +
            " left alone.";
  showStatus(text);
}

}  // namespace zephyra
