// The Library window's comparison of a slot with the current tone, and A/B between the two.
#include "library/library_window.h"

#include "library/library_window_detail.h"

namespace zephyra {

using namespace library_detail;

// ---- compare, A/B ---------------------------------------------------------------------------------

void LibraryWindow::Compare() {
  // An open comparison with a slot set makes this call a toggle that closes it. audition() resets
  // compareSlot_ first, so its call falls through and shows the newly selected slot instead.
  if (comparing() && compareSlot_) {
    closeCompare();
    return;
  }
  const std::optional<std::size_t> slot = currentSlot();
  if (!slot) return;
  showComparison(*slot);
}

void LibraryWindow::CurrentToneChanged() {
  if (!comparing() || !compareSlot_ || *compareSlot_ >= library_.size()) return;
  // While auditioning, currentForGood() returns the backup and not the loaded slot, so A compares
  // equal here.
  if (currentForGood() == compareA_) return;  // a slot loaded for listening: A stays
  const char playing = abPlaying_;
  showComparison(*compareSlot_);
  // showComparison() has cleared this. B is still the same slot, so 'B' stays valid, but a sent A
  // is out of date: 'A' becomes 0 and the next A/B starts with B.
  abPlaying_ = playing == 'B' ? 'B' : 0;
}

void LibraryWindow::showComparison(std::size_t slot) {
  compareA_ = currentForGood();
  compareB_ = slotTone(slot);
  compareSlot_ = slot;
  abPlaying_ = 0;
  Label_Compare.caption =
      "A: " + ToneNameOf(compareA_.tone) + " (current)   B: " + three(slot + 1) + " " + library_.name(slot);
  Lib_Differences.items.clear();
  const std::vector<ToneDifference> diffs = CompareTones(compareA_.tone, compareB_.tone);
  for (const ToneDifference& d : diffs)
    Lib_Differences.items.push_back(padRight(d.caption, 18) + " " + padRight(d.a, 11) + " " + d.b);
  if (diffs.empty())
    Lib_Differences.items.push_back(TonesDifferOutsideThePanel(compareA_.tone, compareB_.tone)
                                        ? "They differ only in values no panel element edits."
                                        : "The two tones are identical.");
  Lib_Differences.listIndex = -1;
  Lib_Differences.topIndex = 0;
  Lib_Differences.visible = Label_Compare.visible = true;
  updateCommands();
}

std::optional<std::pair<LibraryTone, LibraryTone>> LibraryWindow::comparedTones() const {
  if (!comparing() || !compareSlot_) return std::nullopt;
  return std::make_pair(compareA_, compareB_);
}

std::vector<std::pair<std::string, ToneValues>> LibraryWindow::selectedTones() const {
  std::vector<std::pair<std::string, ToneValues>> out;
  // Slots count from 0 and labels from 1: slot 4 reads "005 BRIGHT".
  for (std::size_t slot : selectedSlots()) out.emplace_back(three(slot + 1) + " " + library_.name(slot), slotTone(slot).tone);
  return out;
}

void LibraryWindow::closeCompare() {
  // Read before abPlaying_ is cleared below, since it decides whether the Editor's tone must be
  // sent again.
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
  // sendsAllowed() is false during a bank send, which keeps this message out of the bank's.
  if (!comparing() || !sendsAllowed() || !links_.sendRaw) return;
  // The order is 0 to 'B', 'B' to 'A', 'A' to 'B'.
  const char next = abPlaying_ == 'B' ? 'A' : 'B';
  const LibraryTone& t = next == 'A' ? compareA_ : compareB_;
  const int channel = links_.midiChannel ? links_.midiChannel() : 0;
  if (!links_.sendRaw(ComposeWholeToneMessage(t.tone, channel, ValueBytes::Wire))) {
    showStatus("The tone could not be sent.");
    return;
  }
  // Set only after a successful send, so a press after a failure tries the same tone again.
  abPlaying_ = next;
  Lib_AB.caption = next == 'A' ? "A/B: A" : "A/B: B";
  showStatus(next == 'A' ? "Playing A: " + ToneNameOf(t.tone) + " (current)"
                         : "Playing B: " + Label_Compare.caption.substr(Label_Compare.caption.find("B: ") + 3));
}

}  // namespace zephyra
