#pragma once
// "History" (Edit > History...): every whole-tone change and every run of panel edits of this
// run of the program, newest last. A click on an entry (or the arrow keys) brings its state
// back at once, shown and sent, so each earlier state is heard as it is chosen; the return to it
// enters the history too ("Back to 4"), so nothing is lost. Undo keeps its own meaning.
#include <memory>
#include <string>

#include "generate/generate_links.h"
#include "platform/ui.h"
#include "tone/tone_context.h"

namespace zephyra {

class HistoryWindow : public ui::Form {
 public:
  HistoryWindow(ToneContext& p, GenerateLinks links);
  ~HistoryWindow() override;

  ui::Control Hist_Label{*this, "Hist_Label", ui::Kind::Label};
  ui::Control Hist_List{*this, "Hist_List", ui::Kind::List};
  ui::Control Hist_Status{*this, "Hist_Status", ui::Kind::Label};
  ui::Control Hist_Restore{*this, "Hist_Restore", ui::Kind::Button};
  ui::Control Hist_Close{*this, "Hist_Close", ui::Kind::Button};

  // Brings the state of the entry with this number back (nothing when it is the current state
  // already or has dropped out). True when it did.
  bool restore(int number);
  // The entry number each row shows.
  const std::vector<int>& rowNumbers() const { return rows_; }
  // The text of an entry's row: "  4  Random                 RANDOM".
  static std::string RowText(const HistoryEntry& e);
  void refreshView();

 private:
  void restoreSelected();
  ToneContext& p_;
  GenerateLinks links_;
  std::vector<int> rows_;
  bool restoring_ = false;
  struct Shown {
    int first = 0, last = 0;
    std::string lastRow;
    bool operator==(const Shown&) const = default;
  };
  Shown shown_;
};

}  // namespace zephyra
