/*
 * Keeps the current tone's bytes in p.tone and passes changes on to the display hooks, MIDI output
 * and the history. A single edit goes through SetToneParam, a complete set of values through
 * ApplyWholeTone; the shared LoadingTone flag keeps a redisplay from being announced or recorded
 * as edits. ToneData is the source for the name: ToneName is rebuilt from its first ten bytes.
 * TakeBackup has to run before a change if UndoTone is to reverse it. The tune functions at the
 * end are table lookups without state.
 */
#include "tone/tone_model.h"

#include <algorithm>
#include <array>

#include "midi/midi_out.h"
#include "tone/patch_params.h"
#include "tone/sysex.h"
#include "tone/tone_context.h"
#include "tone/tone_name.h"
#include "tone/tone_params.h"

namespace zephyra {

namespace {

// Changes a..z alone, so any other byte held in the tone passes through as it is.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string trimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  // An empty or all-blank string ends here; going on with npos as the start would make substr
  // throw.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The lowest tune value of each semitone, -12..+12.
constexpr std::array<int, 25> TuneRangeStart{0,  8,  12, 16, 20, 24, 32, 36, 40,  44,  48,  52, 56,
                                             72, 76, 80, 84, 88, 92, 96, 104, 108, 112, 116, 120};

// The higher value of each pair of neighbouring fine-tune values that share one result.
constexpr std::array<int, 27> FineTuneRepeats{5,  9,  14, 19, 24, 28, 33, 38, 42, 46, 51, 56, 60, 64,
                                              68, 72, 77, 82, 86, 90, 95, 100, 104, 109, 114, 119, 123};

}  // namespace

void SetToneParam(ToneContext& p, int value, int index) {
  if (index < 0 || index >= ToneSize) return;
  // Panel edits keep every value inside the JX-8P's 0..127.
  value = std::clamp(value, 0, 127);
  // Stored before the send and the history entry: SendToneParam gets only the index, and
  // recordEdit copies the arrays as they now stand.
  p.tone.ToneData[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
  if (!p.tone.LoadingTone) {
    if (auto text = ToneParamDisplayText(index, value))
      if (p.tone.hooks.onValue) p.tone.hooks.onValue(index, *text);
  }
  SendToneParam(p, index);
  p.tone.ToneSaved = false;
  // A panel edit: the run of edits it belongs to is an entry of the history.
  if (!p.tone.LoadingTone) p.tone.history.recordEdit(index, p.tone.ToneData, p.tone.PatchData, p.host.nowMs());
}

void StoreToneValue(ToneContext& p, int index, int value) {
  if (index < 0 || index >= ToneSize) return;
  p.tone.ToneData[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

void ApplyWholeTone(ToneContext& p, const ToneValues* tone, std::span<const std::uint8_t> patch, ToneApply how) {
  ToneModel& t = p.tone;
  if (tone) t.ToneData = *tone;
  std::copy_n(patch.begin(), std::min(patch.size(), t.PatchData.size()), t.PatchData.begin());
  // A whole tone is being applied: the redisplay must not show or send single values.
  const bool wasLoading = t.LoadingTone;
  t.LoadingTone = true;
  if (tone) ShowTone(p);
  if (how.announcePatch && t.hooks.onPatchChanged) t.hooks.onPatchChanged();
  // Putting back the earlier value, not plain false, lets this run inside a longer load without
  // ending that load's quiet state.
  t.LoadingTone = how.endsLoading ? false : wasLoading;
  if (how.send) SendTone(p);
  // The null check is needed because RecordWholeTone takes a std::string, which must not be built
  // from a null pointer.
  if (how.history) RecordWholeTone(p, how.history);
}

void RecordWholeTone(ToneContext& p, const std::string& what) {
  p.tone.history.recordWhole(what, p.tone.ToneData, p.tone.PatchData);
}

void SendToneParam(ToneContext& p, int index) {
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  if (index < 0 || index >= ToneSize) return;
  MIDI_SendSysEx(p.midiOut, ComposeToneParamMessage(p, index));
}

std::string ToneNameFromData(const ToneContext& p) {
  std::string s;
  s.reserve(ToneNameLength);
  for (int i = 0; i < ToneNameLength; ++i) s.push_back(static_cast<char>(p.tone.ToneData[static_cast<std::size_t>(i)]));
  s = trimBlanks(s);
  std::transform(s.begin(), s.end(), s.begin(), upperAscii);
  return s;
}

void ShowTone(ToneContext& p) {
  p.tone.ToneName = ToneNameFromData(p);
  if (p.tone.hooks.onWholeTone) p.tone.hooks.onWholeTone();
}

// Trimming follows the conversion because tabs and no-break spaces only become blanks there.
// "Bass" gives "BASS" and six blanks; the padding guarantees the loop ten characters to read.
ToneValues WithToneName(ToneValues values, const std::string& name) {
  // The synthesizer's 7-bit characters, counted as characters (not as bytes of UTF-8).
  std::string s = trimBlanks(Jx8pNameText(name));
  if (s.size() < static_cast<std::size_t>(ToneNameLength)) s.append(ToneNameLength - s.size(), ' ');
  for (int i = 0; i < ToneNameLength; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]);
  return values;
}

void StoreToneName(ToneContext& p, const std::string& name) {
  p.tone.ToneData = WithToneName(p.tone.ToneData, name);
  p.tone.ToneName = ToneNameFromData(p);
}

// The argument is a reference to ToneName itself; that works because ToneData is complete before
// ToneName is overwritten.
void StoreToneName(ToneContext& p) { StoreToneName(p, p.tone.ToneName); }

void NewTone(ToneContext& p) {
  ToneModel& t = p.tone;
  t.ToneData = NewToneValues;  // blank name, both tunes at 0 semitones, fine tune at 0 cents
  t.ToneName.clear();
  t.PatchData = NewPatchValues;

  namespace mks = mkspatch;
  // The two fills cover the whole array, so they must precede the single values set below.
  std::fill(t.MksPatchData.begin(), t.MksPatchData.begin() + mks::NameLength, std::uint8_t{32});
  std::fill(t.MksPatchData.begin() + mks::NameLength, t.MksPatchData.end(), std::uint8_t{0});
  t.MksPatchData[mks::SplitPointA] = mks::LowestSplitNote;
  t.MksPatchData[mks::SplitPointB] = mks::LowestSplitNote;
  t.MksPatchData[mks::UdTuneA] = 64;
  t.MksPatchData[mks::UdTuneB] = 64;

  t.CurrentToneFile.clear();
  if (t.hooks.onNewFile) t.hooks.onNewFile();
  p.host.setProgramTitle("Zephyra");
  // Set last, so that an edit made from within onNewFile cannot leave the new tone marked as
  // changed.
  t.ToneSaved = true;
}

// There is one backup, so a second call replaces the first. MksPatchData and the file name are not
// part of it.
void TakeBackup(ToneContext& p) {
  p.tone.BackupTone = p.tone.ToneData;
  p.tone.BackupPatch = p.tone.PatchData;
  if (p.tone.hooks.onUndoAvailable) p.tone.hooks.onUndoAvailable(true);
}

void UndoTone(ToneContext& p) {
  // Local copies fix what will be applied before any hook runs. The backup is not exchanged with
  // the current tone, so a second undo would apply the same values again.
  const ToneValues tone = p.tone.BackupTone;
  const auto patch = p.tone.BackupPatch;
  if (p.tone.hooks.onUndoAvailable) p.tone.hooks.onUndoAvailable(false);
  ApplyWholeTone(p, &tone, patch, {.send = true, .history = "Undo"});
}

// Finds the last range whose start is not above the value. For 60 it stops at entry 12 (56, as the
// next starts at 72), giving 0 semitones.
int TuneToSemitones(int value) {
  value = std::clamp(value, 0, 127);
  int s = 0;
  while (s + 1 < static_cast<int>(TuneRangeStart.size()) && value >= TuneRangeStart[static_cast<std::size_t>(s + 1)]) ++s;
  return s - 12;
}

// Not an exact inverse: 60 becomes 0 semitones, which comes back as 56.
int SemitonesToTune(int semitones) {
  semitones = std::clamp(semitones, -12, 12);
  return TuneRangeStart[static_cast<std::size_t>(semitones + 12)];
}

// The 128 values cover 101 results, so each of the 27 listed values repeats its predecessor's. For
// 64, 14 entries are reached: 64 - 50 - 14 = 0; 63 reaches 13 and gives 0 too. The ends are 0 ->
// -50 and 127 -> 50.
int FineTuneToCents(int value) {
  value = std::clamp(value, 0, 127);
  int repeats = 0;
  for (int r : FineTuneRepeats)
    if (r <= value) ++repeats;
  return value - 50 - repeats;
}

}  // namespace zephyra
