#include "library/library_window.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/fs.h"

namespace zephyra {

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

constexpr const char* ListFont = "DejaVu Sans Mono";
constexpr const char* CaptionFont = "DejaVu Sans Condensed";
constexpr ui::Color DisplayFrame = ui::rgb(96, 96, 96);
// The wait before a check note and the time it sounds when no release ends it: one period of
// the display timer, as in the tone file dialog.
constexpr int PreviewPeriodMs = 1000;
// The wait between opening the MIDI output for a bank send and its first message.
constexpr int OutputSettleMs = 100;
// Rows PgUp and PgDn move (the list shows about this many).
constexpr int PageRows = 16;

std::string three(std::size_t n) {
  char b[8];
  std::snprintf(b, sizeof b, "%03zu", n % 1000);
  return b;
}

using ui::place;

void styleCaption(ui::Control& c, const std::string& text) {
  c.caption = text;
  c.foreColor = ui::colors::Cyan;
  c.backColor = ui::colors::DarkGrey;
  c.transparent = true;
  c.tabStop = false;
  c.fontName = CaptionFont;
}

void display(ui::Control& c) {
  c.backColor = ui::colors::Black;
  c.foreColor = ui::colors::Green;
  c.border = true;
  c.borderColor = DisplayFrame;
}

// The menu shortcut text of a key ("Ctrl+Shift+Z", "Del", "F2"); "" for keys no menu uses.
std::string shortcutOf(const ui::KeyEvent& e) {
  std::string key;
  if (e.keyCode >= 'A' && e.keyCode <= 'Z' && (e.shift & (ui::CtrlKey | ui::AltKey)))
    key = std::string(1, static_cast<char>(e.keyCode));
  else if (e.keyCode == ui::keys::Delete)
    key = "Del";
  else if (e.keyCode >= ui::keys::F1 && e.keyCode < ui::keys::F1 + 12)
    key = "F" + std::to_string(e.keyCode - ui::keys::F1 + 1);
  else
    return {};
  std::string s;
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

ui::MenuItem* findShortcut(const std::vector<ui::MenuItem*>& items, const std::string& sc) {
  for (ui::MenuItem* m : items) {
    if (!m->visible || !m->enabled) continue;
    if (!m->isSeparator() && m->children.empty() && m->shortcut == sc) return m;
    if (ui::MenuItem* f = findShortcut(m->children, sc)) return f;
  }
  return nullptr;
}

std::string tonesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " tone" : " tones"); }

std::string padRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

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

  refreshView();
}

LibraryWindow::~LibraryWindow() { *alive_ = false; }

void LibraryWindow::layout() {
  width = 380;
  height = 560;
  const int bw = 68, bh = 24;
  ui::Control* row1[] = {&Lib_Open, &Lib_Save, &Lib_SaveAs, &Lib_Export, &Lib_Send};
  const char* captions1[] = {"Open", "Save", "Save As", "Export", "Send Bank"};
  for (int i = 0; i < 5; ++i) {
    place(*row1[i], 8 + i * (bw + 5), 6, i == 4 ? 72 : bw, bh);
    row1[i]->caption = captions1[i];
  }
  ui::Control* row2[] = {&Lib_Store, &Lib_Rename, &Lib_Compare, &Lib_AB};
  const char* captions2[] = {"Store Tone", "Rename", "Compare", "A/B"};
  const int w2[] = {92, 80, 80, 56};
  int x = 8;
  for (int i = 0; i < 4; ++i) {
    place(*row2[i], x, 34, w2[i], bh);
    row2[i]->caption = captions2[i];
    x += w2[i] + 6;
  }
  place(Label_Filter, 8, 70, 44, 16);
  styleCaption(Label_Filter, "Filter:");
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

  place(Lib_Status, 8, 400, 364, 18);
  display(Lib_Status);
  Lib_Status.fontSize = 8;
  Lib_Status.tabStop = false;

  place(Lib_Progress, 8, 426, 280, 18);
  Lib_Progress.backColor = ui::colors::Black;
  Lib_Progress.borderColor = ui::colors::Cyan;
  Lib_Progress.tabStop = false;
  place(Lib_Progress_Bar, 10, 428, 0, 14);
  Lib_Progress_Bar.backColor = ui::colors::Green;
  Lib_Progress_Bar.borderColor = ui::colors::Green;
  Lib_Progress_Bar.tabStop = false;
  place(Lib_Cancel, 296, 423, 76, 24);
  Lib_Cancel.caption = "Cancel";
  Lib_Cancel.cancelButton = true;

  place(Label_Compare, 8, 454, 364, 16);
  styleCaption(Label_Compare, "");
  place(Lib_Differences, 8, 472, 364, 80);
  display(Lib_Differences);
  Lib_Differences.fontName = ListFont;
  Lib_Differences.fontSize = 8;
  Lib_Differences.tabStop = false;
  Lib_Differences.visible = Label_Compare.visible = false;

  int tab = 2;
  for (ui::Control* b : {&Lib_Open, &Lib_Save, &Lib_SaveAs, &Lib_Export, &Lib_Send, &Lib_Store, &Lib_Rename,
                         &Lib_Compare, &Lib_AB, &Lib_Cancel})
    b->tabIndex = tab++;
}

void LibraryWindow::buildMenus() {
  Menu_Lib_File.children = {&Menu_Lib_Open, &Menu_Lib_Save, &Menu_Lib_SaveAs, &Menu_Lib_SaveCart, &Menu_Lib_Export,
                            &Menu_Lib_Sep1, &Menu_Lib_Send, &Menu_Lib_Sep2,   &Menu_Lib_Close};
  Menu_Lib_Edit.children = {&Menu_Lib_Undo,  &Menu_Lib_Redo,    &Menu_Lib_Sep3, &Menu_Lib_Cut,   &Menu_Lib_Copy,
                            &Menu_Lib_Paste, &Menu_Lib_Delete,  &Menu_Lib_Sep4, &Menu_Lib_Store, &Menu_Lib_Rename,
                            &Menu_Lib_Sep5,  &Menu_Lib_Compare, &Menu_Lib_AB};
  menus = {&Menu_Lib_File, &Menu_Lib_Edit};
  Menu_Lib_Open.onClick = [this] { Open(); };
  Menu_Lib_Save.onClick = [this] { Save(); };
  Menu_Lib_SaveAs.onClick = [this] { SaveAs(); };
  Menu_Lib_SaveCart.onClick = [this] { SaveAs(LibraryFormat::Cartridge); };
  Menu_Lib_Export.onClick = [this] { Export(); };
  Menu_Lib_Send.onClick = [this] { SendBank(); };
  Menu_Lib_Close.onClick = [this] {
    if (ui::Ui* u = ui()) u->close(*this);
  };
  Menu_Lib_Undo.onClick = [this] { Undo(); };
  Menu_Lib_Redo.onClick = [this] { Redo(); };
  Menu_Lib_Cut.onClick = [this] { Cut(); };
  Menu_Lib_Copy.onClick = [this] { Copy(); };
  Menu_Lib_Paste.onClick = [this] { Paste(); };
  Menu_Lib_Delete.onClick = [this] { Delete(); };
  Menu_Lib_Store.onClick = [this] { StoreCurrentTone(); };
  Menu_Lib_Rename.onClick = [this] { Rename(); };
  Menu_Lib_Compare.onClick = [this] { Compare(); };
  Menu_Lib_AB.onClick = [this] { AB(); };
}

// ---- the view -------------------------------------------------------------------------------------

std::string LibraryWindow::SlotRowText(std::size_t slot, const std::string& name, int duplicateGroup) {
  std::string row = three(slot + 1) + " " + name;
  if (duplicateGroup > 0) row = padRight(std::move(row), 15) + "  dup " + std::to_string(duplicateGroup);
  return row;
}

void LibraryWindow::refreshView() {
  rebuildRows();
  updateTitle();
  updateCommands();
}

void LibraryWindow::rebuildRows() {
  const std::vector<std::size_t> keep = selectedSlots();
  const std::optional<std::size_t> current = currentSlot();
  const std::vector<std::size_t> shown = library_.filter(Lib_Filter.text);
  const std::vector<int> groups = library_.duplicateGroups();
  const bool headings = library_.size() > LibraryBankSize;
  Lib_Slots.items.clear();
  rowSlot_.clear();
  std::size_t lastBank = LibraryMaxSlots;
  for (std::size_t slot : shown) {
    const std::size_t bank = slot / LibraryBankSize;
    if (headings && bank != lastBank) {
      const std::size_t first = bank * LibraryBankSize + 1;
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
  set(Menu_Lib_Undo, nullptr, library_.canUndo());
  set(Menu_Lib_Redo, nullptr, library_.canRedo());
  set(Menu_Lib_Cut, nullptr, selection);
  set(Menu_Lib_Copy, nullptr, selection);
  set(Menu_Lib_Paste, nullptr, !clipboard_->empty());
  set(Menu_Lib_Delete, nullptr, selection);
  set(Menu_Lib_Store, &Lib_Store, static_cast<bool>(links_.currentTone));
  set(Menu_Lib_Rename, &Lib_Rename, current);
  set(Menu_Lib_Compare, &Lib_Compare, current || comparing());
  Menu_Lib_Compare.checked = comparing();
  set(Menu_Lib_AB, &Lib_AB, comparing() && midi && !sending);
  for (ui::Control* c : {&Lib_Progress, &Lib_Progress_Bar, &Lib_Cancel}) c->visible = sending;
  if (!sending && Lib_Status.caption.empty() && hasSlots) Lib_Status.caption = tonesText(library_.size());
}

void LibraryWindow::showStatus(const std::string& text) { Lib_Status.caption = text; }

// ---- rows and slots -------------------------------------------------------------------------------

std::optional<std::size_t> LibraryWindow::slotOfRow(int row) const {
  if (row < 0 || row >= static_cast<int>(rowSlot_.size()) || rowSlot_[static_cast<std::size_t>(row)] < 0)
    return std::nullopt;
  return static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row)]);
}

int LibraryWindow::rowOf(std::size_t slot) const {
  const auto it = std::find(rowSlot_.begin(), rowSlot_.end(), static_cast<int>(slot));
  return it == rowSlot_.end() ? -1 : static_cast<int>(it - rowSlot_.begin());
}

std::size_t LibraryWindow::slotBeforeRow(int row) const {
  for (int r = std::max(row, 0); r < static_cast<int>(rowSlot_.size()); ++r)
    if (auto s = slotOfRow(r)) return *s;
  // Below the last row: after the last slot shown (the end when the filter shows everything).
  for (int r = static_cast<int>(rowSlot_.size()) - 1; r >= 0; --r)
    if (auto s = slotOfRow(r)) return *s + 1;
  return library_.size();
}

std::optional<std::size_t> LibraryWindow::currentSlot() const { return slotOfRow(Lib_Slots.listIndex); }

std::vector<std::size_t> LibraryWindow::slotsOfRows(const std::vector<int>& rows) const {
  std::set<std::size_t> out;
  for (int r : rows)
    if (auto s = slotOfRow(r)) out.insert(*s);
  return {out.begin(), out.end()};
}

std::vector<std::size_t> LibraryWindow::selectedSlots() const {
  std::vector<int> rows = Lib_Slots.selectedRows;
  if (rows.empty() && Lib_Slots.listIndex >= 0) rows.push_back(Lib_Slots.listIndex);
  return slotsOfRows(rows);
}

void LibraryWindow::selectSlots(const std::vector<std::size_t>& slots, std::optional<std::size_t> current) {
  Lib_Slots.selectedRows.clear();
  for (std::size_t s : slots)
    if (int r = rowOf(s); r >= 0) Lib_Slots.selectedRows.push_back(r);
  std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  int cur = current ? rowOf(*current) : -1;
  if (cur < 0 && !Lib_Slots.selectedRows.empty()) cur = Lib_Slots.selectedRows.front();
  if (cur >= 0 &&
      std::find(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end(), cur) == Lib_Slots.selectedRows.end()) {
    Lib_Slots.selectedRows.push_back(cur);
    std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  }
  Lib_Slots.listIndex = cur;
  anchorRow_ = cur;
  if (cur >= 0) {
    if (cur < Lib_Slots.topIndex) Lib_Slots.topIndex = cur;
    if (cur >= Lib_Slots.topIndex + PageRows) Lib_Slots.topIndex = cur - PageRows + 1;
  }
}

void LibraryWindow::selectSlot(std::size_t slot) {
  if (rowOf(slot) < 0) return;
  selectSlots({slot}, slot);
  updateCommands();
  audition(slot, false);
}

LibraryTone LibraryWindow::slotTone(std::size_t slot) const {
  const LibrarySlot& s = library_.slots().at(slot);
  return LibraryTone{s.tone, s.patch};
}

// ---- auditioning ----------------------------------------------------------------------------------

bool LibraryWindow::sendsAllowed() {
  return links_.midiEnabled && links_.midiEnabled() && !sendingNow();
}

void LibraryWindow::sendEditorTone() {
  if (sendsAllowed() && links_.autoSend && links_.autoSend() && links_.sendTone) links_.sendTone();
}

void LibraryWindow::settleEdits() {
  if (!backup_ || !auditionTone_ || !links_.currentTone) return;
  if (links_.currentTone().tone == auditionTone_->tone) return;
  // The auditioned tone was edited in the Editor: it is the user's tone now, and neither
  // Escape nor closing the window throws the edit away.
  backup_.reset();
  auditionTone_.reset();
  auditionSlot_.reset();
}

LibraryTone LibraryWindow::currentForGood() {
  settleEdits();
  if (backup_) return *backup_;
  return links_.currentTone ? links_.currentTone() : LibraryTone{};
}

void LibraryWindow::audition(std::size_t slot, bool repeat) {
  if (slot >= library_.size()) return;
  settleEdits();
  stopPreview();
  if (!backup_) backup_ = links_.currentTone ? links_.currentTone() : LibraryTone{};
  const LibraryTone t = slotTone(slot);
  if (links_.loadTone) links_.loadTone(t, ToneLoad::Audition);
  auditionTone_ = t;
  auditionSlot_ = slot;
  const bool sent = sendsAllowed() && links_.autoSend && links_.autoSend();
  sendEditorTone();
  if (comparing()) {
    compareSlot_.reset();
    Compare();  // the comparison follows the selection
    if (sent) abPlaying_ = 'B';
  }
  showStatus(three(slot + 1) + " " + library_.name(slot) + (sent ? " (sent)" : ""));
  if (sendsAllowed()) schedulePreview(repeat);
}

void LibraryWindow::schedulePreview(bool repeat) {
  const PreviewMode mode = links_.previewMode ? links_.previewMode() : PreviewMode::Off;
  if (mode == PreviewMode::CheckNote) {
    // Every new selection starts the wait anew: stepping on (or auto-repeat) before the note
    // came plays the note for the slot the selection settles on, once.
    phase_ = PreviewPhase::Waiting;
    previewTimer_->setInterval(PreviewPeriodMs);
    previewTimer_->restart();
  } else if (mode == PreviewMode::Sequence && !repeat) {
    if (links_.startSequence) links_.startSequence();
    sequenceStarted_ = true;
  }
}

void LibraryWindow::previewTick() {
  std::shared_ptr<bool> alive = alive_;
  switch (phase_) {
    case PreviewPhase::Waiting:
      previewTimer_->setEnabled(false);
      if (!sendsAllowed()) {
        phase_ = PreviewPhase::Idle;
        break;
      }
      if (links_.playCheckNote) links_.playCheckNote();
      if (!*alive) return;
      noteOn_ = true;
      if (held_) {
        phase_ = PreviewPhase::Held;  // the release ends the note
      } else {
        // Released during the wait (a short click or key press): one more period, then off.
        phase_ = PreviewPhase::Sounding;
        previewTimer_->restart();
      }
      break;
    case PreviewPhase::Sounding:
      previewTimer_->setEnabled(false);
      phase_ = PreviewPhase::Idle;
      endNote();
      break;
    default: previewTimer_->setEnabled(false); break;
  }
  if (*alive && ui()) ui()->refresh();
}

void LibraryWindow::endNote() {
  if (!noteOn_) return;
  noteOn_ = false;
  if (links_.endPreview) links_.endPreview();
}

void LibraryWindow::stopPreview() {
  previewTimer_->setEnabled(false);
  phase_ = PreviewPhase::Idle;
  endNote();
}

void LibraryWindow::release() {
  held_ = false;
  heldKey_ = 0;
  if (phase_ == PreviewPhase::Held || phase_ == PreviewPhase::Sounding) stopPreview();
}

void LibraryWindow::Take() {
  const std::optional<std::size_t> slot = currentSlot();
  if (!slot) return;
  settleEdits();
  const LibraryTone t = slotTone(*slot);
  const bool inEditor = auditionSlot_ == slot && auditionTone_ == t;
  if (links_.loadTone) links_.loadTone(t, ToneLoad::Take);
  if (!inEditor) sendEditorTone();
  backup_.reset();
  auditionTone_.reset();
  auditionSlot_.reset();
  showStatus(three(*slot + 1) + " " + library_.name(*slot) + " is the current tone.");
}

void LibraryWindow::RestoreTone() {
  settleEdits();
  if (!backup_) return;
  stopPreview();
  if (sequenceStarted_) {
    sequenceStarted_ = false;
    if (links_.stopSequence) links_.stopSequence();
  }
  const LibraryTone t = *backup_;
  backup_.reset();
  auditionTone_.reset();
  auditionSlot_.reset();
  if (links_.loadTone) links_.loadTone(t, ToneLoad::Restore);
  sendEditorTone();
  showStatus("The tone before auditioning is back.");
}

// ---- list events ----------------------------------------------------------------------------------

void LibraryWindow::Lib_Slots_Click() {
  int r = Lib_Slots.listIndex;
  if (r >= 0 && r < static_cast<int>(rowSlot_.size()) && rowSlot_[static_cast<std::size_t>(r)] < 0) {
    // A bank heading stands for the bank's first slot.
    r = slotOfRow(r + 1) ? r + 1 : -1;
    Lib_Slots.listIndex = r;
  }
  std::erase_if(Lib_Slots.selectedRows, [this](int row) { return !slotOfRow(row); });
  if (r >= 0 && !Lib_Slots.selectedRows.empty() &&
      std::find(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end(), r) == Lib_Slots.selectedRows.end()) {
    Lib_Slots.selectedRows.push_back(r);
    std::sort(Lib_Slots.selectedRows.begin(), Lib_Slots.selectedRows.end());
  }
  anchorRow_ = r;
  updateCommands();
  const std::optional<std::size_t> slot = slotOfRow(r);
  if (!slot || (auditionSlot_ == slot && backup_)) return;
  audition(*slot, false);
}

void LibraryWindow::Lib_Slots_DblClick() { Take(); }

void LibraryWindow::moveCurrent(int keyCode, bool extend, bool repeat) {
  std::vector<int> slotRows;
  for (int r = 0; r < static_cast<int>(rowSlot_.size()); ++r)
    if (rowSlot_[static_cast<std::size_t>(r)] >= 0) slotRows.push_back(r);
  if (slotRows.empty()) return;
  const int cur = Lib_Slots.listIndex;
  // The position of the current row among the slot rows.
  const auto at = std::lower_bound(slotRows.begin(), slotRows.end(), cur);
  const int n = static_cast<int>(slotRows.size());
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
  target = std::clamp(target, 0, n - 1);
  if (target == i) return;  // at the edge: nothing moves, nothing is heard again
  const int row = slotRows[static_cast<std::size_t>(target)];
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
  const bool repeat = e.autoRepeat || (heldKey_ != 0 && heldKey_ == e.keyCode);
  switch (e.keyCode) {
    case ui::keys::Up:
    case ui::keys::Down:
    case ui::keys::PageUp:
    case ui::keys::PageDown:
    case ui::keys::Home:
    case ui::keys::End:
      e.handled = true;
      if (e.shift & (ui::CtrlKey | ui::AltKey)) return;
      if (!repeat) {
        held_ = true;  // its release ends the check note
        heldKey_ = e.keyCode;
      }
      moveCurrent(e.keyCode, (e.shift & ui::ShiftKey) != 0, repeat);
      return;
    case ui::keys::Return:
      e.handled = true;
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
  if (e.autoRepeat || e.keyCode != heldKey_) return;
  release();
}

void LibraryWindow::Lib_Slots_MouseDown(const ui::MouseEvent& e) {
  if (e.button & ui::LeftButton) held_ = true;
}

void LibraryWindow::Lib_Slots_MouseUp(const ui::MouseEvent& e) {
  if (e.button & ui::LeftButton) release();
}

void LibraryWindow::Lib_Slots_Drop(const ui::DropEvent& e) {
  release();
  if (!e.source) return;
  const std::size_t to = slotBeforeRow(e.before);
  if (e.source == &Lib_Slots) {
    const std::vector<std::size_t> from = slotsOfRows(e.rows);
    if (from.empty()) return;
    const std::vector<std::size_t> moved = library_.move(from, to);
    afterEdit(moved, moved.empty() ? std::nullopt : std::optional<std::size_t>(moved.front()));
    return;
  }
  // From another Library window: its slots are copied here, the other library keeps them.
  auto* other = dynamic_cast<LibraryWindow*>(&e.source->form());
  if (!other || &e.source->form() == this) return;
  const LibraryClipboard clip = other->library().copy(other->slotsOfRows(e.rows));
  if (!clip.empty()) pasteAt(clip, to);
}

void LibraryWindow::Lib_Filter_Change() {
  rebuildRows();
  updateCommands();
}

// ---- keys -----------------------------------------------------------------------------------------

void LibraryWindow::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode == ui::keys::Escape) {
    e.handled = true;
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
    e.handled = true;
    if (!e.autoRepeat && m->onClick) m->onClick();
  }
}

// ---- opening --------------------------------------------------------------------------------------

bool LibraryWindow::confirmDiscard() {
  if (!library_.changed()) return true;
  const MsgAnswer a = host_.messageBox("Save actual LIBRARY first?", MsgButtons::YesNoCancel, MsgIcon::Question);
  if (a == MsgAnswer::Yes) return Save();
  return a == MsgAnswer::No;
}

bool LibraryWindow::confirmClose() { return confirmDiscard(); }

bool LibraryWindow::openPath(const std::string& path) { return confirmDiscard() && openNow(path); }

bool LibraryWindow::openNow(const std::string& path) {
  platform::FileSystem& fs = host_.fs();
  const LibraryStatus s = fs.dirExists(path) ? library_.openFolder(fs, path) : library_.openFile(fs, path);
  if (s) {
    host_.messageBox(s.text, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  auditionSlot_.reset();
  if (comparing()) closeCompare();
  Lib_Filter.text.clear();
  Lib_Slots.listIndex = -1;
  Lib_Slots.selectedRows.clear();
  Lib_Slots.topIndex = 0;
  showStatus(tonesText(library_.size()));
  refreshView();
  if (!library_.skippedFiles().empty()) {
    std::string text = "These files hold no complete JX-8P tone and were passed over:\n";
    for (const std::string& f : library_.skippedFiles()) text += "\n" + f;
    host_.messageBox(text, MsgButtons::OK, MsgIcon::Information);
  }
  return true;
}

void LibraryWindow::Open() {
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
  showStatus("Saved " + library_.displayName() +
             (format == LibraryFormat::Bank ? " as a bank of 32." : " as a cartridge of 256."));
  refreshView();
  return true;
}

bool LibraryWindow::Save() {
  const std::string& path = library_.path();
  if (!path.empty() && library_.kind() == LibraryKind::Bank) return saveTo(path, LibraryFormat::Bank);
  if (!path.empty() && library_.kind() == LibraryKind::Cartridge) return saveTo(path, LibraryFormat::Cartridge);
  // A single file or a folder is not rewritten as a bank under its own name.
  return SaveAs();
}

bool LibraryWindow::SaveAs(std::optional<LibraryFormat> format) {
  if (!links_.showToneDialog) return false;
  const LibraryFormat f =
      format.value_or(library_.size() > LibraryBankSize ? LibraryFormat::Cartridge : LibraryFormat::Bank);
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
    return saveTo(chosen, f);
  }
}

void LibraryWindow::Export() {
  if (library_.size() == 0 || !links_.showToneDialog) return;
  const std::string folder = links_.showToneDialog("Folder", "Export Single Files to Folder");
  if (folder.empty()) return;
  platform::FileSystem& fs = host_.fs();
  const ExportPlan plan = library_.planExport(fs, folder);
  bool overwrite = false;
  if (!plan.conflicts.empty()) {
    std::string text = std::to_string(plan.conflicts.size()) + " of the files exist in " + folder + " already:\n";
    const std::size_t shown = std::min<std::size_t>(plan.conflicts.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) text += "\n" + plan.conflicts[i];
    if (shown < plan.conflicts.size()) text += "\n...";
    text += "\n\nReplace them? (No writes the other files only.)";
    const MsgAnswer a = host_.messageBox(text, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a == MsgAnswer::Cancel) return;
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

// ---- arranging ------------------------------------------------------------------------------------

void LibraryWindow::afterEdit(const std::vector<std::size_t>& select, std::optional<std::size_t> current) {
  // Slot numbers changed: the auditioned tone stays in the Editor (Escape still restores), but
  // it is no longer tied to a slot.
  auditionSlot_.reset();
  Lib_Slots.listIndex = -1;
  Lib_Slots.selectedRows.clear();
  rebuildRows();
  std::vector<std::size_t> valid;
  for (std::size_t s : select)
    if (s < library_.size()) valid.push_back(s);
  if (current && *current >= library_.size())
    current = library_.size() ? std::optional(library_.size() - 1) : std::nullopt;
  if (valid.empty() && current) valid.push_back(*current);
  selectSlots(valid, current);
  if (compareSlot_ && *compareSlot_ >= library_.size()) closeCompare();
  showStatus(tonesText(library_.size()));
  updateTitle();
  updateCommands();
}

void LibraryWindow::Cut() {
  const std::vector<std::size_t> sel = selectedSlots();
  if (sel.empty()) return;
  *clipboard_ = library_.cut(sel);
  afterEdit({}, sel.front());
  showStatus("Cut " + tonesText(clipboard_->size()) + ".");
}

void LibraryWindow::Copy() {
  const std::vector<std::size_t> sel = selectedSlots();
  if (sel.empty()) return;
  *clipboard_ = library_.copy(sel);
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
  at = std::min(at, library_.size() - clip.size());
  std::vector<std::size_t> pasted;
  for (std::size_t i = 0; i < clip.size(); ++i) pasted.push_back(at + i);
  afterEdit(pasted, at);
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
  library_.remove(sel);
  afterEdit({}, sel.front());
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
  const std::size_t at = cur.value_or(library_.size());
  // The user's tone: while a slot is only auditioned, the tone from before the audition.
  const LibraryTone t = currentForGood();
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

void LibraryWindow::Rename() {
  const std::optional<std::size_t> cur = currentSlot();
  if (!cur) return;
  const std::optional<std::string> name =
      host_.inputBox("Name of slot " + three(*cur + 1) + " (up to 10 characters):", "Rename", library_.name(*cur));
  if (!name) return;
  library_.rename(*cur, *name);
  afterEdit({*cur}, *cur);
}

// ---- compare, A/B ---------------------------------------------------------------------------------

void LibraryWindow::Compare() {
  if (comparing() && compareSlot_) {
    closeCompare();
    return;
  }
  const std::optional<std::size_t> slot = currentSlot();
  if (!slot) return;
  compareA_ = currentForGood();
  compareB_ = slotTone(*slot);
  compareSlot_ = slot;
  abPlaying_ = 0;
  Label_Compare.caption =
      "A: " + ToneNameOf(compareA_.tone) + " (current)   B: " + three(*slot + 1) + " " + library_.name(*slot);
  Lib_Differences.items.clear();
  const std::vector<ToneDifference> diffs = CompareTones(compareA_.tone, compareB_.tone);
  for (const ToneDifference& d : diffs)
    Lib_Differences.items.push_back(padRight(d.caption, 18) + " " + padRight(d.a, 11) + " " + d.b);
  if (diffs.empty()) Lib_Differences.items.push_back("The two tones are identical.");
  Lib_Differences.listIndex = -1;
  Lib_Differences.topIndex = 0;
  Lib_Differences.visible = Label_Compare.visible = true;
  updateCommands();
}

void LibraryWindow::closeCompare() {
  const bool played = abPlaying_ != 0;
  Lib_Differences.visible = Label_Compare.visible = false;
  compareSlot_.reset();
  abPlaying_ = 0;
  Lib_AB.caption = "A/B";
  // The synthesizer plays what the Editor shows again.
  if (played && sendsAllowed() && links_.sendTone) links_.sendTone();
  updateCommands();
}

void LibraryWindow::AB() {
  if (!comparing() || !sendsAllowed() || !links_.sendRaw) return;
  const char next = abPlaying_ == 'B' ? 'A' : 'B';
  const LibraryTone& t = next == 'A' ? compareA_ : compareB_;
  const int channel = links_.midiChannel ? links_.midiChannel() : 0;
  if (!links_.sendRaw(ComposeWholeToneMessage(t.tone, channel, ValueBytes::Wire))) {
    showStatus("The tone could not be sent.");
    return;
  }
  abPlaying_ = next;
  Lib_AB.caption = next == 'A' ? "A/B: A" : "A/B: B";
  showStatus(next == 'A' ? "Playing A: " + ToneNameOf(t.tone) + " (current)"
                         : "Playing B: " + Label_Compare.caption.substr(Label_Compare.caption.find("B: ") + 3));
}

// ---- sending a bank -------------------------------------------------------------------------------

void LibraryWindow::SendBank() {
  if (sendingNow() || library_.size() == 0) return;
  if (!(links_.midiEnabled && links_.midiEnabled())) {
    host_.messageBox("MIDI is off: switch it on in the MIDI setup to send a bank.", MsgButtons::OK,
                     MsgIcon::Exclamation);
    return;
  }
  // The bank of the current slot (a cartridge holds eight).
  const std::size_t bank = currentSlot().value_or(0) / LibraryBankSize;
  const std::size_t first = bank * LibraryBankSize;
  const std::size_t count = std::min(LibraryBankSize, library_.size() - first);
  const std::string name = library_.path().empty() ? "the library" : library_.displayName();
  const std::string what =
      library_.size() > LibraryBankSize ? "bank " + std::to_string(bank + 1) + " of " + name : name;
  const std::string memories = count == 1 ? "memory 1" : "memories 1 to " + std::to_string(count);
  const std::string text = "Send " + what + " to the JX-8P?\n\nThe " + tonesText(count) + " of slots " +
                           three(first + 1) + "-" + three(first + count) + " go into the synthesizer's " + memories +
                           " and replace the tones stored there.\n\n"
                           "The JX-8P's MEMORY PROTECT must be off, or it keeps its memories as they are.";
  if (host_.messageBox(text, MsgButtons::OKCancel, MsgIcon::Exclamation, "Send Bank") != MsgAnswer::OK) return;

  stopPreview();
  sendFirst_ = first;
  sendCount_ = count;
  const int channel = links_.midiChannel ? links_.midiChannel() : 0;
  std::vector<PlannedMessage> plan = PlanBankSend(library_.slots(), first, count, channel);
  sender_ = std::make_unique<BankSender>(
      std::move(plan), [this](const Bytes& m) { return links_.sendRaw && links_.sendRaw(m); },
      [this](std::size_t sent, std::size_t total) {
        const int inner = Lib_Progress.width - 4;
        Lib_Progress_Bar.width =
            total ? static_cast<int>(inner * static_cast<long>(sent) / static_cast<long>(total)) : 0;
        showStatus("Sending tone " + std::to_string(sender_ ? std::max<std::size_t>(sender_->tonesSent(), 1) : 1) +
                   " of " + std::to_string(sendCount_) + "...");
      });
  Lib_Progress_Bar.width = 0;
  showStatus("Sending tone 1 of " + std::to_string(count) + "...");
  if (links_.openOutput && links_.openOutput()) {
    // An output connected just now needs a moment before what it sends reaches the other end:
    // the first tone would arrive late, too close to the program message that stores it.
    sendStartPending_ = true;
    sendTimer_->setEnabled(false);
    sendTimer_->setInterval(OutputSettleMs);
    sendTimer_->setEnabled(true);
    updateCommands();
    return;
  }
  updateCommands();
  sender_->start(host_.nowMs());
  sendTick();
}

bool LibraryWindow::sendingNow() const { return sendStartPending_ || (sender_ && sender_->running()); }

void LibraryWindow::sendTick() {
  if (!sender_) return;
  if (sendStartPending_) {
    sendStartPending_ = false;
    sender_->start(host_.nowMs());
  }
  sender_->step(host_.nowMs());
  if (sender_->running()) {
    const std::int64_t wait = std::max<std::int64_t>(1, sender_->nextDueMs() - host_.nowMs());
    sendTimer_->setEnabled(false);
    sendTimer_->setInterval(static_cast<int>(wait));
    sendTimer_->setEnabled(true);
    updateCommands();
  } else {
    finishSend();
  }
  if (ui()) ui()->refresh();
}

void LibraryWindow::CancelSend() {
  if (sendStartPending_) {
    sendStartPending_ = false;
    sendTimer_->setEnabled(false);
    showStatus("Send cancelled: 0 of " + std::to_string(sendCount_) + " tones were stored.");
    updateCommands();
    return;
  }
  if (!sender_ || !sender_->running()) return;
  sender_->cancel();
  finishSend();
}

void LibraryWindow::finishSend() {
  sendTimer_->setEnabled(false);
  // A tone is stored once its program message is out too.
  const std::size_t stored = sender_->sent() == sender_->total() ? sendCount_ : sender_->sent() / 2;
  updateCommands();
  switch (sender_->state()) {
    case BankSendState::Done:
      showStatus("Sent " + tonesText(sendCount_) + " to memories 1 to " + std::to_string(sendCount_) + ".");
      break;
    case BankSendState::Cancelled:
      showStatus("Send cancelled: " + std::to_string(stored) + " of " + std::to_string(sendCount_) +
                 " tones were stored.");
      break;
    case BankSendState::Failed:
      showStatus("Send failed after " + std::to_string(stored) + " of " + std::to_string(sendCount_) + " tones.");
      host_.messageBox("The bank could not be sent: the MIDI output refused a message after " + std::to_string(stored) +
                           " of " + std::to_string(sendCount_) + " tones.",
                       MsgButtons::OK, MsgIcon::Exclamation);
      break;
    default: break;
  }
}

// ---- closing --------------------------------------------------------------------------------------

void LibraryWindow::Form_QueryUnload(bool& cancel) {
  if (closing_) return;
  if (!confirmDiscard()) {
    cancel = true;
    return;
  }
  closing_ = true;
}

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
    sequenceStarted_ = false;
    if (links_.stopSequence) links_.stopSequence();
  }
  if (links_.onClosed) links_.onClosed();
}

}  // namespace zephyra
