#pragma once
// What the Editor and the tone name dialog work on, and what they ask of their neighbours
// (the sequencer, the shell) through links that the shell fills.
#include <functional>
#include <memory>

#include "panel/panel_context.h"
#include "sequencer/sequencer_context.h"

namespace zephyra {

class Editor;  // the panel
class TName;   // the tone name dialog

// What the Editor asks of the rest of the program. Each link may be empty (nothing happens).
struct EditorLinks {
  std::function<void()> receiveToggle;  // the stop button during Receive: MIDI_ReceiveToggle
  std::function<void(int param)> learn;  // a right click on a panel element: MIDI learn for it
};

// The Editor plays the sequence (its start and stop buttons, the keyboard), so it sits above the
// sequencer.
class EditorContext : public virtual SequencerContext {
 public:
  explicit EditorContext(platform::Host& h);
  ~EditorContext();
  std::unique_ptr<Editor> editor;
  std::unique_ptr<TName> tname;
  EditorLinks editorLinks;
};

}  // namespace zephyra
