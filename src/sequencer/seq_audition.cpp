#include "sequencer/seq_audition.h"

#include <algorithm>

#include "midi/midi_out.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_context.h"

namespace zephyra {

void FileDialogStart(SequencerContext& p, ui::Control& face, ui::Control& icon) {
  face.picture = {"Button_Dn3D", -1};
  icon.left = icon.top = 4;
  if (p.midi.MidiEnabled == 1 && SequenceAvailable(p)) {
    MIDI_Out_Open(p.midiOut);
    if (p.midi.MidiEnabled == 1) {
      p.seq.SeqStep = 0;
      p.midiOut.Seq_Status = 0x90 + std::clamp(p.midi.MidiChannel, 1, 16) - 1;
      SeqClockOn(p);
      return;  // the button stays down while the sequence plays
    }
  }
  face.picture = {"Button_Up3D", -1};
  icon.left = icon.top = 3;
}

void FileDialogStop(SequencerContext& p) {
  SeqHalt(p);
  MIDI_Out_Close(p.midiOut);
  p.seq.SequencerRunning = false;
  // The other start buttons that showed the sequence playing come up too.
  CallLink(p.seqLinks.onButtonsRaised);
}

}  // namespace zephyra
