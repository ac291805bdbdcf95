#pragma once
// The Library: an ordered list of up to 256 tones (slots) read from a single-tone file, a bank, a
// cartridge or a folder of single files; arranged with undoable edits; saved as a bank or a
// cartridge in the synthesizer's own layout, or exported as single files. Plain data and pure
// logic over the FileSystem interface: the window renders it and calls it.
//
// Slot indices are 0-based everywhere; a window shows them from 1 (and in banks of 32).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/library_codec.h"
#include "platform/fs.h"

namespace zephyra {

// Where the open library came from; decides what "Save" writes.
enum class LibraryKind {
  Empty,      // nothing opened yet (or a new library)
  Single,     // a file with one tone
  Bank,       // a file with 2..32 tones
  Cartridge,  // a file with 33..256 tones
  Folder,     // every .syx file of a folder
  Tones,      // a file of tones one after another that is no bank or cartridge
};

enum class LibraryFormat {
  Bank,       // 32 pairs, 2,496 bytes
  Cartridge,  // 256 pairs, 19,968 bytes
  Tones,      // the tones one after another, each with its patch message where it has one
};

// The slots cut or copied: a value that can be pasted into any library.
using LibraryClipboard = std::vector<LibrarySlot>;

// One file of a single-file export.
struct ExportFile {
  std::size_t slot = 0;
  std::string fileName;  // "GOOD BASS.syx"
  std::string path;      // folder + separator + fileName
};

struct ExportPlan {
  std::vector<ExportFile> files;       // one per slot, in slot order
  std::vector<std::string> conflicts;  // file names that exist in the folder already
};

struct ExportResult {
  LibraryStatus status;
  std::size_t written = 0;
  std::vector<std::string> skipped;  // existing files left alone (no consent to overwrite)
};

class Library {
 public:
  // ---- opening: on any error the library stays exactly as it was ------------------------------

  // `name` is the file name shown in titles and error texts.
  LibraryStatus openBytes(const Bytes& data, const std::string& name);
  LibraryStatus openFile(platform::FileSystem& fs, const std::string& path);
  // Every *.syx file of the folder, in the listing's order, each file's tones one after another
  // (each slot remembers its file in `source`). Files that cannot be read or hold no complete
  // tone are passed over and named in skippedFiles(); the open fails only when no tone is found
  // at all, the folder cannot be listed, or the tones are more than 256.
  LibraryStatus openFolder(platform::FileSystem& fs, const std::string& path);
  // A new, empty library (not changed).
  void clear();
  // A library taken back after the program had to end at once: these slots, from `path` (""
  // for none) of that kind, with changes that no file holds (no undo steps).
  void recover(LibraryKind kind, std::string path, int channel, std::vector<LibrarySlot> slots, bool exact);

  LibraryKind kind() const { return kind_; }
  const std::string& path() const { return path_; }  // "" for a new library
  // The file or folder name in upper case, for the title ("Library - NAME.SYX").
  std::string displayName() const;
  const std::vector<std::string>& skippedFiles() const { return skipped_; }
  // Messages of the opened file that were passed over (see LibraryRead::damaged).
  std::size_t damagedMessages() const { return damaged_; }
  // The file can be written back in its own form without losing or moving anything (a whole
  // bank or cartridge, or a file of tones with nothing passed over). Save writes over the file
  // only then; otherwise it asks for a name.
  bool exactForm() const { return exact_; }
  // The format Save writes for the library's kind (Bank for a bank, ... Tones for a file of
  // tones); nullopt for a folder or a new library.
  std::optional<LibraryFormat> ownFormat() const;
  // The channel nibble of the opened file's first tone; saves write it back.
  int channel() const { return channel_; }

  // ---- the slots --------------------------------------------------------------------------------

  const std::vector<LibrarySlot>& slots() const { return slots_; }
  std::size_t size() const { return slots_.size(); }
  std::string name(std::size_t slot) const { return ToneNameOf(slots_.at(slot).tone); }
  // The number of banks of 32 the slots fill (a partial last bank counts).
  std::size_t bankCount() const { return (slots_.size() + LibraryBankSize - 1) / LibraryBankSize; }

  // Indices of the slots whose name contains `text`, ignoring case (every slot for "").
  std::vector<std::size_t> filter(const std::string& text) const;
  // Per slot: 0 for a tone that no other slot has; otherwise a group number 1, 2, ... shared by
  // all slots that hold the same tone (numbered in the order of their first slot): the same 49
  // sound parameters as the JX-8P hears them (masked to seven bits), whatever the names.
  std::vector<int> duplicateGroups() const;
  // Tidying up: every slot whose tone an earlier slot holds goes (one Undo step). Returns how
  // many went.
  std::size_t removeDuplicates();

  // ---- arranging: each edit that changes something is one Undo step -----------------------------
  // Indices out of range are ignored; duplicates in a set count once.

  // Drag and drop: the slots of `from` (any order) are taken out and put, in their slot order,
  // where the gap before slot `to` of the current list was (`to` = size() is the end). Returns
  // the new indices of the moved slots.
  std::vector<std::size_t> move(const std::vector<std::size_t>& from, std::size_t to);
  LibraryClipboard copy(const std::vector<std::size_t>& which) const;
  LibraryClipboard cut(const std::vector<std::size_t>& which);
  void remove(const std::vector<std::size_t>& which);
  // Inserts the clipboard before slot `at` (size() = append; larger counts as size()). Refused
  // with Full when more than 256 slots would result.
  LibraryStatus paste(const LibraryClipboard& clip, std::size_t at);
  // "Store current tone": the tone replaces slot `at`; `at` = size() appends it (Full when 256);
  // a larger `at` is ignored.
  LibraryStatus store(std::size_t at, const ToneValues& tone, const std::optional<PatchValues>& patch);
  // The Editor's name rules: trimmed, upper case, ten characters padded with blanks.
  void rename(std::size_t slot, const std::string& name);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void undo();
  void redo();
  // True after an edit; saving clears it and undoing or redoing back to the saved point too.
  bool changed() const { return revision_ != savedRevision_; }

  // ---- saving -----------------------------------------------------------------------------------

  // The file contents. A library with fewer slots than the format holds is padded with the new
  // tone (blank name, NewToneValues): the file keeps the exact size and layout of the real bank or
  // cartridge files, and the synthesizer and other tools read it as usual. A bank of a library
  // with more than 32 slots is refused (BankTooSmall) rather than silently cut.
  LibraryStatus compose(LibraryFormat format, Bytes& out) const;
  // Composes and writes through the atomic save; on success the library is this file, of the
  // format's kind, and not changed. On failure nothing changes.
  LibraryStatus save(platform::FileSystem& fs, const std::string& path, LibraryFormat format);

  // Single files named by slot number and tone name ("005 GOOD BASS.syx", so that they list in
  // the library's order): characters a file system may refuse become '-', an empty name leaves
  // the number alone ("005.syx"), equal names (ignoring case) get " (2)", " (3)", ...; ".syx" is
  // appended. Conflicts are the names that exist in `folder` already.
  ExportPlan planExport(platform::FileSystem& fs, const std::string& folder) const;
  // Writes the plan's 89-byte files atomically; existing files only with `overwrite`. Stops at
  // the first write error. The library's changed state is not touched.
  ExportResult exportFiles(platform::FileSystem& fs, const ExportPlan& plan, bool overwrite) const;

  static constexpr std::size_t UndoDepth = 200;

 private:
  struct Snapshot {
    std::vector<LibrarySlot> slots;
    unsigned long revision = 0;
  };
  void assign(LibraryKind kind, std::string path, std::vector<LibrarySlot> slots, int channel,
              std::vector<std::string> skipped);
  void assignRead(const std::string& path, LibraryRead r);
  // Records the state before an edit; commit() keeps it only if the edit changed the slots.
  void begin();
  void commit();

  std::vector<LibrarySlot> slots_;
  LibraryKind kind_ = LibraryKind::Empty;
  std::string path_;
  int channel_ = 0;
  std::vector<std::string> skipped_;
  std::size_t damaged_ = 0;
  bool exact_ = false;
  std::vector<Snapshot> undo_, redo_;
  Snapshot pending_;
  unsigned long revision_ = 0, savedRevision_ = 0, nextRevision_ = 1;
};

// A file name for a tone name, as planExport makes them before making them unique.
std::string ExportFileStem(const std::string& toneName, std::size_t slot);

}  // namespace zephyra
