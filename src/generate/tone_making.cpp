/*
 * Loads whole tones into the Editor, for good or for listening, and sends the changes of a dragged
 * tone in paced rounds. SnapshotOf before an audition pairs with PutBack after it.
 * PacedToneFollower compares the current tone with last_, the values of the last complete round,
 * and a one-shot timer sends what came too soon.
 */
#include "generate/tone_making.h"

#include <algorithm>

#include "midi/midi_out.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

ToneSnapshot SnapshotOf(const ToneContext& p) {
  ToneSnapshot s;
  s.tone = p.tone.ToneData;
  s.patch = p.tone.PatchData;
  s.saved = p.tone.ToneSaved;
  return s;
}

void TakeMadeTone(ToneContext& p, const ToneArray& tone, const std::string& what) {
  TakeBackup(p);  // the tone before comes back with Undo (Undo becomes available)
  ApplyWholeTone(p, &tone, {}, {.send = true, .history = what.c_str()});
  p.tone.ToneSaved = false;
}

void ListenToTone(ToneContext& p, const ToneArray& tone) { ApplyWholeTone(p, &tone, {}, {.send = true}); }

void PutBack(ToneContext& p, const ToneSnapshot& s, bool send) {
  ApplyWholeTone(p, &s.tone, s.patch, {.send = send});
  p.tone.ToneSaved = s.saved;
}

std::uint64_t FreshSeed(platform::Host& host) {
  // Scaling by 2^53 turns a fraction from 0 up to 1 into a whole number: 0.5 gives 2^52.
  const auto r = static_cast<std::uint64_t>(host.random() * 9007199254740992.0);
  return r ^ (static_cast<std::uint64_t>(host.nowMs()) * 0x9E3779B97F4A7C15ull);
}

PacedToneFollower::PacedToneFollower(ToneContext& p, const ToneArray& sent) : p_(p), last_(sent) {
  timer_ = p_.host.createTimer();
  timer_->setInterval(PeriodMs);
  timer_->setEnabled(false);
  timer_->onTick = [this] {
    timer_->setEnabled(false);
    if (pending_) sendDifferences();
  };
}

PacedToneFollower::~PacedToneFollower() {
  if (timer_) timer_->setEnabled(false);
}

void PacedToneFollower::changed() {
  pending_ = true;
  if (p_.host.nowMs() - lastSendMs_ >= PeriodMs) {
    // A timer still running from an earlier change then finds pending_ false and sends nothing.
    sendDifferences();
  } else if (!timer_->enabled()) {
    timer_->setEnabled(true);
  }
}

void PacedToneFollower::flush() {
  timer_->setEnabled(false);
  if (pending_) sendDifferences();
}

void PacedToneFollower::sendDifferences() {
  pending_ = false;
  lastSendMs_ = p_.host.nowMs();
  if (p_.midi.MidiEnabled != 1) return;
  for (int i : ChangedParams(last_, p_.tone.ToneData)) {
    MIDI_SendSysEx(p_.midiOut, ComposeToneParamMessage(p_, i));
    ++sent_;
    if (p_.midi.MidiEnabled != 1) return;  // the output failed and switched MIDI off
  }
  // Reached only when the whole round went out; after a failure, values already sent go out again.
  last_ = p_.tone.ToneData;
}

}  // namespace zephyra
