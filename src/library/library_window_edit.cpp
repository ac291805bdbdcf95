// The Library window's edit commands (cut, copy, paste, delete, undo, store, rename) and the
// keys of its menus.
#include "library/library_window.h"

#include <algorithm>

#include "library/library_window_detail.h"

namespace zephyra {

using namespace library_detail;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The menu shortcut text of a key ("Ctrl+Shift+Z", "Del", "F2"); "" for keys no menu uses.
std::string shortcutOf(const ui::KeyEvent& e) {
  std::string key;
  // A letter needs Ctrl or Alt: a plain or merely shifted one gives "", so typing passes through
  // Form_KeyDown untouched.
  if (e.keyCode >= 'A' && e.keyCode <= 'Z' && (e.shift & (ui::CtrlKey | ui::AltKey)))
    key = std::string(1, static_cast<char>(e.keyCode));
  else if (e.keyCode == ui::keys::Delete)
    key = "Del";
  else if (e.keyCode >= ui::keys::F1 && e.keyCode < ui::keys::F1 + 12)
    key = "F" + std::to_string(e.keyCode - ui::keys::F1 + 1);
  else
    return {};
  std::string s;
  // The prefixes come in one fixed order because findShortcut compares whole strings: Ctrl and
  // Shift with Z give "Ctrl+Shift+Z", and the menu text must read exactly so.
  if (e.shift & ui::CtrlKey) s += "Ctrl+";
  if (e.shift & ui::AltKey) s += "Alt+";
  if (e.shift & ui::ShiftKey) s += "Shift+";
  return s + key;
}

// Keys a focused text box keeps for its own editing.
bool textEditKey(const std::string& shortcut) {
  for (const char* k : {"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+A", "Del"})
    if (shortcut == k) return true;
  return false;
}

// Searches the menus depth first and returns the first usable item with this shortcut, or nullptr.
// A hidden or disabled item is passed over with its children, so a shortcut inside a disabled
// submenu does not fire.
ui::MenuItem* findShortcut(const std::vector<ui::MenuItem*>& items, const std::string& sc) {
  for (ui::MenuItem* m : items) {
    if (!m->visible || !m->enabled) continue;
    if (!m->isSeparator() && m->children.empty() && m->shortcut == sc) return m;
    if (ui::MenuItem* f = findShortcut(m->children, sc)) return f;
  }
  return nullptr;
}

}  // namespace

// ---- arranging ------------------------------------------------------------------------------------

void LibraryWindow::afterEdit(const std::vector<std::size_t>& select, std::optional<std::size_t> current) {
  // Slot numbers changed: the auditioned tone stays in the Editor (Escape still restores), but
  // it is no longer tied to a slot.
  auditionSlot_.reset();
  // The old row numbers mean nothing once the rows are rebuilt, so they are dropped first;
  // selectSlots sets them again from slot numbers.
  Lib_Slots.listIndex = -1;
  Lib_Slots.selectedRows.clear();
  rebuildRows();
  std::vector<std::size_t> valid;
  for (std::size_t s : select)
    if (s < library_.size()) valid.push_back(s);
  // The wanted slot may have gone with the edit: after cutting slots 30 and 31 (counted from 0) of
  // 32, current is 30 with 30 slots left and becomes 29. An empty library has no current slot.
  if (current && *current >= library_.size())
    current = library_.size() ? std::optional(library_.size() - 1) : std::nullopt;
  if (valid.empty() && current) valid.push_back(*current);
  selectSlots(valid, current);
  if (compareSlot_ && *compareSlot_ >= library_.size()) closeCompare();
  // A default text: a caller with its own message must show it after afterEdit, or this count
  // replaces it.
  showStatus(tonesText(library_.size()));
  updateTitle();
  updateCommands();
}

void LibraryWindow::Cut() {
  const std::vector<std::size_t> sel = selectedSlots();
  if (sel.empty()) return;
  *clipboard_ = library_.cut(sel);
  // selectedSlots is in ascending order, so front() is the lowest slot cut; the next tone that was
  // kept has moved up to that number and becomes current.
  afterEdit({}, sel.front());
  showStatus("Cut " + tonesText(clipboard_->size()) + "." + sizeNote());
}

void LibraryWindow::Copy() {
  const std::vector<std::size_t> sel = selectedSlots();
  if (sel.empty()) return;
  *clipboard_ = library_.copy(sel);
  // The library is unchanged, so afterEdit is not needed: the selection and the audition stay as
  // they are.
  updateCommands();
  showStatus("Copied " + tonesText(clipboard_->size()) + ".");
}

void LibraryWindow::pasteAt(const LibraryClipboard& clip, std::size_t at) {
  if (clip.empty()) return;
  const LibraryStatus s = library_.paste(clip, at);
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // The place asked for can lie past the end. The size includes the clip by now, so 3 tones pasted
  // at 99 into 10 slots give 13 - 3 = 10, the first of the new slots.
  at = std::min(at, library_.size() - clip.size());
  std::vector<std::size_t> pasted;
  for (std::size_t i = 0; i < clip.size(); ++i) pasted.push_back(at + i);
  afterEdit(pasted, at);
  showStatus("Pasted " + tonesText(clip.size()) + "." + sizeNote());
}

void LibraryWindow::Paste() {
  // Before the current slot (its place), at the end when there is none.
  const std::optional<std::size_t> cur = currentSlot();
  const LibraryClipboard clip = *clipboard_;
  pasteAt(clip, cur.value_or(library_.size()));
}

void LibraryWindow::Delete() {
  const std::vector<std::size_t> sel = selectedSlots();
  if (sel.empty()) return;
  // Unlike Cut, this leaves the clipboard as it was, so the count in the status comes from sel.
  library_.remove(sel);
  afterEdit({}, sel.front());
  showStatus("Deleted " + tonesText(sel.size()) + "." + sizeNote());
}

void LibraryWindow::SelectAll() {
  std::vector<std::size_t> all;
  // Goes by the rows, not the library: slots the filter hides stay unselected, and bank headings
  // (negative entries) are skipped.
  for (int s : rowSlot_)
    if (s >= 0) all.push_back(static_cast<std::size_t>(s));
  if (all.empty()) return;
  const std::optional<std::size_t> cur = currentSlot();
  selectSlots(all, cur ? cur : std::optional(all.front()));
  updateCommands();
}

std::string LibraryWindow::sizeNote() const {
  const std::size_t n = library_.size();
  const bool bank = library_.kind() == LibraryKind::Bank, cart = library_.kind() == LibraryKind::Cartridge;
  // The note is for a bank or cartridge that Save can write back to its own file; otherwise it is
  // empty. Its texts start with a space because the callers append them to a finished sentence.
  if ((!bank && !cart) || library_.path().empty() || !library_.exactForm()) return {};
  const std::size_t memories = bank ? LibraryBankSize : LibraryMaxSlots;
  const std::string what = bank ? "bank" : "cartridge";
  if (n > memories)
    return " A " + what + " holds " + std::to_string(memories) + " tones: Save will ask for a name.";
  if (n == memories) return {};
  // With 30 tones in a bank of 32 this reads "memories 031-032", with 31 it reads "memory 032".
  return " The " + what + " holds " + tonesText(n) + " now: Save fills memor" + (memories - n == 1 ? "y " : "ies ") +
         three(n + 1) + (memories - n == 1 ? "" : "-" + three(memories)) + " with the blank new tone.";
}

void LibraryWindow::RemoveDuplicates() {
  const std::size_t gone = library_.removeDuplicates();
  // The rows are not rebuilt yet, so currentSlot still gives the number from before the removal;
  // afterEdit lowers it if the library is now too short.
  afterEdit({}, currentSlot());
  showStatus(gone == 0 ? "No tone is in the library twice." : std::to_string(gone) + (gone == 1 ? " copy" : " copies") + " removed");
}

void LibraryWindow::Undo() {
  if (!library_.canUndo()) return;
  const std::optional<std::size_t> cur = currentSlot();
  library_.undo();
  afterEdit({}, cur);
}

void LibraryWindow::Redo() {
  if (!library_.canRedo()) return;
  const std::optional<std::size_t> cur = currentSlot();
  library_.redo();
  afterEdit({}, cur);
}

void LibraryWindow::StoreCurrentTone() {
  if (!links_.currentTone) return;
  const std::optional<std::size_t> cur = currentSlot();
  // Without a current slot the tone goes to the end, where it replaces nothing, so the question
  // below is skipped.
  const std::size_t at = cur.value_or(library_.size());
  // The user's tone: while a slot is only auditioned, the tone from before the audition.
  const LibraryTone t = currentForGood();
  if (at < library_.size() &&
      host_.messageBox("Store " + (ToneNameOf(t.tone).empty() ? std::string("the current tone") : ToneNameOf(t.tone)) +
                           " over slot " + three(at + 1) + " " + library_.name(at) + "?",
                       MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
    return;
  const LibraryStatus s = library_.store(at, t.tone, t.patch);
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // The Editor showed the slot's old tone for listening: it shows the stored one again.
  if (backup_) RestoreTone();
  afterEdit({at}, at);
  showStatus("Stored " + ToneNameOf(t.tone) + " in slot " + three(at + 1) + ".");
}

// Stores without asking and without patch values. Returns the status text for the caller to use,
// or nullopt when the store failed, which the user has then been told.
std::optional<std::string> LibraryWindow::storeTone(const ToneValues& tone) {
  const std::optional<std::size_t> cur = currentSlot();
  const std::size_t at = cur.value_or(library_.size());
  const LibraryStatus s = library_.store(at, tone, std::nullopt);
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return std::nullopt;
  }
  afterEdit({at}, at);
  const std::string text = "Stored " + ToneNameOf(tone) + " in slot " + three(at + 1) + ".";
  showStatus(text);
  return text;
}

void LibraryWindow::Rename() {
  const std::optional<std::size_t> cur = currentSlot();
  if (!cur) return;
  const std::optional<std::string> name =
      host_.inputBox("Name of slot " + three(*cur + 1) + " (up to 10 characters):", "Rename", library_.name(*cur));
  if (!name) return;
  library_.rename(*cur, *name);
  afterEdit({*cur}, *cur);
}

// ---- keys -----------------------------------------------------------------------------------------

void LibraryWindow::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode == ui::keys::Escape) {
    e.handled = true;
    // A held Escape acts once: otherwise the press that cancels a send would go on to restore the
    // tone as well.
    if (e.autoRepeat) return;
    if (sendingNow())
      CancelSend();
    else
      RestoreTone();
    return;
  }
  const std::string sc = shortcutOf(e);
  if (sc.empty()) return;
  ui::Ui* u = ui();
  if (u && u->focused() == &Lib_Filter && textEditKey(sc)) return;  // the filter box edits its text
  if (ui::MenuItem* m = findShortcut(menus, sc)) {
    // Marked handled even for a repeat that runs nothing, so a held Ctrl+V pastes once and its
    // repeats go no further.
    e.handled = true;
    if (!e.autoRepeat && m->onClick) m->onClick();
  }
}

}  // namespace zephyra
