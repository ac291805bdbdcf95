#pragma once
// The tone model and what the tone layer works on. The model announces its changes through
// hooks; the windows that show the tone (the Editor, the patch windows, the main window's menus)
// listen to them (platform/hook.h: any number of listeners, each removed when its window goes).
// A hook that nobody listens to does nothing.
#include <string>

#include "midi/midi_context.h"
#include "platform/hook.h"
#include "tone/tone_history.h"
#include "tone/tone_state.h"

namespace zephyra {

struct ToneHooks {
  // An edited value was stored outside a whole-tone load: its display text (for the name
  // display), see ToneParamDisplayText.
  Hook<int, const std::string&> onValue;
  // The whole tone changed (ShowTone): show ToneName and place every panel element.
  Hook<> onWholeTone;
  // The patch values changed as a whole (ApplyWholeTone): an open patch window shows them again.
  Hook<> onPatchChanged;
  // The tone got a fresh start (NewTone): no file, so nothing to save to ("Zephyra").
  Hook<> onNewFile;
  // Whether Undo has a backup to give back (TakeBackup, UndoTone).
  Hook<bool> onUndoAvailable;
  // SetupHeaders decided the synthesizer: the send entries that fit it are shown and, for the
  // MKS-70, MksTone is set to the tone that the main window's check marks choose.
  Hook<bool> onSynthChanged;
  // ParseToneDump took a tone while Receive was waiting: receive mode ends.
  Hook<> onToneReceived;
};

class ToneModel : public ToneState {
 public:
  ToneHooks hooks;
  // Every whole-tone change and run of panel edits of this run of the program.
  ToneHistory history;
};

class ToneContext : public virtual MidiContext {
 public:
  explicit ToneContext(platform::Host& h) : MidiContext(h) {}
  ToneModel tone;
};

}  // namespace zephyra
