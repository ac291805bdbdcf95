/*
 * Turns MIDI bytes into notes, controller values and tone changes for a fixed set of voices that
 * the constructor allocates. The parser splits the bytes and hands them back as channelMessage and
 * sysex calls on the engine. Notes then take one of two paths: the poly modes choose a voice in
 * noteOn, while unison and mono keep a stack of held keys and pass the newest to monoGoTo. Both
 * paths stamp voices from the one counter order_, which serves as their age when a voice is reused
 * or stolen. Tone and patch data live in state_, and smooth_ holds the gliding copy of the tone.
 */
#include "synth/engine.h"

#include <algorithm>
#include <cmath>

#include "synth/engine_voice.h"

namespace zephyra::synth {

// ---- construction ------------------------------------------------------------------------------

Engine::Engine(double sampleRate)
    : fs_(std::clamp(sampleRate, 8000.0, 384000.0)), invFs_(static_cast<float>(1.0 / fs_)) {
  // The engine owns these four blocks and the destructor frees them. The trailing () zero-fills
  // the chorus and bus buffers.
  voices_ = new Voice[Voices];
  g_ = new Globals;
  chorusBuf_ = new float[ChorusSize]();
  bus_ = new float[ControlBlock]();
  for (int i : {tp::DCO1_LFO, tp::DCO1_ENV, tp::DCO2_FTune, tp::DCO2_LFO, tp::DCO2_ENV, tp::Mixer_DCO1,
                tp::Mixer_DCO2, tp::Mixer_ENV, tp::VCF_Cutoff, tp::VCF_Res, tp::VCF_LFO, tp::VCF_ENV,
                tp::VCF_Keyfollow, tp::VCA_Level, tp::LFO_Delay, tp::LFO_Rate, tp::ENV1_Attack, tp::ENV1_Decay,
                tp::ENV1_Sustain, tp::ENV1_Release, tp::ENV2_Attack, tp::ENV2_Decay, tp::ENV2_Sustain,
                tp::ENV2_Release})
    smoothed_[static_cast<std::size_t>(i)] = true;
  // Tables computed here, not on the audio thread.
  resonanceTable();
  blepTable();
  halfbandCoefs();
  chorusLp_ = Biquad::lowPass(ChorusWetHz, fs_);
  // Parameter changes glide: about 16 ms to settle (three time constants).
  smoothCoef_ = static_cast<float>(1.0 - std::exp(-static_cast<double>(ControlBlock) / (fs_ * 0.0053)));
  // Has to come last: it writes into the voices and the chorus buffer allocated above.
  reset();
}

Engine::~Engine() {
  delete[] voices_;
  delete g_;
  delete[] chorusBuf_;
  delete[] bus_;
}

// Goes back to the initial tone and patch with silent voices. The tone memories, the receive
// channel and the counters in stats_ keep their values.
void Engine::reset() {
  parser_.reset();
  state_ = ToneState::initial();
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    v = Voice{};
    v.noise1 = 0x9E3779B9u + 2u * static_cast<std::uint32_t>(i) * 7919u;
    v.noise2 = 0x7F4A7C15u + (2u * static_cast<std::uint32_t>(i) + 1u) * 104729u;
    // Free-running DCOs: each voice starts at its own phase, and each note finds the two at a
    // phase of their own.
    v.dco1.phase = 0.13 * i;
    // Subtracting the floor keeps the phase within 0..1: voice 3 gets 1.11 - 1 = 0.11. The 0.13
    // step of dco1 stays below 1 up to voice 7.
    v.dco2.phase = 0.37 * i - std::floor(0.37 * i);
    v.skew = 0x2545F491u + 977u * static_cast<std::uint32_t>(i);
  }
  // The smoothed values start on their targets, so the first note does not glide in from an older
  // tone.
  for (std::size_t i = 0; i < smooth_.size(); ++i) smooth_[i] = state_.tone[i];
  order_ = 0;
  clock_ = 0;
  tickLeft_ = 0;
  bend_ = bendSmooth_ = modWheel_ = pressure_ = pressureSmooth_ = 0;
  sustainPedal_ = false;
  // -1 means no note yet: the first note with portamento then starts on its own pitch.
  lastNote_ = -1;
  keyMode_ = state_.patch[pp::KeyMode];
  monoCount_ = 0;
  lfoPhase_ = 0;
  lfoValue_ = 0;
  lfoRandom_ = 0;
  lfoRng_ = 0x1234567u;
  std::fill(chorusBuf_, chorusBuf_ + ChorusSize, 0.0f);
  chorusIn_ = {};
  chorusOutL_ = {};
  chorusOutR_ = {};
  chorusPos_ = 0;
  chorusPhase_ = 0;
  chorusWet_ = switch3(state_.tone[tp::Chorus_Mode]) > 0 ? 1.0f : 0.0f;
  chorusRate_ = 0;
  dcL_ = dcR_ = 0;
}

// Counts voices in their release or fading out as well as held ones, so a tone change during a
// release tail still glides.
int Engine::soundingVoices() const {
  int n = 0;
  for (int i = 0; i < Voices; ++i) n += voices_[i].active;
  return n;
}

// For a stolen voice this is the note that waits for it, not the one fading out. A silent voice or
// an index out of range gives -1.
int Engine::voiceNote(int i) const {
  if (i < 0 || i >= Voices || !voices_[i].active) return -1;
  return voices_[i].pendingNote >= 0 ? voices_[i].pendingNote : voices_[i].note;
}

// ---- MIDI --------------------------------------------------------------------------------------

void Engine::midi(const std::uint8_t* data, std::size_t size) {
  parser_.feed(data, size, *this);
  stats_.droppedSysex = parser_.droppedSysex();
}

// A negative channel_ receives on every channel; otherwise the low four bits of the status must
// match it.
void Engine::channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  if (channel_ >= 0 && (status & 0x0F) != channel_) return;
  switch (status & 0xF0) {
    case 0x80:
      noteOff(d1);
      break;
    case 0x90:
      // By the MIDI standard a Note On with velocity 0 is a Note Off.
      if (d2 == 0) {
        noteOff(d1);
      } else {
        noteOn(d1, d2);
      }
      break;
    case 0xB0:
      switch (d1) {
        case 1:
          modWheel_ = static_cast<float>(d2) / 127.0f;
          break;
        case 64:
          sustain(d2 >= 64);
          break;
        case 120:
          allSoundOff();
          break;
        case 121:
          bend_ = 0;
          modWheel_ = 0;
          pressure_ = 0;
          // Lifting the pedal here also releases the voices that only the pedal was holding.
          sustain(false);
          break;
        // The mode messages 124 to 127 imply All Notes Off in the MIDI standard, so they share its
        // case; the key mode itself stays as the patch sets it.
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
          allNotesOff();
          break;
        default:
          break;
      }
      break;
    case 0xD0:
      pressure_ = static_cast<float>(d1) / 127.0f;
      break;
    case 0xE0:
      // The 14-bit value is centred on 8192: d2 = 64, d1 = 0 gives 0, the lowest position -1 and
      // the highest 8191 / 8192, just under 1.
      bend_ = static_cast<float>((d2 << 7 | d1) - 8192) / 8192.0f;
      break;
    case 0xC0:
      // Program change: memory d1 + 1 is selected and its tone plays (the cartridge from 33 on).
      if (d1 < ToneMemories::Count) {
        memories_.selected = d1;
        state_.tone = memories_.tones[d1];
        ++stats_.programs;
        toneChanged();
      }
      break;
    default:
      // Polyphonic pressure: not received.
      break;
  }
}

void Engine::sysex(const std::uint8_t* data, std::size_t size) {
  // Read before apply, which may overwrite the patch. Without the old value, a message that leaves
  // the key mode alone could not be told from one that changes it, and would cut the held notes.
  const std::uint8_t oldKeyMode = state_.patch[pp::KeyMode];
  switch (state_.apply(data, size, channel_)) {
    case SysexKind::WholeTone:
      ++stats_.wholeTones;
      toneChanged();
      break;
    case SysexKind::ToneParams:
      ++stats_.toneParams;
      toneChanged();
      break;
    case SysexKind::PatchParams:
      ++stats_.patchParams;
      if (state_.patch[pp::KeyMode] != oldKeyMode) keyModeChanged();
      break;
    case SysexKind::Program:
      // The tone just received goes into the memory the message names, which is then selected.
      if (const int pp = BankProgramNumber(data, size); pp >= 0 && pp < ToneMemories::Count) {
        memories_.tones[static_cast<std::size_t>(pp)] = state_.tone;
        memories_.selected = pp;
        ++stats_.programs;
      }
      break;
    case SysexKind::Ignored:
      ++stats_.ignoredSysex;
      break;
  }
}

void Engine::toneChanged() {
  // While nothing sounds a new value takes effect at once (a note right after a tone starts
  // with that tone); while a note sounds it glides.
  if (soundingVoices() == 0) {
    for (std::size_t i = 0; i < smooth_.size(); ++i) smooth_[i] = state_.tone[i];
    chorusWet_ = switch3(state_.tone[tp::Chorus_Mode] & 0x7F) > 0 ? 1.0f : 0.0f;
  }
}

// Held notes are released first because poly play fills no key stack: after a change to mono, the
// Note Off of a key pressed earlier would find no entry and be ignored.
void Engine::keyModeChanged() {
  allNotesOff();
  monoCount_ = 0;
  keyMode_ = state_.patch[pp::KeyMode];
}

// A value that is none of these four counts as poly.
bool Engine::polyMode() const {
  return keyMode_ != keymode::Unison1 && keyMode_ != keymode::Unison2 && keyMode_ != keymode::Mono1 &&
         keyMode_ != keymode::Mono2;
}
bool Engine::legatoMode() const { return keyMode_ == keymode::Unison2 || keyMode_ == keymode::Mono2; }

void Engine::noteOn(int note, int velocity) {
  const bool porta = state_.patch[pp::PortamentoSwitch] >= 64 && state_.patch[pp::PortamentoTime] > 0;
  if (!polyMode()) {
    // Unison and mono: the newest held note sounds.
    int at = -1;
    for (int i = 0; i < monoCount_; ++i)
      if (monoStack_[static_cast<std::size_t>(i)] == note) at = i;
    // A key struck again moves to the top instead of standing in the stack twice: 60, 64, 67 with
    // 60 struck again becomes 64, 67, 60.
    if (at >= 0) {
      for (int i = at; i + 1 < monoCount_; ++i) {
        monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
        monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
      }
      --monoCount_;
    }
    // A full stack drops its oldest key to make room; the later Note Off of that key is then
    // ignored.
    if (monoCount_ == static_cast<int>(monoStack_.size())) {
      for (int i = 0; i + 1 < monoCount_; ++i) {
        monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
        monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
      }
      --monoCount_;
    }
    // Taken after the removal above, so striking the only held key again counts as a new attack
    // even in the legato modes.
    const bool wasHeld = monoCount_ > 0;
    monoStack_[static_cast<std::size_t>(monoCount_)] = static_cast<std::uint8_t>(note);
    monoVel_[static_cast<std::size_t>(monoCount_)] = static_cast<std::uint8_t>(velocity);
    ++monoCount_;
    monoGoTo(note, velocity, !(legatoMode() && wasHeld));
    return;
  }

  // The glide's start is read before lastNote_ is overwritten below.
  const float from = porta && lastNote_ >= 0 ? static_cast<float>(lastNote_) : static_cast<float>(note);
  lastNote_ = note;
  ++order_;

  // 1. The voice that plays this note already (held or in its release) strikes it again.
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    if (v.active && !v.fading && v.note == note) {
      v.detune = 0;
      v.start(note, velocity, v.pitch, true, order_, clock_);
      return;
    }
  }
  // 2. A silent voice: Poly 1 takes the one silent longest (voices rotate), Poly 2 the lowest.
  int pick = -1;
  for (int i = 0; i < Voices; ++i) {
    const Voice& v = voices_[i];
    if (v.active) continue;
    // In Poly 2 the first silent voice stays picked. Otherwise the smallest order wins, and on a
    // tie, as after a reset, the lower index.
    if (pick < 0 || (keyMode_ != keymode::Poly2 && v.order < voices_[pick].order)) pick = i;
  }
  if (pick >= 0) {
    voices_[pick].detune = 0;
    voices_[pick].start(note, velocity, from, true, order_, clock_);
    return;
  }
  // 3. Steal: the oldest voice in its release, else the oldest held one. It fades out in a few
  // milliseconds and then takes the note.
  for (int pass = 0; pass < 2 && pick < 0; ++pass) {
    for (int i = 0; i < Voices; ++i) {
      const Voice& v = voices_[i];
      if (v.fading) continue;
      // A voice held only by the pedal has not been released, so the first pass spares it like one
      // whose key is down.
      if (pass == 0 && v.gate) continue;
      if (pick < 0 || v.order < voices_[pick].order) pick = i;
    }
  }
  if (pick < 0) {
    // Every voice is fading already: the youngest waiting note gives way.
    for (int i = 0; i < Voices; ++i)
      if (pick < 0 || voices_[i].order < voices_[pick].order) pick = i;
  }
  // The note is only parked here. Its starting pitch is stored with it, since lastNote_ may have
  // moved on by the time the fade ends.
  Voice& v = voices_[pick];
  v.fading = true;
  v.pendingNote = note;
  v.pendingVelocity = velocity;
  v.pendingFrom = from;
  v.order = order_;
  ++stats_.steals;
}

void Engine::monoGoTo(int note, int velocity, bool retrigger) {
  const bool porta = state_.patch[pp::PortamentoSwitch] >= 64 && state_.patch[pp::PortamentoTime] > 0;
  const int count = keyMode_ == keymode::Mono1 || keyMode_ == keymode::Mono2 ? 1 : Voices;
  ++order_;
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    // The mono modes play on voice 0 alone; voices still sounding above the count are let go.
    if (i >= count) {
      if (v.active && v.gate) v.release();
      continue;
    }
    const float from = v.active ? v.pitch : (porta && lastNote_ >= 0 ? static_cast<float>(lastNote_) : static_cast<float>(note));
    v.pendingNote = -1;
    // Spreads the unison voices evenly around the note: voice 0 gets the full detune downwards,
    // voice 2 a fifth of it downwards, voice 3 a fifth upwards and voice 5 all of it upwards.
    v.detune = count > 1 ? static_cast<float>(fineTuneCents(state_.patch[pp::UDTune] & 0x7F)) * (static_cast<float>(i) - 2.5f) / 2.5f : 0.0f;
    // Without portamento a sounding voice jumps straight to the new note; with it, the glide goes
    // on from the pitch the voice has now.
    v.start(note, velocity, porta || !v.active ? from : static_cast<float>(note), retrigger, order_, clock_);
  }
  // Set after the loop, because the voices that start from silence read the previous note in it.
  lastNote_ = note;
}

void Engine::noteOff(int note) {
  if (!polyMode()) {
    int at = -1;
    for (int i = 0; i < monoCount_; ++i)
      if (monoStack_[static_cast<std::size_t>(i)] == note) at = i;
    if (at < 0) return;
    // Only the newest key is heard. With 60 and 64 held, releasing 60 just shortens the stack,
    // while releasing 64 returns to 60.
    const bool current = at == monoCount_ - 1;
    for (int i = at; i + 1 < monoCount_; ++i) {
      monoStack_[static_cast<std::size_t>(i)] = monoStack_[static_cast<std::size_t>(i + 1)];
      monoVel_[static_cast<std::size_t>(i)] = monoVel_[static_cast<std::size_t>(i + 1)];
    }
    --monoCount_;
    if (!current) return;
    if (monoCount_ > 0) {
      // Back to the previous held note, without a new attack.
      monoGoTo(monoStack_[static_cast<std::size_t>(monoCount_ - 1)], monoVel_[static_cast<std::size_t>(monoCount_ - 1)], false);
      return;
    }
    for (int i = 0; i < Voices; ++i) {
      Voice& v = voices_[i];
      if (!v.active || !v.gate) continue;
      if (sustainPedal_) {
        v.keyDown = false;
        v.sustained = true;
      } else {
        v.release();
      }
    }
    return;
  }
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    if (v.pendingNote == note) {
      // A note released before its stolen voice was free: it never sounds.
      v.pendingNote = -1;
      continue;
    }
    // The keyDown test ignores a second Note Off for a note that the pedal is holding.
    if (!v.active || v.fading || v.note != note || !v.keyDown) continue;
    if (sustainPedal_) {
      v.keyDown = false;
      v.sustained = true;
    } else {
      v.release();
    }
  }
}

// Pressing the pedal only sets the flag, and noteOff then marks voices instead of releasing them.
// Lifting it releases the marked ones.
void Engine::sustain(bool on) {
  sustainPedal_ = on;
  if (on) return;
  for (int i = 0; i < Voices; ++i)
    if (voices_[i].active && voices_[i].sustained) voices_[i].release();
}

// Voices go into their normal release and are not cut. Waiting notes are dropped too, or a stolen
// voice would start one after its fade. The pedal counts as up until its next message.
void Engine::allNotesOff() {
  sustainPedal_ = false;
  monoCount_ = 0;
  for (int i = 0; i < Voices; ++i) {
    Voice& v = voices_[i];
    v.pendingNote = -1;
    if (v.active && v.gate) v.release();
  }
}

void Engine::allSoundOff() {
  // Comes first because it clears the waiting notes: the fade set below then has no note to start
  // when it ends.
  allNotesOff();
  // A quick fade rather than a cut: no click.
  for (int i = 0; i < Voices; ++i)
    if (voices_[i].active) voices_[i].fading = true;
}

}  // namespace zephyra::synth
