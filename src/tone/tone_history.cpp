/*
 * Keeps a bounded list of tone snapshots, oldest first. Whole-tone changes add an entry, while
 * panel edits close together in time share one that holds the latest state. Numbers go on counting
 * when old entries drop out, so find may return null for an earlier number.
 */
#include "tone/tone_history.h"

#include <algorithm>

namespace zephyra {

void ToneHistory::push(HistoryEntry e) {
  e.number = next_++;
  entries_.push_back(std::move(e));
  while (entries_.size() > Limit) entries_.pop_front();
}

void ToneHistory::recordWhole(const std::string& what, const Tone& tone, const Patch& patch, HistoryEntry::Kind kind) {
  runOpen_ = false;
  // Restores in a row overwrite one entry, which keeps its number, so stepping through the history
  // does not fill it.
  if (kind == HistoryEntry::Kind::Restore && !entries_.empty() && entries_.back().kind == HistoryEntry::Kind::Restore) {
    HistoryEntry& last = entries_.back();
    last.what = what;
    last.tone = tone;
    last.patch = patch;
  } else {
    HistoryEntry e;
    e.kind = kind;
    e.what = what;
    e.tone = tone;
    e.patch = patch;
    push(std::move(e));
  }
  if (onChanged) onChanged();
}

void ToneHistory::recordEdit(int index, const Tone& tone, const Patch& patch, std::int64_t nowMs) {
  // The pause is measured from the latest edit, not the start of the run.
  const bool goesOn = runOpen_ && !entries_.empty() && entries_.back().kind == HistoryEntry::Kind::Edits &&
                      nowMs - entries_.back().lastEditMs <= RunPauseMs;
  if (!goesOn) {
    HistoryEntry e;
    e.kind = HistoryEntry::Kind::Edits;
    push(std::move(e));
    runOpen_ = true;
  }
  HistoryEntry& run = entries_.back();
  run.tone = tone;
  run.patch = patch;
  run.lastEditMs = nowMs;
  if (std::find(run.params.begin(), run.params.end(), index) == run.params.end()) run.params.push_back(index);
  if (onChanged) onChanged();
}

const HistoryEntry* ToneHistory::find(int number) const {
  for (const HistoryEntry& e : entries_)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace zephyra
