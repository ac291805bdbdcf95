// The Library window's bank send: the question, the paced messages with the progress bar,
// Cancel, and the result.
#include "library/library_window.h"

#include <algorithm>
#include <cstdint>

#include "library/library_window_detail.h"

namespace zephyra {

using namespace library_detail;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The wait between opening the MIDI output for a bank send and its first message.
constexpr int OutputSettleMs = 100;

}  // namespace

// ---- selecting a memory ---------------------------------------------------------------------------

void LibraryWindow::SelectMemory() {
  const std::optional<std::size_t> slot = currentSlot();
  if (!slot || sendingNow() || !links_.selectMemory) return;
  if (!(links_.midiEnabled && links_.midiEnabled())) return;
  // Send Bank puts the bank of a slot into memories 1 to 32: the slot's memory is its place there.
  const int memory = static_cast<int>(*slot % LibraryBankSize);
  if (links_.selectMemory(memory))
    showStatus("Memory " + std::to_string(memory + 1) + " selected on the synthesizer.");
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
        progress().set(static_cast<long>(sent), static_cast<long>(total));
        showStatus("Sending tone " + std::to_string(sender_ ? std::max<std::size_t>(sender_->tonesSent(), 1) : 1) +
                   " of " + std::to_string(sendCount_) + "...");
      });
  progress().set(0, 0);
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

// The settling time counts as sending too, although the sender is not running yet.
bool LibraryWindow::sendingNow() const { return sendStartPending_ || (sender_ && sender_->running()); }

// One step of the send: starts a waiting sender, lets it send what is due, then either sets the
// timer for the next message or finishes. The timer is set anew each time because the waits can
// differ.
void LibraryWindow::sendTick() {
  if (!sender_) return;
  if (sendStartPending_) {
    sendStartPending_ = false;
    // Started with the present time, so that the settling wait is not counted into the message
    // timing.
    sender_->start(host_.nowMs());
  }
  sender_->step(host_.nowMs());
  if (sender_->running()) {
    // A message that is already due gives 0 or less, so the wait is kept at 1 ms or more: due at
    // 1000 with the clock at 1003 gives 1, not -3.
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
  // The sender has not started, so no message is out and finishSend() has no result to read from
  // it. The count of 0 is reported directly.
  if (sendStartPending_) {
    sendStartPending_ = false;
    sendTimer_->setEnabled(false);
    showStatus("Send cancelled: 0 of " + std::to_string(sendCount_) + " tones were stored.");
    updateCommands();
    return;
  }
  if (!sender_ || !sender_->running()) return;
  // Must come before finishSend(), which picks its text by the sender's state.
  sender_->cancel();
  finishSend();
}

// Reports the end of a send, whether it ran through, was cancelled or failed. The timer is stopped
// first, so that no further tick is due while the message box is open.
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

}  // namespace zephyra
