// The Library window: construction, its layout and look, its menus, the view (title, rows,
// enabled states) and closing. The other jobs: library_window_list.cpp (rows, selection, list
// events), library_window_audition.cpp (auditioning and the check-note preview),
// library_window_files.cpp (open, save, export), library_window_edit.cpp (arranging and the
// menu keys), library_window_compare.cpp (compare, A/B), library_window_send.cpp (the bank send).
#include "library/library_window.h"

#include <algorithm>

#include "library/library_window_detail.h"
#include "library/window_parts.h"

namespace zephyra {

using namespace library_detail;
using namespace library_look;
using ui::place;

// ---- construction ---------------------------------------------------------------------------------

LibraryWindow::LibraryWindow(platform::Host& host, LibraryLinks links)
    : ui::Form("Library", "Library"),
      host_(host),
      links_(std::move(links)),
      clipboard_(links_.clipboard ? links_.clipboard : std::make_shared<LibraryClipboard>()) {
  border = Border::FixedTool;
  backColor = ui::colors::DarkGrey;
  keyPreview = true;
  layout();
  buildMenus();

  // Only the preview timer gets its period here. The send timer gets just its handler, so its
  // interval has to be set elsewhere before its ticks mean anything.
  previewTimer_ = host_.createTimer();
  previewTimer_->setInterval(PreviewPeriodMs);
  previewTimer_->onTick = [this] { previewTick(); };
  sendTimer_ = host_.createTimer();
  sendTimer_->onTick = [this] { sendTick(); };

  Lib_Open.onClick = [this] { Open(); };
  Lib_Save.onClick = [this] { Save(); };
  Lib_SaveAs.onClick = [this] { SaveAs(); };
  Lib_Export.onClick = [this] { Export(); };
  Lib_Send.onClick = [this] { SendBank(); };
  Lib_Store.onClick = [this] { StoreCurrentTone(); };
  Lib_Rename.onClick = [this] { Rename(); };
  Lib_Compare.onClick = [this] { Compare(); };
  Lib_AB.onClick = [this] { AB(); };
  Lib_Cancel.onClick = [this] { CancelSend(); };
  Lib_Filter.onChange = [this] { Lib_Filter_Change(); };
  Lib_Slots.onClick = [this] { Lib_Slots_Click(); };
  Lib_Slots.onDblClick = [this] { Lib_Slots_DblClick(); };
  Lib_Slots.onKeyDown = [this](ui::KeyEvent& e) { Lib_Slots_KeyDown(e); };
  Lib_Slots.onKeyUp = [this](ui::KeyEvent& e) { Lib_Slots_KeyUp(e); };
  Lib_Slots.onMouseDown = [this](const ui::MouseEvent& e) { Lib_Slots_MouseDown(e); };
  Lib_Slots.onMouseUp = [this](const ui::MouseEvent& e) { Lib_Slots_MouseUp(e); };
  Lib_Slots.onDrop = [this](const ui::DropEvent& e) { Lib_Slots_Drop(e); };
  // A key held while the focus leaves never reports its release here.
  Lib_Slots.onLostFocus = [this] {
    if (heldKey_) release();
  };
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  onQueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
  onUnload = [this] { Form_Unload(); };

  // Comes last because it reads what the steps above set up: the list and filter controls, the
  // menu items and the links. With a clipboard handed in through the links, Paste can be enabled
  // from the start, even though the library is still empty.
  refreshView();
}

// The flag sits behind a pointer, so code that kept a copy of that pointer can still read it after
// the window is gone and leave the window alone.
LibraryWindow::~LibraryWindow() { *alive_ = false; }

void LibraryWindow::layout() {
  width = 380;
  height = 560;
  // The five widths add up to 344; with four gaps of 5 the row is 364 wide and ends at 372, flush
  // with the list and the filter box. A wider button has to take its pixels from another one.
  placeButtons({{&Lib_Open, "Open", 68}, {&Lib_Save, "Save", 68}, {&Lib_SaveAs, "Save As", 68},
                {&Lib_Export, "Export", 68}, {&Lib_Send, "Send Bank", 72}},
               8, 6, 24, 5);
  placeButtons({{&Lib_Store, "Store Tone", 92}, {&Lib_Rename, "Rename", 80}, {&Lib_Compare, "Compare", 80},
                {&Lib_AB, "A/B", 56}},
               8, 34, 24, 6);
  place(Label_Filter, 8, 70, 44, 16);
  styleLabel(Label_Filter, "Filter:");
  place(Lib_Filter, 54, 66, 318, 22);
  Lib_Filter.backColor = ui::colors::White;
  Lib_Filter.foreColor = ui::colors::Black;
  Lib_Filter.tabIndex = 0;

  place(Lib_Slots, 8, 94, 364, 300);
  display(Lib_Slots);
  Lib_Slots.fontName = ListFont;
  Lib_Slots.fontSize = 9;
  Lib_Slots.multiSelect = true;
  Lib_Slots.dragRows = true;
  Lib_Slots.acceptDrops = true;
  Lib_Slots.tabIndex = 1;

  placeStatus(Lib_Status, 8, 400, 364);
  progress().place(8, 426, 364);

  place(Label_Compare, 8, 454, 364, 16);
  styleLabel(Label_Compare, "");
  place(Lib_Differences, 8, 472, 364, 80);
  display(Lib_Differences);
  Lib_Differences.fontName = ListFont;
  Lib_Differences.fontSize = 8;
  Lib_Differences.tabStop = false;
  // The compare area starts hidden, but its room stays reserved: it ends at 472 + 80 = 552, inside
  // the fixed height of 560, so showing it moves nothing else.
  Lib_Differences.visible = Label_Compare.visible = false;

  // The buttons come after the filter and the list in the tab order and take no focus from a
  // click: the arrows, Space and Return stay with the list unless the user tabs to a button.
  int tab = 2;
  // The ten buttons take tab positions 2 to 11 in this order.
  for (ui::Control* b : {&Lib_Open, &Lib_Save, &Lib_SaveAs, &Lib_Export, &Lib_Send, &Lib_Store, &Lib_Rename,
                         &Lib_Compare, &Lib_AB, &Lib_Cancel}) {
    b->tabIndex = tab++;
    b->clickFocus = false;
  }
}

// Menu items and buttons call the same methods, so a command behaves alike from either place. A
// new item needs three things: its place in a children list, its handler here and its enabled
// state in updateCommands().
void LibraryWindow::buildMenus() {
  Menu_Lib_File.children = {&Menu_Lib_Open, &Menu_Lib_Save, &Menu_Lib_SaveAs, &Menu_Lib_SaveCart, &Menu_Lib_Export,
                            &Menu_Lib_Sep1, &Menu_Lib_Send, &Menu_Lib_SelectMemory, &Menu_Lib_Sep2, &Menu_Lib_Collection,
                            &Menu_Lib_Close};
  Menu_Lib_Edit.children = {&Menu_Lib_Undo,  &Menu_Lib_Redo,    &Menu_Lib_Sep3, &Menu_Lib_Cut,   &Menu_Lib_Copy,
                            &Menu_Lib_Paste, &Menu_Lib_Delete,  &Menu_Lib_SelectAll, &Menu_Lib_Sep4, &Menu_Lib_Store,
                            &Menu_Lib_Rename, &Menu_Lib_Sep5,  &Menu_Lib_Compare, &Menu_Lib_AB, &Menu_Lib_Sep6,
                            &Menu_Lib_RemoveDups};
  menus = {&Menu_Lib_File, &Menu_Lib_Edit};
  Menu_Lib_Open.onClick = [this] { Open(); };
  Menu_Lib_Save.onClick = [this] { Save(); };
  Menu_Lib_SaveAs.onClick = [this] { SaveAs(); };
  // The only entry that passes a format to SaveAs(); the plain Save As item and button leave that
  // argument out.
  Menu_Lib_SaveCart.onClick = [this] { SaveAs(LibraryFormat::Cartridge); };
  Menu_Lib_Export.onClick = [this] { Export(); };
  Menu_Lib_Send.onClick = [this] { SendBank(); };
  Menu_Lib_SelectMemory.onClick = [this] { SelectMemory(); };
  Menu_Lib_Close.onClick = [this] {
    // Does nothing while the form belongs to no Ui.
    if (ui::Ui* u = ui()) u->close(*this);
  };
  Menu_Lib_Undo.onClick = [this] { Undo(); };
  Menu_Lib_Redo.onClick = [this] { Redo(); };
  Menu_Lib_Cut.onClick = [this] { Cut(); };
  Menu_Lib_Copy.onClick = [this] { Copy(); };
  Menu_Lib_Paste.onClick = [this] { Paste(); };
  Menu_Lib_Delete.onClick = [this] { Delete(); };
  Menu_Lib_SelectAll.onClick = [this] { SelectAll(); };
  Menu_Lib_Store.onClick = [this] { StoreCurrentTone(); };
  Menu_Lib_Rename.onClick = [this] { Rename(); };
  Menu_Lib_Compare.onClick = [this] { Compare(); };
  Menu_Lib_AB.onClick = [this] { AB(); };
  Menu_Lib_RemoveDups.onClick = [this] { RemoveDuplicates(); };
  Menu_Lib_Collection.onClick = [this] {
    if (links_.openCollection) links_.openCollection();
  };
}

// ---- the view -------------------------------------------------------------------------------------

std::string LibraryWindow::SlotRowText(std::size_t slot, const std::string& name, int duplicateGroup) {
  // Slot 4 named GOOD BASS in group 2 becomes "005 GOOD BASS", padded to 15 characters and
  // followed by "  dup 2". Number, blank and a ten-character name take at most 14, so the marks
  // line up in a fixed-width font. Group 0 means the tone is unique and gets no mark.
  std::string row = three(slot + 1) + " " + name;
  if (duplicateGroup > 0) row = padRight(std::move(row), 15) + "  dup " + std::to_string(duplicateGroup);
  return row;
}

// The rows go first: updateCommands() looks at the selection and at rowSlot_, which rebuildRows()
// has just replaced.
void LibraryWindow::refreshView() {
  rebuildRows();
  updateTitle();
  updateCommands();
}

// Rows and slots differ once a filter or bank headings are in play, so rowSlot_ runs parallel to
// the list items and gives each row's slot, or -1 for a heading. Every push to one needs a push to
// the other.
void LibraryWindow::rebuildRows() {
  // Selection and current slot are taken as slot indices before the rows are cleared, since row
  // numbers lose their meaning in the new list.
  const std::vector<std::size_t> keep = selectedSlots();
  const std::optional<std::size_t> current = currentSlot();
  const std::vector<std::size_t> shown = library_.filter(Lib_Filter.text);
  // Groups cover the whole library, not just the filtered rows: a tone keeps its dup mark even
  // when its twin is hidden.
  const std::vector<int> groups = library_.duplicateGroups();
  const bool headings = library_.size() > LibraryBankSize;
  Lib_Slots.items.clear();
  rowSlot_.clear();
  // No bank has this number (256 slots make banks 0 to 7), so the first row shown always opens
  // with a heading.
  std::size_t lastBank = LibraryMaxSlots;
  for (std::size_t slot : shown) {
    const std::size_t bank = slot / LibraryBankSize;
    if (headings && bank != lastBank) {
      const std::size_t first = bank * LibraryBankSize + 1;
      // The range describes the bank in the library, not the filtered rows. With 40 tones the
      // second heading reads 033-040, as 64 is cut to the size.
      const std::size_t last = std::min(first + LibraryBankSize - 1, library_.size());
      Lib_Slots.items.push_back("BANK " + std::to_string(bank + 1) + "  " + three(first) + "-" + three(last));
      rowSlot_.push_back(-1);
      lastBank = bank;
    }
    Lib_Slots.items.push_back(SlotRowText(slot, library_.name(slot), groups[slot]));
    rowSlot_.push_back(static_cast<int>(slot));
  }
  Lib_Slots.listIndex = -1;
  Lib_Slots.selectedRows.clear();
  // The scroll position survives a rebuild unless it now lies past the last row; then the list
  // returns to the top.
  if (Lib_Slots.topIndex >= static_cast<int>(rowSlot_.size())) Lib_Slots.topIndex = 0;
  selectSlots(keep, current);
}

void LibraryWindow::updateTitle() {
  std::string t = "Library";
  if (!library_.path().empty()) t += " - " + library_.displayName();
  if (library_.changed()) t += " *";
  caption = t;
}

void LibraryWindow::updateCommands() {
  const bool hasSlots = library_.size() > 0;
  const bool selection = !selectedSlots().empty();
  const bool current = currentSlot().has_value();
  const bool sending = sendingNow();
  const bool midi = links_.midiEnabled && links_.midiEnabled();
  // Switches a menu item together with its button, so the two cannot disagree; null stands for a
  // command without a button.
  auto set = [](ui::MenuItem& m, ui::Control* b, bool on) {
    m.enabled = on;
    if (b) b->enabled = on;
  };
  set(Menu_Lib_Open, &Lib_Open, !sending);
  set(Menu_Lib_Save, &Lib_Save, hasSlots);
  set(Menu_Lib_SaveAs, &Lib_SaveAs, hasSlots);
  set(Menu_Lib_SaveCart, nullptr, hasSlots);
  set(Menu_Lib_Export, &Lib_Export, hasSlots);
  set(Menu_Lib_Send, &Lib_Send, hasSlots && midi && !sending);
  set(Menu_Lib_SelectMemory, nullptr, current && midi && !sending && static_cast<bool>(links_.selectMemory));
  set(Menu_Lib_Undo, nullptr, library_.canUndo());
  set(Menu_Lib_Redo, nullptr, library_.canRedo());
  set(Menu_Lib_Cut, nullptr, selection);
  set(Menu_Lib_Copy, nullptr, selection);
  set(Menu_Lib_Paste, nullptr, !clipboard_->empty());
  set(Menu_Lib_Delete, nullptr, selection);
  set(Menu_Lib_SelectAll, nullptr, !rowSlot_.empty());
  set(Menu_Lib_Store, &Lib_Store, static_cast<bool>(links_.currentTone));
  set(Menu_Lib_Rename, &Lib_Rename, current);
  set(Menu_Lib_Compare, &Lib_Compare, current || comparing());
  // Compare stays enabled during a comparison even when no slot is current.
  Menu_Lib_Compare.checked = comparing();
  set(Menu_Lib_AB, &Lib_AB, comparing() && midi && !sending);
  set(Menu_Lib_RemoveDups, nullptr, hasSlots && !sending);
  Menu_Lib_Collection.visible = static_cast<bool>(links_.openCollection);
  progress().show(sending);
  // Fills in the tone count only where the status line is empty, so a message put there by
  // showStatus() is kept.
  if (!sending && Lib_Status.caption.empty() && hasSlots) Lib_Status.caption = tonesText(library_.size());
}

void LibraryWindow::showStatus(const std::string& text) { Lib_Status.caption = text; }

// ---- closing --------------------------------------------------------------------------------------

void LibraryWindow::Form_QueryUnload(bool& cancel) {
  // Once a close has been agreed to, a further query passes without asking again. The flag is set
  // only after consent, so a refused close asks anew next time.
  if (closing_) return;
  if (!confirmDiscard()) {
    cancel = true;
    return;
  }
  closing_ = true;
}

// The order matters: a running send is stopped first, then the auditioned tone is put back and the
// preview ended, and the owner is told last, when nothing here is left to do.
void LibraryWindow::Form_Unload() {
  sendStartPending_ = false;
  if (sender_ && sender_->running()) {
    sender_->cancel();
    sendTimer_->setEnabled(false);
  }
  // Closing while auditioning is Escape: a tone only listened to does not stay.
  RestoreTone();
  stopPreview();
  if (sequenceStarted_) {
    // Cleared before the call, and tested first, so that only a sequence this window started is
    // stopped, and only once.
    sequenceStarted_ = false;
    if (links_.stopSequence) links_.stopSequence();
  }
  if (links_.onClosed) links_.onClosed();
}

}  // namespace zephyra
