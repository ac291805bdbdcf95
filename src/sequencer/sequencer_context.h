#pragma once
// What the sequencer, its window and the oscillator work on, and what they ask of their
// neighbours through links that the shell fills.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "panel/panel_context.h"
#include "panel/window_links.h"
#include "platform/host.h"
#include "sequencer/seq_state.h"

namespace zephyra {

class Sequencer;   // sequencer window
class Oscillator;  // oscillator window

// What the sequencer asks of the rest of the program. Each link may be empty.
struct SequencerLinks {
  // The Editor's start and stop icons enabled (a sequence to play) or disabled.
  std::function<void(bool playable)> onPlayable;
  // The sequence stopped from the sequencer's side: the Editor's stop for the sequence only (its
  // keyboard, both buttons raised), a Receive that waits goes on waiting.
  std::function<void()> onStopped;
  // The start buttons that show the sequence playing come up (the Editor's, the Sequencer's).
  std::function<void()> onButtonsRaised;
  // File/Sequence/Save enabled or disabled.
  std::function<void(bool available)> onSaveAvailable;
  // A sequence file was opened or saved: it becomes the newest recent sequence.
  std::function<void(const std::string& path)> onFileUsed;
  // The folder the sequence file dialog starts in.
  std::function<std::string()> sequenceDir;
  // The sequence file dialog in mode "Open" or "SaveAs" (see FileDialogHooks in the shell);
  // nullopt when there is no dialog.
  std::function<std::optional<std::string>(const std::string& mode, const std::string& caption)> sequenceDialog;
  // The sequence file dialog's preview picture while that dialog shows one, else null.
  std::function<ui::Control*()> dialogPreview;
};

class SequencerContext : public virtual PanelContext {
 public:
  explicit SequencerContext(platform::Host& h);
  ~SequencerContext();
  SeqState seq;
  platform::Timer* Seq_Tmr = nullptr;  // the step clock (the main window's timer; null without it)
  std::unique_ptr<Sequencer> sequencer;
  std::unique_ptr<Oscillator> oscillator;
  SequencerLinks seqLinks;
};

}  // namespace zephyra
