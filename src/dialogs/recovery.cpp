/*
 * Keeps unsaved work across a forced end of the program: the tone, the sequence and the Library's
 * edits go into one INI text of hex values, and the next start can take them back. WriteRecovery
 * composes that text from the state in DialogContext and writes it beside the settings file;
 * OfferRecovery asks the user, reads the file and hands its text to RestoreRecoveryParts. Each
 * part is decoded on its own, so a broken one marks the result as damaged without stopping the
 * others. The Library is reached through the links in p.recoveryLinks, which may be empty. What
 * comes back is marked unsaved again, and a stored file name survives only if it still names a
 * fitting file.
 */
#include "dialogs/recovery.h"

#include <optional>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "dialogs/settings_file.h"
#include "library/library.h"
#include "platform/host.h"
#include "platform/profile.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

using platform::Profile;

constexpr const char* kTone = "Tone";
constexpr const char* kSequence = "Sequence";
constexpr const char* kLibrary = "Library";
constexpr const char* kEnd = "End";  // written last: a file without it was cut short
// A recovery file larger than this is no file the program wrote (256 slots make ~40 kB).
constexpr std::uint64_t kMaxRecoverySize = 1u << 20;

// Two upper-case digits a byte, high half first: 74 is 4 * 16 + 10 and becomes "4A". unhex reads
// the same form back.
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
  // The length is checked first, so the loop can read s[i + 1] without running past the end, and a
  // missing key (an empty text) fails here for any size above 0.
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

// Fills the array from one hex key. N comes from the array, so the text must hold exactly that
// many bytes; on any failure the array keeps its former contents, which the optional patch keys of
// the tone rely on.
template <std::size_t N>
bool take(const std::string& text, const char* section, const char* key, std::array<std::uint8_t, N>& into) {
  const auto bytes = unhex(Profile::readFrom(text, section, key, ""), N);
  if (!bytes) return false;
  std::copy(bytes->begin(), bytes->end(), into.begin());
  return true;
}

// ASCII letters only, independent of the locale: bytes outside a..z, such as those of a UTF-8
// letter in a path, pass unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A path as one settings line can hold it ("" otherwise).
std::string storable(const std::string& path) {
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the string
  // would end before it. A path that is dropped here makes the part come back untitled.
  return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos ? path : std::string();
}

// Tells a part that was never written (nothing unsaved) from one that is there but does not
// decode; only the second counts as damage. Upper and lower case are the same.
bool hasSection(const std::string& text, const std::string& name) {
  return upper(text).find("[" + upper(name) + "]") != std::string::npos;
}

// The tone the user has: while the Library only plays a slot for listening, the tone from
// before (the slot goes back when the window closes; it is nobody's edit).
RecoveryLinks::HeldTone usersTone(const DialogContext& p) {
  // The link is tested before the call because calling an empty std::function throws. When it
  // gives no tone, the live model is the user's tone.
  if (p.recoveryLinks.toneBeforeListening)
    if (const auto before = p.recoveryLinks.toneBeforeListening()) return *before;
  return {p.tone.ToneData, p.tone.PatchData, p.tone.ToneSaved};
}

const Library* changedLibrary(const DialogContext& p) {
  return p.recoveryLinks.changedLibrary ? p.recoveryLinks.changedLibrary() : nullptr;
}

// Read in both directions, by kindName and kindNamed, so that the file holds names and not enum
// numbers. A new kind needs an entry here, or it is written as "Empty".
constexpr std::array<std::pair<LibraryKind, const char*>, 6> kKinds{{{LibraryKind::Empty, "Empty"},
                                                                     {LibraryKind::Single, "Single"},
                                                                     {LibraryKind::Bank, "Bank"},
                                                                     {LibraryKind::Cartridge, "Cartridge"},
                                                                     {LibraryKind::Folder, "Folder"},
                                                                     {LibraryKind::Tones, "Tones"}}};

std::string kindName(LibraryKind k) {
  for (const auto& [kind, name] : kKinds)
    if (kind == k) return name;
  return "Empty";
}

// An unknown name gives nullopt, and the restore then treats the whole Library part as damaged.
std::optional<LibraryKind> kindNamed(const std::string& s) {
  for (const auto& [kind, name] : kKinds)
    if (upper(s) == upper(name)) return kind;
  return std::nullopt;
}

// Keys count from 1: index 0 is "Slot1", index 255 is "Slot256".
std::string slotKey(std::size_t i) { return "Slot" + std::to_string(i + 1); }

// The slot lines are appended to the end of the text, so they belong to [Library] only while that
// section is the last one. ComposeRecovery therefore calls this after the tone and the sequence
// and before the end mark.
std::string composeLibrary(const Library& lib, std::string text) {
  text = Profile::writeInto(text, kLibrary, "Kind", kindName(lib.kind()));
  text = Profile::writeInto(text, kLibrary, "Path", storable(lib.path()));
  text = Profile::writeInto(text, kLibrary, "Channel", std::to_string(lib.channel()));
  text = Profile::writeInto(text, kLibrary, "Exact", lib.exactForm() ? "1" : "0");
  text = Profile::writeInto(text, kLibrary, "Slots", std::to_string(lib.size()));
  // Appended line by line: writeInto would look the section up again for each of 256 keys.
  for (std::size_t i = 0; i < lib.size(); ++i) {
    const LibrarySlot& s = lib.slots()[i];
    std::string v = hex(s.tone.data(), s.tone.size());
    // The blank is the only sign of a patch: readSlots takes a value without one as a slot that
    // has no patch.
    if (s.patch) v += " " + hex(s.patch->data(), s.patch->size());
    text += slotKey(i) + "=" + v + "\n";
  }
  return text;
}

// The slots of a [Library] section, or nullopt when any of them does not read.
std::optional<std::vector<LibrarySlot>> readSlots(const std::string& text) {
  const std::string count = Profile::readFrom(text, kLibrary, "Slots", "");
  // One to three digits only, so std::stoul can neither throw nor overflow (999 at most). The
  // limit below is then checked before any slot is allocated.
  if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::size_t n = std::stoul(count);
  if (n > LibraryMaxSlots) return std::nullopt;
  std::vector<LibrarySlot> slots(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string v = Profile::readFrom(text, kLibrary, slotKey(i), "");
    const auto blank = v.find(' ');
    // Without a blank, substr takes the whole value. A missing slot key reads as an empty text,
    // fails in unhex and makes the whole list unreadable, so a file cut short within the slots
    // gives no partial Library.
    const auto tone = unhex(v.substr(0, blank), slots[i].tone.size());
    if (!tone) return std::nullopt;
    std::copy(tone->begin(), tone->end(), slots[i].tone.begin());
    if (blank != std::string::npos) {
      const auto patch = unhex(v.substr(blank + 1), PatchValues{}.size());
      if (!patch) return std::nullopt;
      PatchValues pv{};
      std::copy(patch->begin(), patch->end(), pv.begin());
      slots[i].patch = pv;
    }
  }
  return slots;
}

// A file that a restored tone may be saved into again: a regular file of tone-file size that
// holds a JX-8P tone. Anything else (a settings file, a folder, a device, a file that is gone)
// is not the tone's file: the tone comes back untitled.
bool isToneFile(platform::FileSystem& fs, const std::string& path) {
  if (path.empty()) return false;
  const platform::FileInfo info = fs.fileInfo(path);
  // Type and size are looked at before the file is read, so a device or a huge file is never
  // loaded just to be refused.
  if (info.error || !info.isFile || info.size > LibraryMaxFileSize) return false;
  const platform::ReadResult r = fs.readFile(path);
  if (r.error) return false;
  for (const ToneFileMessage& m : ReadToneFileMessages(r.data))
    if (m.kind == ToneFileItem::Tone) return true;
  return false;
}

bool isSequenceFile(platform::FileSystem& fs, const std::string& path) {
  if (path.empty()) return false;
  const platform::FileInfo info = fs.fileInfo(path);
  // The size limit only keeps large files from being read; whether it is a sequence is decided by
  // decoding it.
  if (info.error || !info.isFile || info.size > 4 * SeqFileSize) return false;
  const platform::ReadResult r = fs.readFile(path);
  return !r.error && DecodeSequenceFile(r.data).status == SeqFileStatus::Ok;
}

// The same for a library's file or folder.
bool isLibraryPlace(platform::FileSystem& fs, const std::string& path, LibraryKind kind) {
  if (path.empty()) return false;
  // A folder only has to exist, its contents are not looked at. A path of any other kind must lead
  // to a file with a tone in it.
  if (kind == LibraryKind::Folder) return fs.dirExists(path);
  return isToneFile(fs, path);
}

}  // namespace

std::string RecoveryPath(SettingsContext& p) {
  // The path is still empty before the first settings access; SettingsPath then fills it in.
  std::string settings = p.settingsFile.path.empty() ? SettingsPath(p) : p.settingsFile.path;
  const auto slash = settings.find_last_of(platform::FileSystem::separator());
  // A bare file name has no folder part and stands for the current folder: "x.ini" gives
  // "./ZEPHYRA.RECOVERY".
  const std::string dir = slash == std::string::npos ? std::string(".") : settings.substr(0, slash);
  return dir + "/ZEPHYRA.RECOVERY";
}

// The same three tests as in ComposeRecovery. Keep them alike: a part tested only there would not
// cause a file to be written, and one tested only here could give a file with nothing but the end
// mark.
bool HasUnsavedChanges(const DialogContext& p) {
  return !usersTone(p).saved || !p.seq.SequenceSaved || changedLibrary(p) != nullptr;
}

std::string ComposeRecovery(DialogContext& p) {
  std::string text;
  const RecoveryLinks::HeldTone mine = usersTone(p);
  if (!mine.saved) {
    // HeldTone has no MKS-70 patch and no file name, so these two are taken from the model.
    const ToneModel& t = p.tone;
    text = Profile::writeInto(text, kTone, "Values", hex(mine.tone.data(), mine.tone.size()));
    text = Profile::writeInto(text, kTone, "Patch", hex(mine.patch.data(), mine.patch.size()));
    text = Profile::writeInto(text, kTone, "MKS Patch", hex(t.MksPatchData.data(), t.MksPatchData.size()));
    text = Profile::writeInto(text, kTone, "File", storable(t.CurrentToneFile));
  }
  if (!p.seq.SequenceSaved) {
    const SeqState& s = p.seq;
    const Bytes seq = EncodeSequenceFile(s.SeqTempo, s.SeqBaseNote, s.SeqCells);
    text = Profile::writeInto(text, kSequence, "Data", hex(seq.data(), seq.size()));
    text = Profile::writeInto(text, kSequence, "File", storable(s.CurrentSeqFile));
  }
  if (const Library* lib = changedLibrary(p)) text = composeLibrary(*lib, text);
  return Profile::writeInto(text, kEnd, "Complete", "1");
}

platform::FsError WriteRecovery(DialogContext& p) {
  if (!HasUnsavedChanges(p)) return {};
  const std::string text = ComposeRecovery(p);
  return p.fs().writeFileAtomic(RecoveryPath(p), Bytes(text.begin(), text.end()));
}

// Works through tone, sequence and Library in turn. Each part is decoded before it changes its
// state, so an unreadable one leaves the program's own data in place.
RecoveryRead RestoreRecoveryParts(DialogContext& p, const std::string& text) {
  RecoveryRead out;
  bool& restored = out.restored;
  // A missing end mark is reported, but the parts are still tried: those before the cut may be
  // whole.
  out.damaged = !hasSection(text, kEnd);

  ToneModel& t = p.tone;
  std::array<std::uint8_t, ToneSize> tone{};
  if (hasSection(text, kTone) && !take(text, kTone, "Values", tone)) out.damaged = true;
  if (take(text, kTone, "Values", tone)) {
    // The patches are optional: a part that does not read keeps what the program has.
    take(text, kTone, "Patch", t.PatchData);
    take(text, kTone, "MKS Patch", t.MksPatchData);
    t.CurrentToneFile = Profile::readFrom(text, kTone, "File", "");
    // Save writes to this path, so a name that no longer leads to a tone file is cleared before
    // the caption and the Save entry are set from it.
    if (!isToneFile(p.fs(), t.CurrentToneFile)) t.CurrentToneFile.clear();
    ApplyWholeTone(p, &tone, {}, {.send = p.midi.AutoSend == 1, .history = "Recovered"});
    if (!t.CurrentToneFile.empty()) {
      SetMainCaption(p, "Zephyra - " + upper(t.CurrentToneFile));
      if (p.main) p.main->Menu_File_Save.enabled = true;
    }
    // Set after ApplyWholeTone, so the tone counts as unsaved whatever that call leaves in the
    // flag.
    t.ToneSaved = false;
    restored = true;
  }

  const auto seqBytes = unhex(Profile::readFrom(text, kSequence, "Data", ""), SeqFileSize);
  // Unreadable data gives a default SeqFileResult, whose status must be other than Ok for the
  // tests below to refuse it.
  const SeqFileResult seq = seqBytes ? DecodeSequenceFile(*seqBytes) : SeqFileResult{};
  if (hasSection(text, kSequence) && seq.status != SeqFileStatus::Ok) out.damaged = true;
  if (seq.status == SeqFileStatus::Ok) {
    SeqState& s = p.seq;
    SetSeqTempo(p, seq.contents.tempo);
    s.SeqBaseNote = seq.contents.baseNote;
    // The range index is derived from the base note and not stored, so it has to follow each
    // change of the note.
    s.SeqRangeIndex = RangeIndexForBaseNote(s.SeqBaseNote);
    s.SeqCells = seq.contents.cells;
    s.SequenceLoaded = true;
    s.CurrentSeqFile = Profile::readFrom(text, kSequence, "File", "");
    if (!isSequenceFile(p.fs(), s.CurrentSeqFile)) s.CurrentSeqFile.clear();
    s.SeqTitleName = s.CurrentSeqFile.empty() ? std::string() : SeqTitleForPath(p, s.CurrentSeqFile);
    if (!s.CurrentSeqFile.empty()) CallLink(p.seqLinks.onSaveAvailable, true);
    CallLink(p.seqLinks.onPlayable, true);
    // Only after the cells, the tempo and the title are in place, since an open window is to show
    // the new state.
    if (s.SequencerOpen && p.sequencer) {
      p.sequencer->ShowTitle();
      p.sequencer->Seq_Redraw();
    }
    s.SequenceSaved = false;
    restored = true;
  }

  if (hasSection(text, kLibrary)) {
    const std::optional<LibraryKind> kind = kindNamed(Profile::readFrom(text, kLibrary, "Kind", ""));
    std::optional<std::vector<LibrarySlot>> slots = readSlots(text);
    // Without a main window the Library part is not restored; it counts as damaged, and
    // OfferRecovery then tries to keep a copy of the file.
    if (!kind || !slots || !p.main) {
      out.damaged = true;
    } else {
      std::string path = Profile::readFrom(text, kLibrary, "Path", "");
      if (!isLibraryPlace(p.fs(), path, *kind)) path.clear();
      const std::string channel = Profile::readFrom(text, kLibrary, "Channel", "0");
      // At most two digits, so std::stoi cannot throw: "16" gives 16, while "", "-1" and "100"
      // give 0.
      const int ch = channel.size() <= 2 && !channel.empty() && channel.find_first_not_of("0123456789") == std::string::npos
                         ? std::stoi(channel)
                         : 0;
      const bool exact = Profile::readFrom(text, kLibrary, "Exact", "0") == "1";
      // When the path was cleared the slots are still handed over, but as kind Empty, so they are
      // not tied to a place that is gone or no longer fits.
      if (p.recoveryLinks.restoreLibrary &&
          p.recoveryLinks.restoreLibrary(path.empty() ? LibraryKind::Empty : *kind, path, ch, std::move(*slots), exact))
        restored = true;
    }
  }
  return out;
}

bool RestoreRecovery(DialogContext& p, const std::string& text) { return RestoreRecoveryParts(p, text).restored; }

bool OfferRecovery(DialogContext& p) {
  const std::string path = RecoveryPath(p);
  if (!p.fs().fileExists(path)) return false;
  const auto answer = p.host.messageBox(RecoveryQuestion, platform::MsgButtons::YesNo, platform::MsgIcon::Question);
  // Unanswered (the program is to end at once): the changes wait for the next start.
  if (p.host.terminating()) return false;
  bool restored = false;
  if (answer == platform::MsgAnswer::Yes) {
    const platform::FileInfo info = p.fs().fileInfo(path);
    platform::ReadResult r;
    // Checked before reading, like the other files. Something that is no regular file, or is over
    // 1 MiB (1u << 20 bytes), is handled as a read error.
    if (info.error || !info.isFile || info.size > kMaxRecoverySize)
      r.error = platform::FileSystem::error(platform::fserr::PathFileAccess);
    else
      r = p.fs().readFile(path);
    // A read error counts as damaged with nothing restored, so it takes the same path to the
    // message as a text that does not decode.
    const RecoveryRead got =
        r.error ? RecoveryRead{false, true} : RestoreRecoveryParts(p, std::string(r.data.begin(), r.data.end()));
    restored = got.restored;
    if (got.damaged) {
      // Kept aside, not lost: the user (or a bug report) may still want what is in it.
      const std::string aside = path + ".damaged";
      // True only when there was data to copy and the copy was written; the message names the copy
      // only then.
      const bool kept = !r.error && !p.fs().writeFileAtomic(aside, r.data);
      std::string say = got.restored ? "The recovery file could not be read in full: what it held is back as far as it could be read."
                                     : "The recovery file could not be read: nothing was restored.";
      if (kept) say += "\nIt is kept as " + aside + ".";
      else if (r.error) say += "\n" + path + ": Error " + std::to_string(r.error.number) + ": " + r.error.text;
      p.host.messageBox(say, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      if (!kept && r.error) return restored;  // what cannot be read stays where it is
    }
  }
  // Reached after No as well as after a restore: the file goes, so the same changes are not
  // offered again at the next start.
  p.fs().deleteFile(path);
  return restored;
}

}  // namespace zephyra
