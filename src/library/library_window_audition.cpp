// The Library window's auditioning: a selected slot loaded for listening (sent, and previewed
// with the check note or the sequence), Take, and the tone from before coming back.
#include "library/library_window.h"

#include <memory>

#include "library/library_window_detail.h"

namespace zephyra {

using namespace library_detail;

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

}  // namespace zephyra
