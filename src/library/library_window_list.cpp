// The Library window's list: rows and slots, the selection, and the list's events (clicks,
// arrow and page keys, drag and drop, the filter).
#include "library/library_window.h"

#include <algorithm>
#include <set>

#include "library/library_window_detail.h"

namespace zephyra {

namespace {

// Rows PgUp and PgDn move (the list shows about this many).
constexpr int PageRows = 16;

}  // namespace

// ---- rows and slots -------------------------------------------------------------------------------

std::optional<std::size_t> LibraryWindow::slotOfRow(int row) const {
  // Takes any row number, also -1 for no current row. Rows outside the list and bank headings,
  // whose entry is negative, give no slot.
  if (row < 0 || row >= static_cast<int>(rowSlot_.size()) || rowSlot_[static_cast<std::size_t>(row)] < 0)
    return std::nullopt;
  return static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row)]);
}

int LibraryWindow::rowOf(std::size_t slot) const {
  // A slot the filter hides has no row and gives -1, so callers must test the result before using
  // it as an index.
  const auto it = std::find(rowSlot_.begin(), rowSlot_.end(), static_cast<int>(slot));
  return it == rowSlot_.end() ? -1 : static_cast<int>(it - rowSlot_.begin());
}

std::size_t LibraryWindow::slotBeforeRow(int row) const {
  // A drop on a bank heading counts as a drop before the next slot below it, and a negative row
  // counts as the top. If the filter shows only slots 3 and 7, a drop below them gives 8, not the
  // end of the library.
  for (int r = std::max(row, 0); r < static_cast<int>(rowSlot_.size()); ++r)
    if (auto s = slotOfRow(r)) return *s;
  // Below the last row: after the last slot shown (the end when the filter shows everything).
  for (int r = static_cast<int>(rowSlot_.size()) - 1; r >= 0; --r)
    if (auto s = slotOfRow(r)) return *s + 1;
  return library_.size();
}

std::optional<std::size_t> LibraryWindow::currentSlot() const { return slotOfRow(Lib_Slots.listIndex); }

std::vector<std::size_t> LibraryWindow::slotsOfRows(const std::vector<int>& rows) const {
  // The set sorts the slots and removes doubles. The edit commands rely on this order when they
  // take front() as the lowest slot.
  std::set<std::size_t> out;
  for (int r : rows)
    if (auto s = slotOfRow(r)) out.insert(*s);
  return {out.begin(), out.end()};
}

std::vector<std::size_t> LibraryWindow::selectedSlots() const {
  std::vector<int> rows = Lib_Slots.selectedRows;
  // The current row stands in for an empty selection, so a command still has a slot to work on.
  if (rows.empty() && Lib_Slots.listIndex >= 0) rows.push_back(Lib_Slots.listIndex);
  return slotsOfRows(rows);
}

void LibraryWindow::selectSlots(const std::vector<std::size_t>& slots, std::optional<std::size_t> current) {
  Lib_Slots.selectedRows.clear();
  // Slots without a row are left out, so the selection can end up smaller than the one asked for.
  for (std::size_t s : slots)
    if (int r = rowOf(s); r >= 0) Lib_Slots.selectedRows.push_back(r);
  std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  int cur = current ? rowOf(*current) : -1;
  // If the current slot is hidden or not given, the first selected row takes its place.
  if (cur < 0 && !Lib_Slots.selectedRows.empty()) cur = Lib_Slots.selectedRows.front();
  // The current row must be part of the selection, or the edit commands, which work on the
  // selected rows, would pass it over.
  if (cur >= 0 &&
      std::find(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end(), cur) == Lib_Slots.selectedRows.end()) {
    Lib_Slots.selectedRows.push_back(cur);
    std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  }
  Lib_Slots.listIndex = cur;
  anchorRow_ = cur;
  if (cur >= 0) {
    // Scrolls no further than needed: with topIndex 0, row 20 gives 20 - 16 + 1 = 5, so rows 5 to
    // 20 are in view.
    if (cur < Lib_Slots.topIndex) Lib_Slots.topIndex = cur;
    if (cur >= Lib_Slots.topIndex + PageRows) Lib_Slots.topIndex = cur - PageRows + 1;
  }
}

void LibraryWindow::selectSlot(std::size_t slot) {
  // A slot hidden by the filter is neither selected nor auditioned.
  if (rowOf(slot) < 0) return;
  selectSlots({slot}, slot);
  updateCommands();
  audition(slot, false);
}

LibraryTone LibraryWindow::slotTone(std::size_t slot) const {
  const LibrarySlot& s = library_.slots().at(slot);
  return LibraryTone{s.tone, s.patch};
}

// ---- list events ----------------------------------------------------------------------------------

void LibraryWindow::Lib_Slots_Click() {
  int r = Lib_Slots.listIndex;
  if (r >= 0 && r < static_cast<int>(rowSlot_.size()) && rowSlot_[static_cast<std::size_t>(r)] < 0) {
    // A bank heading stands for the bank's first slot.
    r = slotOfRow(r + 1) ? r + 1 : -1;
    // Written back, because currentSlot reads listIndex and would find no slot on a heading.
    Lib_Slots.listIndex = r;
  }
  // A range picked with the mouse can include headings; they leave the selection here. If nothing
  // remains, as after a click on a heading alone, selectedSlots falls back to listIndex.
  std::erase_if(Lib_Slots.selectedRows, [this](int row) { return !slotOfRow(row); });
  if (r >= 0 && !Lib_Slots.selectedRows.empty() &&
      std::find(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end(), r) == Lib_Slots.selectedRows.end()) {
    Lib_Slots.selectedRows.push_back(r);
    std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  }
  anchorRow_ = r;
  updateCommands();
  const std::optional<std::size_t> slot = slotOfRow(r);
  // The slot already in the Editor is not started again by another click on it.
  if (!slot || (auditionSlot_ == slot && backup_)) return;
  audition(*slot, false);
}

void LibraryWindow::Lib_Slots_DblClick() { Take(); }

void LibraryWindow::moveCurrent(int keyCode, bool extend, bool repeat) {
  // The keys move through the slot rows only, so headings are stepped over and a page is 16 slots,
  // however many headings lie between.
  std::vector<int> slotRows;
  for (int r = 0; r < static_cast<int>(rowSlot_.size()); ++r)
    if (rowSlot_[static_cast<std::size_t>(r)] >= 0) slotRows.push_back(r);
  if (slotRows.empty()) return;
  const int cur = Lib_Slots.listIndex;
  // The position of the current row among the slot rows.
  const auto at = std::lower_bound(slotRows.begin(), slotRows.end(), cur);
  const int n = static_cast<int>(slotRows.size());
  // True when there is no current row or it is not a slot row. Up and PgUp then start from the
  // last slot, Down and PgDn from the first.
  const bool none = cur < 0 || at == slotRows.end() || *at != cur;
  int i = none ? -1 : static_cast<int>(at - slotRows.begin());
  int target = 0;
  switch (keyCode) {
    case ui::keys::Up: target = none ? n - 1 : i - 1; break;
    case ui::keys::Down: target = none ? 0 : i + 1; break;
    case ui::keys::PageUp: target = none ? n - 1 : i - PageRows; break;
    case ui::keys::PageDown: target = none ? 0 : i + PageRows; break;
    case ui::keys::Home: target = 0; break;
    case ui::keys::End: target = n - 1; break;
    default: return;
  }
  // Steps past an end stop there: PgUp from position 5 gives -11 and becomes 0. With no current
  // row i is -1, which no clamped target equals, so the first key press does move.
  target = std::clamp(target, 0, n - 1);
  if (target == i) return;  // at the edge: nothing moves, nothing is heard again
  const int row = slotRows[static_cast<std::size_t>(target)];
  // Rebuilt from the anchor, which stays put while extending: from anchor row 4 down to 7 and back
  // to 6, rows 4 to 6 remain selected.
  if (extend && anchorRow_ >= 0) {
    const int lo = std::min(anchorRow_, row), hi = std::max(anchorRow_, row);
    Lib_Slots.selectedRows.clear();
    for (int r : slotRows)
      if (r >= lo && r <= hi) Lib_Slots.selectedRows.push_back(r);
  } else {
    Lib_Slots.selectedRows = {row};
    anchorRow_ = row;
  }
  Lib_Slots.listIndex = row;
  if (row < Lib_Slots.topIndex) Lib_Slots.topIndex = row;
  if (row >= Lib_Slots.topIndex + PageRows) Lib_Slots.topIndex = row - PageRows + 1;
  updateCommands();
  audition(static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row)]), repeat);
}

void LibraryWindow::Lib_Slots_KeyDown(ui::KeyEvent& e) {
  // A second press of the key still recorded in heldKey_ counts as a repeat, even without the
  // autoRepeat flag.
  const bool repeat = e.autoRepeat || (heldKey_ != 0 && heldKey_ == e.keyCode);
  switch (e.keyCode) {
    case ui::keys::Up:
    case ui::keys::Down:
    case ui::keys::PageUp:
    case ui::keys::PageDown:
    case ui::keys::Home:
    case ui::keys::End:
      e.handled = true;
      // With Ctrl or Alt these keys do nothing here, but they are already marked handled.
      if (e.shift & (ui::CtrlKey | ui::AltKey)) return;
      if (!repeat) {
        held_ = true;  // its release ends the check note
        heldKey_ = e.keyCode;
      }
      moveCurrent(e.keyCode, (e.shift & ui::ShiftKey) != 0, repeat);
      return;
    case ui::keys::Return:
      e.handled = true;
      // A held Return takes the tone once.
      if (!repeat) {
        heldKey_ = e.keyCode;
        Take();
      }
      return;
    case ui::keys::Space:
      // Plays the current slot again, as Space does in the file dialog (no release ends it).
      e.handled = true;
      if (repeat) return;
      heldKey_ = e.keyCode;
      held_ = false;
      if (auto s = currentSlot()) audition(*s, false);
      return;
    default: return;
  }
}

void LibraryWindow::Lib_Slots_KeyUp(ui::KeyEvent& e) {
  // Only the key that was recorded ends the note: letting go of Shift while an arrow is still down
  // changes nothing.
  if (e.autoRepeat || e.keyCode != heldKey_) return;
  release();
}

void LibraryWindow::Lib_Slots_MouseDown(const ui::MouseEvent& e) {
  // Only notes the press; the audition itself starts in Lib_Slots_Click, and the release in
  // Lib_Slots_MouseUp ends it.
  if (e.button & ui::LeftButton) held_ = true;
}

void LibraryWindow::Lib_Slots_MouseUp(const ui::MouseEvent& e) {
  if (e.button & ui::LeftButton) release();
}

void LibraryWindow::Lib_Slots_Drop(const ui::DropEvent& e) {
  // The press that began the drag set held_, so it is released first, even if the drop then comes
  // to nothing.
  release();
  if (!e.source) return;
  // Worked out before the library changes, while the rows still match its slots.
  const std::size_t to = slotBeforeRow(e.before);
  if (e.source == &Lib_Slots) {
    const std::vector<std::size_t> from = slotsOfRows(e.rows);
    if (from.empty()) return;
    // The slots move returns are passed on as the new selection, so the moved tones stay selected
    // and the first of them becomes current.
    const std::vector<std::size_t> moved = library_.move(from, to);
    afterEdit(moved, moved.empty() ? std::nullopt : std::optional<std::size_t>(moved.front()));
    return;
  }
  // From another Library window: its slots are copied here, the other library keeps them.
  auto* other = dynamic_cast<LibraryWindow*>(&e.source->form());
  // Drops from another kind of window, or from another control of this one, are ignored.
  if (!other || &e.source->form() == this) return;
  const LibraryClipboard clip = other->library().copy(other->slotsOfRows(e.rows));
  if (!clip.empty()) pasteAt(clip, to);
}

void LibraryWindow::Lib_Filter_Change() {
  rebuildRows();
  updateCommands();
  // Counted from the library rather than the rows, which include headings. With 5 matches among 40
  // the status reads "5 of 40 tones shown."
  const std::size_t shown = library_.filter(Lib_Filter.text).size();
  showStatus(Lib_Filter.text.empty() || shown == library_.size()
                 ? library_detail::tonesText(library_.size())
                 : std::to_string(shown) + " of " + library_detail::tonesText(library_.size()) + " shown.");
}

}  // namespace zephyra
