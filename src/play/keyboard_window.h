#pragma once
// The Keyboard window (Windows > Keyboard): five octaves of keys to play the tone with the mouse
// or the computer keyboard. A key struck near its front edge plays loud, near its back soft;
// dragging along the keys plays each key passed. The octave buttons shift the keys by octaves;
// Sustain holds what is played as the pedal does. While the window has the focus the letter rows
// of the computer keyboard are piano keys: A S D F G H J K L ; ' the white keys from C, W E T Y U
// O P the black keys between them; Z and X shift the octave down and up.
#include <array>
#include <optional>
#include <string>

#include "platform/ui.h"
#include "play/play_context.h"

namespace zephyra {

class KeyboardWindow : public ui::Form {
 public:
  static constexpr int Octaves = 5;
  static constexpr int WhiteKeys = Octaves * 7 + 1;  // C to C
  static constexpr int WhiteWidth = 14, WhiteHeight = 90, BlackWidth = 9, BlackHeight = 56;
  static constexpr int MinShift = -2, MaxShift = 2;
  // The lowest key at octave shift 0: C2 (the keys reach C7).
  static constexpr int BaseNote = 36;
  // The computer keyboard's velocity.
  static constexpr int TypedVelocity = 100;

  explicit KeyboardWindow(PlayContext& p);
  ~KeyboardWindow() override;

  PlayContext& program;

  ui::Control Oct_Down{*this, "Oct_Down", ui::Kind::Button};
  ui::Control Oct_Display{*this, "Oct_Display", ui::Kind::TextBox};
  ui::Control Oct_Up{*this, "Oct_Up", ui::Kind::Button};
  ui::Control Sustain{*this, "Sustain", ui::Kind::CheckBox};
  ui::Control Sustain_Led{*this, "Sustain_Led", ui::Kind::Image};
  ui::Control Keys{*this, "Keys", ui::Kind::Picture};

  int octaveShift() const { return shift_; }
  int lowestNote() const { return BaseNote + 12 * shift_; }
  // The key under a point of Keys (black keys lie over the white ones), and the velocity of a
  // strike there: 1 at the key's back edge, 127 at its front.
  struct Hit {
    int note = 0;
    int velocity = 0;
  };
  std::optional<Hit> keyAt(int x, int y) const;
  // The note of a computer key at the current octave (the A key is the C of the window's middle
  // octave); nullopt for other keys.
  std::optional<int> typedNote(int keyCode) const;

  void shiftOctave(int by);
  // Draws the keys, the notes that sound lit.
  void redraw();

  // Events.
  void Keys_MouseDown(const ui::MouseEvent& m);
  void Keys_MouseMove(const ui::MouseEvent& m);
  void Keys_MouseUp(const ui::MouseEvent& m);
  void Form_KeyDown(ui::KeyEvent& e);
  void Form_KeyUp(ui::KeyEvent& e);
  void Sustain_Click();

 private:
  void releaseMouseNote();
  void releaseTyped();
  int shift_ = 0;
  int mouseNote_ = -1;                 // the note the mouse holds
  std::array<int, 256> typed_{};      // by key code: the note a computer key holds + 1 (0 none)
};

// Opens the Keyboard window (or brings it up); it is closed and destroyed by its close box.
void ShowKeyboardWindow(PlayContext& p);

}  // namespace zephyra
