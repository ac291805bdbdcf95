#pragma once
// The one current tone: storing edited values, showing the tone, the tone name, a new tone,
// the backup for Undo, and the value tables of the tune knobs.
#include <string>

namespace zephyra {

class ToneContext;

// The single entry for an edited tone value: stores it (kept in 0..127), announces its display
// text (hooks.onValue) unless a whole tone is being applied, sends it (SendToneParam) and marks
// the tone changed. An index outside 0..58 is ignored.
void SetToneParam(ToneContext& p, int value, int index);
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
