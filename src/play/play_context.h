#pragma once
// What the playing parts work on: the keyboard input (a MIDI keyboard or controller played into
// the program), the Keyboard window, the notes they hold and the controllers learned for tone
// parameters (MIDI learn). The shell's Program is one; a test builds one on a headless host.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tone/tone_context.h"

namespace zephyra {

class KeyboardWindow;

// A controller learned for a tone parameter: moving controller `cc` on the keyboard input edits
// parameter `param` (an index of ToneParams).
struct LearnBinding {
  int cc = 0;
  int param = 0;
  friend bool operator==(const LearnBinding&, const LearnBinding&) = default;
};

struct PlayState {
  // The keyboard input: the port name kept in the settings ("" none), and the open handle.
  std::string KeyboardInput;
  int hKbdIn = -1;
  // Notes down on the keyboards (input and window) and notes released while the sustain pedal
  // is down: they sound until the pedal goes up.
  std::array<bool, 128> down{};
  std::array<bool, 128> sustained{};
  bool pedal = false;
  // MIDI learn: the learned controllers, one parameter each, and the parameter waiting for a
  // controller (-1 none).
  std::vector<LearnBinding> bindings;
  int learnArmed = -1;
};

// What the playing parts ask of the rest of the program; an empty link does nothing.
struct PlayLinks {
  // A learned controller changed a parameter: the panel places its element.
  std::function<void(int param)> showParam;
  // A text for the name display (the armed learn, the controller just learned).
  std::function<void(const std::string& text)> showText;
  // The bindings changed (learned or removed): they go to the settings, MIDI Setup's list follows.
  std::function<void()> bindingsChanged;
  // The Keyboard window's notes changed (its keys show what sounds).
  std::function<void()> notesChanged;
};

class PlayContext : public virtual ToneContext {
 public:
  explicit PlayContext(platform::Host& h);
  ~PlayContext();
  PlayState play;
  PlayLinks playLinks;
  std::unique_ptr<KeyboardWindow> keyboard;
  // Work posted for later (the window's destruction after its close) checks that this is alive.
  std::shared_ptr<bool> playAlive = std::make_shared<bool>(true);
};

}  // namespace zephyra
