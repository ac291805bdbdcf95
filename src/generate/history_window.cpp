/*
 * Lists the tone history and brings an earlier state back when its row is chosen. The history
 * calls refreshView through onChanged, which rebuilds the rows if needed and selects the newest. A
 * return to an earlier state adds an entry itself, so restoring_ is set around it to keep the
 * selection from jumping there. Rows are tied to entries by number, not by position.
 */
#include "generate/history_window.h"

#include <algorithm>
#include <cstdio>

#include "generate/tone_making.h"
#include "generate/window_look.h"
#include "library/tone_compare.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

// Bytes outside printable ASCII become '?' and trailing spaces are cut; a name of spaces alone
// gives an empty string.
std::string nameOf(const std::array<std::uint8_t, ToneSize>& t) {
  std::string s(t.begin(), t.begin() + ToneNameLength);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string whatOf(const HistoryEntry& e) {
  if (e.kind != HistoryEntry::Kind::Edits) return e.what;
  // Relies on an Edits entry having at least one parameter. Three parameters show as the first
  // one's caption followed by " +2".
  std::string s = e.params.size() == 1 ? "Edit " : "Edits ";
  s += ToneParamCaption(e.params.front());
  if (e.params.size() > 1) s += " +" + std::to_string(e.params.size() - 1);
  return s;
}

}  // namespace

std::string HistoryWindow::RowText(const HistoryEntry& e) {
  char num[16];
  std::snprintf(num, sizeof num, "%4d  ", e.number);
  std::string what = whatOf(e);
  // A text of 30 characters keeps 25 and gets "~". Padding to 27 then leaves at least one space
  // before the tone name and lines the names up.
  if (what.size() > 26) what = what.substr(0, 25) + "~";
  what.resize(27, ' ');
  return num + what + nameOf(e.tone);
}

HistoryWindow::HistoryWindow(ToneContext& p, GenerateLinks links)
    : ui::Form("History", "History"), p_(p), links_(std::move(links)) {
  look::toolWindow(*this);
  width = 420;
  height = 400;
  ui::place(Hist_Label, 8, 8, 404, 16);
  ui::styleCaption(Hist_Label, "Click a state to bring it back:");
  Hist_Label.tabStop = false;
  ui::place(Hist_List, 8, 28, 404, 300);
  look::display(Hist_List);
  Hist_List.tabStop = true;
  Hist_List.fontName = look::MonoFont;
  Hist_List.fontSize = 9;
  Hist_List.tabIndex = 0;
  ui::place(Hist_Status, 8, 334, 404, 18);
  look::statusLine(Hist_Status);
  ui::place(Hist_Restore, 236, 362, 84, 26);
  Hist_Restore.caption = "&Restore";
  Hist_Restore.tabIndex = 1;
  ui::place(Hist_Close, 328, 362, 84, 26);
  Hist_Close.caption = "Close";
  Hist_Close.cancelButton = true;
  Hist_Close.tabIndex = 2;

  Hist_List.onClick = [this] { restoreSelected(); };
  Hist_List.onDblClick = [this] { restoreSelected(); };
  Hist_Restore.onClick = [this] { restoreSelected(); };
  Hist_Close.onClick = [this] {
    if (ui()) ui()->close(*this);
  };
  onKeyDown = [this](ui::KeyEvent& e) {
    if (e.keyCode == ui::keys::Return && e.shift == 0) {
      restoreSelected();
      e.handled = true;
    } else {
      look::closeOnEscape(*this, e);
    }
  };
  onUnload = [this] {
    if (links_.onClosed) links_.onClosed();
  };
  p_.tone.history.onChanged = [this] { refreshView(); };
  refreshView();
}

// The callback captures this window, and the history lives on in the context, so it must be
// cleared here.
HistoryWindow::~HistoryWindow() { p_.tone.history.onChanged = nullptr; }

void HistoryWindow::refreshView() {
  const auto& entries = p_.tone.history.entries();
  // A run of edits goes on with every value (a dragged slider, a learned controller): the rows
  // are built again only when what they show can have changed.
  const Shown shown{entries.empty() ? 0 : entries.front().number, entries.empty() ? 0 : entries.back().number,
                    entries.empty() ? std::string() : RowText(entries.back())};
  // The first number changes when old entries drop out, the last when one is added, and the last
  // row's text when a run of edits grows. An empty history equals the initial shown_, so the rows_
  // test lets it through to set the status and the button.
  if (shown == shown_ && !rows_.empty()) {
    if (!restoring_) Hist_List.listIndex = static_cast<int>(rows_.size()) - 1;
    return;
  }
  shown_ = shown;
  rows_.clear();
  Hist_List.items.clear();
  for (const HistoryEntry& e : entries) {
    rows_.push_back(e.number);
    Hist_List.items.push_back(RowText(e));
  }
  // The current state is the newest entry, except right after a return to an earlier one.
  if (!restoring_) {
    Hist_List.listIndex = static_cast<int>(rows_.size()) - 1;
    // Scrolls so that the last 18 rows show: 25 rows start at 7, and 18 or fewer at 0.
    Hist_List.topIndex = std::max(0, static_cast<int>(rows_.size()) - 18);
  }
  Hist_Status.caption = " " + std::to_string(entries.size()) + (entries.size() == 1 ? " state" : " states");
  Hist_Restore.enabled = !rows_.empty();
}

bool HistoryWindow::restore(int number) {
  const HistoryEntry* e = p_.tone.history.find(number);
  if (!e) return false;
  // Equal data is not enough: an older entry that matches the current tone is still returned to,
  // and only the newest entry is skipped.
  if (e->tone == p_.tone.ToneData && e->patch == p_.tone.PatchData && &p_.tone.history.entries().back() == e)
    return false;  // the current state already
  const HistoryEntry chosen = *e;  // the list changes while it is applied
  TakeBackup(p_);  // Undo goes back to the state before the return
  const std::string what = "Back to " + std::to_string(chosen.number);
  ApplyWholeTone(p_, &chosen.tone, chosen.patch, {.send = true});
  p_.tone.history.recordWhole(what, chosen.tone, chosen.patch, HistoryEntry::Kind::Restore);
  p_.tone.ToneSaved = false;
  // Written last because refreshView puts the number of states into the same label.
  Hist_Status.caption = " Back to " + std::to_string(chosen.number) + ": " + whatOf(chosen);
  return true;
}

void HistoryWindow::restoreSelected() {
  const int row = Hist_List.listIndex;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  // Taken before restore, which can rebuild rows_ and shift positions if the oldest entry drops
  // out. The loop below finds the row again by this number.
  const int number = rows_[static_cast<std::size_t>(row)];
  restoring_ = true;
  const bool done = restore(number);
  restoring_ = false;
  if (done) {
    // The chosen row stays selected (the new entry is appended below).
    for (std::size_t k = 0; k < rows_.size(); ++k)
      if (rows_[k] == number) Hist_List.listIndex = static_cast<int>(k);
  }
}

}  // namespace zephyra
