#pragma once
// The tone model and what the tone layer works on. The model announces its changes through
// hooks; the windows that show the tone (the Editor, the patch windows, the main window's menus)
// install them. A hook that nobody installed is simply not called.
#include <functional>
#include <string>

#include "midi/midi_context.h"
#include "tone/tone_history.h"
#include "tone/tone_state.h"

namespace zephyra {

struct ToneHooks {
  // An edited value was stored outside a whole-tone load: its display text (for the name
  // display), see ToneParamDisplayText.
  std::function<void(int index, const std::string& text)> onValue;
  // The whole tone changed (ShowTone): show ToneName and place every panel element.
  std::function<void()> onWholeTone;
  // The patch values changed as a whole (Undo): an open patch window shows them again.
  std::function<void()> onPatchChanged;
  // The tone got a fresh start (NewTone): no file, so nothing to save to ("Zephyra").
  std::function<void()> onNewFile;
  // Whether Undo has a backup to give back (TakeBackup, UndoTone).
  std::function<void(bool available)> onUndoAvailable;
  // SetupHeaders decided the synthesizer: the send entries that fit it are shown and, for the
  // MKS-70, MksTone is set to the tone that the main window's check marks choose.
  std::function<void(bool mks70)> onSynthChanged;
  // ParseToneDump took a tone while Receive was waiting: receive mode ends.
  std::function<void()> onToneReceived;
};

class ToneModel : public ToneState {
 public:
  ToneHooks hooks;
  // Every whole-tone change and run of panel edits of this run of the program.
  ToneHistory history;
};

class ToneContext : public MidiContext {
 public:
  explicit ToneContext(platform::Host& h) : MidiContext(h) {}
  ToneModel tone;
};

}  // namespace zephyra
