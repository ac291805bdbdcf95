#pragma once
// The tone's history: every whole-tone change (a file opened, Random, a mutant, a child, a
// morph, a Library slot taken, Undo, a state brought back from the history) and every run of
// panel edits, each with the tone and patch values it left, so that any earlier state can be
// brought back (Edit > History...). Undo keeps its own single backup beside it.
//
// A run of panel edits is one entry that follows the edits: it ends at the next whole-tone
// change, or when no edit came for RunPauseMs.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tone/jx8p_protocol.h"

namespace zephyra {

struct HistoryEntry {
  enum class Kind { Whole, Edits, Restore };
  Kind kind = Kind::Whole;
  int number = 0;                        // 1 for the first entry of the run of the program
  std::string what;                      // Whole, Restore: "Random", "Open", "Back to 4"
  std::vector<int> params;               // Edits: the parameters edited, in the order first edited
  std::array<std::uint8_t, ToneSize> tone{};    // the state the change left
  std::array<std::uint8_t, PatchSize> patch{};
  std::int64_t lastEditMs = 0;           // Edits: when the run's last edit came
};

class ToneHistory {
 public:
  static constexpr std::size_t Limit = 500;       // older entries drop out
  static constexpr std::int64_t RunPauseMs = 2500;

  using Tone = std::array<std::uint8_t, ToneSize>;
  using Patch = std::array<std::uint8_t, PatchSize>;

  // A whole-tone change. A Restore right after another Restore (no edits between) takes its
  // place, so that clicking through the list leaves one entry.
  void recordWhole(const std::string& what, const Tone& tone, const Patch& patch,
                   HistoryEntry::Kind kind = HistoryEntry::Kind::Whole);
  // A panel edit of `index`, the tone as it is after it.
  void recordEdit(int index, const Tone& tone, const Patch& patch, std::int64_t nowMs);
  // The next edit starts an entry of its own.
  void endRun() { runOpen_ = false; }

  const std::deque<HistoryEntry>& entries() const { return entries_; }
  // The entry with this number; null when it has dropped out (or never was).
  const HistoryEntry* find(int number) const;

  // Called after every change of the list (the History window shows it again).
  std::function<void()> onChanged;

 private:
  void push(HistoryEntry e);
  std::deque<HistoryEntry> entries_;
  int next_ = 1;
  bool runOpen_ = false;
};

}  // namespace zephyra
