#pragma once
// The one current tone: storing edited values, showing the tone, the tone name, a new tone,
// the backup for Undo, and the value tables of the tune knobs.
#include <cstdint>
#include <span>
#include <string>

#include "tone/tone_state.h"

namespace zephyra {

class ToneContext;

// The single entry for an edited tone value: stores it (kept in 0..127), announces its display
// text (hooks.onValue) unless a whole tone is being applied, sends it (SendToneParam) and marks
// the tone changed. An index outside 0..58 is ignored.
void SetToneParam(ToneContext& p, int value, int index);
// Stores an edited value and nothing else (a lever being dragged, the toggle before its send):
// kept in 0..127; an index outside 0..58 is ignored.
void StoreToneValue(ToneContext& p, int index, int value);

// How ApplyWholeTone applies a tone.
struct ToneApply {
  bool send = false;           // the whole tone goes out afterwards (SendTone: when MIDI is on)
  bool announcePatch = true;   // the patch windows hear of the patch values (hooks.onPatchChanged)
  bool endsLoading = false;    // LoadingTone is false afterwards (a dialog ends); else as before
  // A change of the tone that enters the history under this text ("Random", "Undo"); null for
  // a load that is only looked at or listened to (a preview, an audition, a redisplay).
  const char* history = nullptr;
};
// The one way to make a whole tone the current tone (Undo, New, a tone file's tone and patch,
// the Library's audition and take, Random, the recovery): stores the tone's values (none when
// tone is null: the current values stay and are not shown again) and the patch values (the
// first patch.size() values of PatchData; none when empty), shows the tone (ShowTone) and
// announces the patch values (hooks.onPatchChanged) while LoadingTone is set, so that the
// redisplay neither shows nor sends single values, then sends the whole tone if asked to.
// ToneSaved, the backup, Undo's availability and the file name stay the caller's.
void ApplyWholeTone(ToneContext& p, const ToneValues* tone, std::span<const std::uint8_t> patch, ToneApply how = {});
// Enters the current tone and patch values into the history as a whole-tone change (a tone
// file opened, a tone received), for changes whose end is known only after the apply.
void RecordWholeTone(ToneContext& p, const std::string& what);
// The values with name (as StoreToneName stores it) in 0..9.
ToneValues WithToneName(ToneValues values, const std::string& name);

// Sends the single-parameter message of ToneData[index] when MIDI is on and AutoSend = 1.
void SendToneParam(ToneContext& p, int index);
// Rebuilds ToneName from ToneData 0..9 and announces the whole tone (hooks.onWholeTone).
void ShowTone(ToneContext& p);
// ToneName as derived from ToneData 0..9: the ten characters without blanks at both ends, upper
// case.
std::string ToneNameFromData(const ToneContext& p);
// Stores ToneName into ToneData 0..9: without leading and trailing blanks, upper case, padded
// with blanks to ten characters (longer names keep their first ten). ToneName is brought in step.
void StoreToneName(ToneContext& p);
void StoreToneName(ToneContext& p, const std::string& name);
// The defaults of a new tone, a new untitled file ("Zephyra"), ToneSaved = true. The caller shows
// the tone, refreshes the patch window and sends the tone.
void NewTone(ToneContext& p);
// Copies the tone and its patch values into the backup; Undo becomes available.
void TakeBackup(ToneContext& p);
// Restores the backup, shows it, announces the patch values (an open patch window shows them),
// Undo becomes unavailable, and sends the whole tone.
void UndoTone(ToneContext& p);

// The tune knobs: value 0..127 -> semitones -12..+12, and back to the lowest value of a range.
int TuneToSemitones(int value);
int SemitonesToTune(int semitones);
// The fine-tune knob: value 0..127 -> cents -50..+50.
int FineTuneToCents(int value);

}  // namespace zephyra
