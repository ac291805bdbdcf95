#include "sequencer/seq_engine.h"

#include <algorithm>
#include <cmath>

#include "midi/midi_out.h"
#include "platform/pictures.h"
#include "sequencer/sequencer_context.h"
#include "sequencer/sequencer_window.h"

namespace zephyra {

using pictures::LedColor;
using pictures::SeqPic;

namespace {

Sequencer* openWindow(SequencerContext& p) { return p.seq.SequencerOpen ? p.sequencer.get() : nullptr; }

void setLamp(SequencerContext& p, int step, bool on) {
  Sequencer* w = openWindow(p);
  if (!w || step < 0 || step >= SeqSteps) return;
  w->Seq_Clock(step).picture = ref(on ? SeqPic::Clock : SeqPic::Unlit);
}

// The clock was stopped or started again while a tick let window events run.
bool tickInterrupted(SequencerContext& p, std::uint64_t generation) {
  return p.seq.SeqRunGeneration != generation || !SeqClockRunning(p);
}

// The moment this tick's step is meant for: one interval after the last one. A tick that comes
// more than an interval late (the window was held up) starts the count again from now.
std::int64_t nextStepDueUs(SequencerContext& p) {
  SeqState& s = p.seq;
  const std::int64_t intervalUs = std::int64_t{SeqIntervalMs(s.SeqTempo)} * 1000;
  const std::int64_t now = p.midiOut.devices.outClockUs();
  std::int64_t due = s.SeqLastDueUs + intervalUs;
  if (intervalUs <= 0 || due < now - intervalUs || due > now + intervalUs) due = now;
  s.SeqLastDueUs = due;
  return due;
}

}  // namespace

int RoundHalfEven(double v) {
  const double fl = std::floor(v);
  const double diff = v - fl;
  double r;
  if (diff > 0.5) {
    r = fl + 1;
  } else if (diff < 0.5) {
    r = fl;
  } else {
    r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1;
  }
  return static_cast<int>(r);
}

int SeqIntervalMs(int tempo) {
  if (tempo < 1) return 0;
  return RoundHalfEven(1000.0 / ((8.0 * tempo) / 60.0));
}

int RandomBelow(SequencerContext& p, int n) {
  if (n <= 1) return 0;
  const int r = static_cast<int>(p.host.random() * n);
  return std::clamp(r, 0, n - 1);
}

void SetSeqTempo(SequencerContext& p, int tempo) {
  p.seq.SeqTempo = tempo;
  const int ms = SeqIntervalMs(tempo);
  if (ms > 0 && p.Seq_Tmr) p.Seq_Tmr->setInterval(ms);
}

void SelectSeqDirection(SequencerContext& p, int index) {
  if (std::find(std::begin(seqdir::All), std::end(seqdir::All), index) == std::end(seqdir::All)) return;
  p.seq.SeqDirectionMode = index;
  p.seq.SeqDirection = index == seqdir::Backward ? 1 : 0;
  if (Sequencer* w = openWindow(p)) {
    for (int i : seqdir::All) {
      ui::Control& led = w->Seq_Directions(i);
      led.picture = ref(i == index ? LedColor::Red : LedColor::Off);
      led.tag = i == index ? "1" : "0";
    }
  }
}

bool SeqClockRunning(SequencerContext& p) { return p.Seq_Tmr && p.Seq_Tmr->enabled(); }

void SeqClockOn(SequencerContext& p) {
  ++p.seq.SeqRunGeneration;
  p.seq.SeqLastDueUs = p.midiOut.devices.outClockUs();
  if (p.Seq_Tmr) {
    // A fresh countdown: the first tick comes one whole interval after the start.
    p.Seq_Tmr->setEnabled(false);
    p.Seq_Tmr->setEnabled(true);
  }
  p.seq.SequencerRunning = true;
}

void SeqClockOff(SequencerContext& p) {
  ++p.seq.SeqRunGeneration;
  if (p.Seq_Tmr) p.Seq_Tmr->setEnabled(false);
  p.seq.SequencerRunning = false;
}

void SeqLampsOff(SequencerContext& p) {
  for (int i = 0; i < SeqSteps; ++i) setLamp(p, i, false);
}

bool SeqFirstColumnSet(const SeqState& s) {
  return std::any_of(s.SeqCells.begin(), s.SeqCells.begin() + SeqRows, [](std::uint8_t c) { return c != 0; });
}

void SeqSendStep(SequencerContext& p, int step) {
  if (step < 0 || step >= SeqSteps) return;
  for (int r = 0; r < SeqRows; ++r) {
    const int result =
        Seq_SendNote(p.midiOut, p.seq.SeqBaseNote + 12 - r, p.seq.SeqCells[static_cast<std::size_t>(step * SeqRows + r)]);
    // A failed send has been reported and, with a device error, switched MIDI off: the rest of
    // the step would only repeat the same box twelve times.
    if (result != 0 && p.midi.MidiEnabled != 1) break;
  }
}

bool SequenceAvailable(const SequencerContext& p) { return p.seq.SequenceLoaded || !p.seq.SequenceSaved; }

void SeqTick(SequencerContext& p) {
  SeqState& s = p.seq;
  // The tick lets window events run; a tick that comes due meanwhile is not run inside it.
  if (s.SeqInTick) return;
  s.SeqInTick = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{s.SeqInTick};
  const std::uint64_t generation = s.SeqRunGeneration;

  int mode = s.SeqDirectionMode;
  if (mode == seqdir::R3) s.SeqDirection = RandomBelow(p, 2);
  if (mode == seqdir::R1) s.SeqDirection = RandomBelow(p, 2);
  if (mode == seqdir::R2 && (s.SeqStep == 0 || s.SeqStep == 7)) s.SeqDirection = RandomBelow(p, 2);

  const bool forward = s.SeqDirection == 0;
  const int wrap = forward ? 0 : 7;
  // Between ticks the step may stand one beyond either end; anything else out of range (it
  // cannot come from the engine) is treated the same way rather than indexing past the matrix.
  if (s.SeqStep < 0 || s.SeqStep >= SeqSteps) s.SeqStep = wrap;
  if (s.SeqPrevStep < 0 || s.SeqPrevStep >= SeqSteps) s.SeqPrevStep = wrap;

  setLamp(p, s.SeqPrevStep, false);
  setLamp(p, s.SeqStep, true);
  p.host.doEvents();
  // A stop that ran meanwhile has sent All Notes Off and may have closed the output: notes
  // sent now would hang, or hit the closed output and switch MIDI off.
  if (tickInterrupted(p, generation)) return;

  if (p.midi.MidiEnabled == 1) {
    MidiOut::DueTime at(p.midiOut, nextStepDueUs(p));
    SeqSendStep(p, s.SeqStep);
  }
  s.SeqPrevStep = s.SeqStep;
  s.SeqStep += forward ? 1 : -1;
  p.host.doEvents();
  if (tickInterrupted(p, generation)) return;

  mode = s.SeqDirectionMode;
  if (mode == seqdir::PingPong && (s.SeqStep == 0 || s.SeqStep == 7)) s.SeqDirection = s.SeqDirection == 0 ? 1 : 0;
  if (mode == seqdir::R3) s.SeqStep = RandomBelow(p, 7);
}

bool SeqStart(SequencerContext& p) {
  if (p.midi.MidiEnabled != 1) return false;
  MIDI_Out_Open(p.midiOut);
  if (p.midi.MidiEnabled != 1) return false;  // the open failed and was reported
  SeqLampsOff(p);
  p.seq.SeqStep = p.seq.SeqDirection == 1 ? 7 : 0;
  SeqClockOn(p);
  return true;
}

void SeqHalt(SequencerContext& p) {
  SeqClockOff(p);
  SeqLampsOff(p);
  p.seq.SeqStep = 0;
}

void SeqStop(SequencerContext& p) {
  SeqHalt(p);
  Seq_SendAllNotesOff(p.midiOut);
  p.seq.SequencerRunning = false;
  if (Sequencer* w = openWindow(p)) w->RaiseStartButton();
  // The Editor's stop, for the sequence only: a Receive that waits goes on waiting.
  CallLink(p.seqLinks.onStopped);
}

}  // namespace zephyra
