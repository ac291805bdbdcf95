/*
 * Keeps unsaved work in a text file beside the settings file and offers it back later.
 * ComposeRecovery writes a section for each part, tone or sequence, that has unsaved changes, and
 * WriteRecovery puts that text on disk. OfferRecovery asks the user, reads the file and passes its
 * text to RestoreRecovery, which takes the two parts independently, so one can come back without
 * the other. The ToneSaved and SequenceSaved flags link both directions: they choose what is
 * written, and a restored part is marked unsaved again.
 */
#include "shell/recovery.h"

#include <optional>

#include "patch/patch_api.h"
#include "platform/host.h"
#include "platform/profile.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell_api.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

using platform::Profile;

constexpr const char* kTone = "Tone";
constexpr const char* kSequence = "Sequence";

// Two upper-case digits per byte, high half first: the bytes 0A F3 give "0AF3".
std::string hex(const std::uint8_t* data, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(digits[data[i] >> 4]);
    s.push_back(digits[data[i] & 15]);
  }
  return s;
}

// The bytes of a hex text, or nullopt when it is no hex text of exactly `size` bytes.
std::optional<Bytes> unhex(const std::string& s, std::size_t size) {
  // The length is checked first, so s[i + 1] below stays inside the text; a missing key, read as
  // "", fails here for any size above 0.
  if (s.size() != 2 * size) return std::nullopt;
  Bytes out;
  out.reserve(size);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = HexDigitValue(s[i]), lo = HexDigitValue(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// Copies only after the whole value has decoded, so on failure the array keeps its contents. The
// array's own size N sets the length the text must have.
template <std::size_t N>
bool take(const std::string& text, const char* section, const char* key, std::array<std::uint8_t, N>& into) {
  const auto bytes = unhex(Profile::readFrom(text, section, key, ""), N);
  if (!bytes) return false;
  std::copy(bytes->begin(), bytes->end(), into.begin());
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A path as one settings line can hold it ("" otherwise).
std::string storable(const std::string& path) {
  // The length 3 is given because the set itself holds a NUL: without it the string would end
  // there and a NUL in the path would go unnoticed.
  return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos ? path : std::string();
}

}  // namespace

// With "/" as separator, "/home/me/x.ini" gives "/home/me/ZEPHYRA.RECOVERY"; a settings path
// without a folder gives "./ZEPHYRA.RECOVERY".
std::string RecoveryPath(Program& p) {
  std::string settings = p.shell.SettingsPath.empty() ? SettingsPath(p) : p.shell.SettingsPath;
  const auto slash = settings.find_last_of(platform::FileSystem::separator());
  const std::string dir = slash == std::string::npos ? std::string(".") : settings.substr(0, slash);
  return dir + "/ZEPHYRA.RECOVERY";
}

bool HasUnsavedChanges(const Program& p) { return !p.tone.ToneSaved || !p.seq.SequenceSaved; }

std::string ComposeRecovery(Program& p) {
  std::string text;
  if (!p.tone.ToneSaved) {
    const ToneModel& t = p.tone;
    text = Profile::writeInto(text, kTone, "Values", hex(t.ToneData.data(), t.ToneData.size()));
    text = Profile::writeInto(text, kTone, "Patch", hex(t.PatchData.data(), t.PatchData.size()));
    text = Profile::writeInto(text, kTone, "MKS Patch", hex(t.MksPatchData.data(), t.MksPatchData.size()));
    text = Profile::writeInto(text, kTone, "File", storable(t.CurrentToneFile));
  }
  if (!p.seq.SequenceSaved) {
    const SeqState& s = p.seq;
    // The sequence is stored as a complete sequence file image, so restoring it goes through the
    // same decoder and status check as a file.
    const Bytes seq = EncodeSequenceFile(s.SeqTempo, s.SeqBaseNote, s.SeqCells);
    text = Profile::writeInto(text, kSequence, "Data", hex(seq.data(), seq.size()));
    text = Profile::writeInto(text, kSequence, "File", storable(s.CurrentSeqFile));
  }
  return text;
}

platform::FsError WriteRecovery(Program& p) {
  // With nothing unsaved this reports no error and leaves a recovery file already on disk as it
  // is.
  if (!HasUnsavedChanges(p)) return {};
  const std::string text = ComposeRecovery(p);
  return p.fs().writeFileAtomic(RecoveryPath(p), Bytes(text.begin(), text.end()));
}

bool RestoreRecovery(Program& p, const std::string& text) {
  bool restored = false;

  ToneModel& t = p.tone;
  // Read into a local array first: "Values" decides whether the tone part is used, and if it
  // fails, the patches and the file name stay untouched as well.
  std::array<std::uint8_t, ToneSize> tone{};
  if (take(text, kTone, "Values", tone)) {
    // The patches are optional: a part that does not read keeps what the program has.
    take(text, kTone, "Patch", t.PatchData);
    take(text, kTone, "MKS Patch", t.MksPatchData);
    t.CurrentToneFile = Profile::readFrom(text, kTone, "File", "");
    ApplyWholeTone(p, &tone, {}, {.send = p.midi.AutoSend == 1, .history = "Recovered"});
    if (!t.CurrentToneFile.empty()) {
      SetMainCaption(p, "Zephyra - " + upper(t.CurrentToneFile));
      if (p.main) p.main->Menu_File_Save.enabled = true;
    }
    // Set after ApplyWholeTone, so the tone counts as unsaved whatever that call does to the flag.
    t.ToneSaved = false;
    restored = true;
  }

  const auto seqBytes = unhex(Profile::readFrom(text, kSequence, "Data", ""), SeqFileSize);
  // Data of the wrong length gives a default result; this relies on its status not being Ok.
  const SeqFileResult seq = seqBytes ? DecodeSequenceFile(*seqBytes) : SeqFileResult{};
  if (seq.status == SeqFileStatus::Ok) {
    SeqState& s = p.seq;
    SetSeqTempo(p, seq.contents.tempo);
    s.SeqBaseNote = seq.contents.baseNote;
    // The data holds only tempo, base note and cells, so the range index is worked out from the
    // base note.
    s.SeqRangeIndex = RangeIndexForBaseNote(s.SeqBaseNote);
    s.SeqCells = seq.contents.cells;
    s.SequenceLoaded = true;
    s.CurrentSeqFile = Profile::readFrom(text, kSequence, "File", "");
    s.SeqTitleName = s.CurrentSeqFile.empty() ? std::string() : SeqTitleForPath(p, s.CurrentSeqFile);
    if (!s.CurrentSeqFile.empty()) CallLink(p.seqLinks.onSaveAvailable, true);
    CallLink(p.seqLinks.onPlayable, true);
    // The window is redrawn last, when the title and cells it shows are already in place.
    if (s.SequencerOpen && p.sequencer) {
      p.sequencer->ShowTitle();
      p.sequencer->Seq_Redraw();
    }
    s.SequenceSaved = false;
    restored = true;
  }
  return restored;
}

bool OfferRecovery(Program& p) {
  const std::string path = RecoveryPath(p);
  if (!p.fs().fileExists(path)) return false;
  const auto answer = p.host.messageBox(RecoveryQuestion, platform::MsgButtons::YesNo, platform::MsgIcon::Question);
  // Unanswered (the program is to end at once): the changes wait for the next start.
  if (p.host.terminating()) return false;
  bool restored = false;
  if (answer == platform::MsgAnswer::Yes) {
    const platform::ReadResult r = p.fs().readFile(path);
    if (!r.error) restored = RestoreRecovery(p, std::string(r.data.begin(), r.data.end()));
  }
  // Reached after Yes and No alike, even if reading or decoding failed; restored changes are then
  // held only in memory until WriteRecovery runs again.
  p.fs().deleteFile(path);
  return restored;
}

}  // namespace zephyra
