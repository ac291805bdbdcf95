/*
 * Holds an editable list of tones and carries it between files, folders and memory. Opening reads
 * and checks the data first and hands it to assign() only on success, so a failed open leaves the
 * current library as it was. Edits run between begin(), which takes a snapshot, and commit(),
 * which turns that snapshot into an undo step if the slots really changed. Each state carries a
 * revision number that travels with it through undo and redo, and save() records the current one
 * as the saved point. Saving composes the whole list into one file, while exporting first plans
 * the file names and then writes one file per tone.
 */
#include "library/library.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "collection/tone_key.h"
#include "tone/smf.h"

namespace zephyra {

namespace {

using platform::FileSystem;
using platform::FsError;

// Changes ASCII letters only, whatever the locale; other bytes pass through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Trailing separators are dropped first, so with "/" as the separator both "/a/b" and "/a/b/" give
// "b".
std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == FileSystem::separator()) p.pop_back();
  const auto slash = p.find_last_of(FileSystem::separator());
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == FileSystem::separator()) return folder + name;
  return folder + FileSystem::separator() + name;
}

std::string errorText(const FsError& e) { return "Error " + std::to_string(e.number) + ": " + e.text; }

LibraryStatus readFailed(const std::string& name, const FsError& e) {
  return {LibraryError::ReadFailed, "Can't open " + name + ": " + errorText(e)};
}

LibraryStatus writeFailed(const std::string& name, const FsError& e) {
  return {LibraryError::WriteFailed, name + " was not saved: " + errorText(e)};
}

// Sorted, without repeats, inside 0..size-1.
std::vector<std::size_t> validSet(const std::vector<std::size_t>& which, std::size_t size) {
  std::vector<std::size_t> s;
  for (std::size_t i : which)
    if (i < size) s.push_back(i);
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  return s;
}

// Only the tone-message layout depends on the count: one slot makes a Single, any other number
// makes Tones.
LibraryKind kindOfLayout(LibraryLayout layout, std::size_t n) {
  switch (layout) {
    case LibraryLayout::Bank: return LibraryKind::Bank;
    case LibraryLayout::Cartridge: return LibraryKind::Cartridge;
    default: return n == 1 ? LibraryKind::Single : LibraryKind::Tones;
  }
}

// An allowlist: path separators, colons, wildcards, quotes and every non-ASCII byte fall outside
// it. Blank and dot are allowed here, and ExportFileStem trims them at the ends.
bool safeFileChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" -_+().,#&!'=").find(c) != std::string_view::npos;
}


}  // namespace

// ---- opening ------------------------------------------------------------------------------------

void Library::assign(LibraryKind kind, std::string path, std::vector<LibrarySlot> slots, int channel,
                     std::vector<std::string> skipped) {
  kind_ = kind;
  path_ = std::move(path);
  slots_ = std::move(slots);
  channel_ = channel;
  skipped_ = std::move(skipped);
  damaged_ = 0;
  exact_ = false;
  undo_.clear();
  redo_.clear();
  // Both revisions get the same fresh number, so newly opened content starts out at its saved
  // point.
  revision_ = savedRevision_ = nextRevision_++;
}

void Library::clear() { assign(LibraryKind::Empty, "", {}, 0, {}); }

void Library::assignRead(const std::string& path, LibraryRead r) {
  // Worked out before the assign() call, because r.slots is moved from there and its size would no
  // longer be dependable.
  const LibraryKind k = kindOfLayout(r.layout, r.slots.size());
  assign(k, path, std::move(r.slots), r.channel, {});
  // These two must follow assign(), which resets both.
  damaged_ = r.damaged;
  exact_ = r.exact;
}

std::optional<LibraryFormat> Library::ownFormat() const {
  switch (kind_) {
    case LibraryKind::Bank: return LibraryFormat::Bank;
    case LibraryKind::Cartridge: return LibraryFormat::Cartridge;
    case LibraryKind::Single:
    case LibraryKind::Tones: return LibraryFormat::Tones;
    default: return std::nullopt;
  }
}

// Puts back a library from given slots rather than from a file's bytes. The channel is masked to
// 0..15, and exact_ is set after assign() because assign() clears it.
void Library::recover(LibraryKind kind, std::string path, int channel, std::vector<LibrarySlot> slots, bool exact) {
  assign(kind, std::move(path), std::move(slots), channel & 0x0F, {});
  exact_ = exact;
  revision_ = nextRevision_++;  // changed: the saved point is the file's, not this
}

LibraryStatus Library::openBytes(const Bytes& data, const std::string& name) {
  LibraryRead r = ReadLibraryBytes(data, name);
  if (r.status) return r.status;
  assignRead(name, std::move(r));
  return {};
}

LibraryStatus Library::openFile(FileSystem& fs, const std::string& path) {
  const std::string name = baseName(path);
  // The size comes first: a huge file (a sparse one of gigabytes) is refused unread.
  const platform::FileInfo info = fs.fileInfo(path);
  // A failing fileInfo is not reported here; control goes on to readFile, whose error becomes the
  // status.
  if (!info.error && info.isFile && info.size > LibraryMaxFileSize) return {LibraryError::TooLarge, TooLargeText(name)};
  platform::ReadResult file = fs.readFile(path);
  if (file.error) return readFailed(name, file.error);
  LibraryRead r = ReadLibraryBytes(file.data, name);
  if (r.status) return r.status;
  assignRead(path, std::move(r));
  return {};
}

// Gathers the tones of all readable files into one list, in the order the listing gives them. A
// file that is too large, unreadable or not understood goes into the skipped list and does not
// stop the rest; only a failed listing, no tone at all or too many tones refuses the folder.
LibraryStatus Library::openFolder(FileSystem& fs, const std::string& path) {
  const std::string name = "The folder " + baseName(path);
  platform::ListResult list = fs.listFiles(path, "*.syx;*.mid");
  if (list.error) return readFailed(baseName(path), list.error);
  std::vector<LibrarySlot> slots;
  std::vector<std::string> skipped;
  int channel = 0;
  for (const std::string& file : list.names) {
    const platform::FileInfo info = fs.fileInfo(joinPath(path, file));
    if (!info.error && info.isFile && info.size > LibraryMaxFileSize) {
      skipped.push_back(file);
      continue;
    }
    platform::ReadResult f = fs.readFile(joinPath(path, file));
    if (f.error) {
      skipped.push_back(file);
      continue;
    }
    LibraryRead r = ReadLibraryBytes(f.data, file);
    if (r.status) {
      skipped.push_back(file);
      continue;
    }
    // The channel is taken while no slot has been gathered yet, so the first file that yields
    // tones decides it and later files can't change it.
    if (slots.empty()) channel = r.channel;
    for (LibrarySlot& s : r.slots) {
      s.source = file;
      slots.push_back(std::move(s));
    }
  }
  if (slots.empty()) return {LibraryError::NoTone, name + " holds no JX-8P tone file."};
  // Checked on the total after all files are read: a folder over the limit is refused whole, not
  // cut short.
  if (slots.size() > LibraryMaxSlots) return {LibraryError::TooManyTones, TooManyText(name, slots.size())};
  assign(LibraryKind::Folder, path, std::move(slots), channel, std::move(skipped));
  return {};
}

std::string Library::displayName() const { return upper(baseName(path_)); }

// ---- looking ------------------------------------------------------------------------------------

std::vector<std::size_t> Library::filter(const std::string& text) const {
  // Only the search text is upper-cased; name(i) is compared as it stands. An empty text is found
  // in every name, so it returns every index.
  const std::string needle = upper(text);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (name(i).find(needle) != std::string::npos) out.push_back(i);
  return out;
}

// Gives each slot a group number, 0 for a tone that occurs once. Groups count up from 1 in the
// order of their first member: tones A B A C B give 1 2 1 0 2.
std::vector<int> Library::duplicateGroups() const {
  // The same tone: the 49 sound parameters as the JX-8P hears them, the name left out.
  std::map<collection::Fingerprint, std::vector<std::size_t>> same;
  std::vector<collection::Fingerprint> fp;
  fp.reserve(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    fp.push_back(collection::FingerprintOf(slots_[i].tone));
    same[fp.back()].push_back(i);
  }
  std::vector<int> groups(slots_.size(), 0);
  int next = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const auto& members = same[fp[i]];
    // A non-zero group means an earlier member has already numbered this whole set.
    if (members.size() < 2 || groups[i] != 0) continue;
    ++next;
    for (std::size_t m : members) groups[m] = next;
  }
  return groups;
}

// Keeps the first slot of each group and removes the later ones in a single undo step. Groups 1 2
// 1 0 2 remove slots 2 and 4 and return 2.
std::size_t Library::removeDuplicates() {
  const std::vector<int> groups = duplicateGroups();
  // Group numbers start at 1 and can't exceed the slot count, so one extra element makes each a
  // valid index.
  std::vector<bool> seen(groups.size() + 1, false);
  std::vector<std::size_t> later;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto g = static_cast<std::size_t>(groups[i]);
    if (g == 0) continue;
    if (seen[g])
      later.push_back(i);
    else
      seen[g] = true;
  }
  remove(later);
  return later.size();
}

// ---- arranging ----------------------------------------------------------------------------------

void Library::begin() { pending_ = Snapshot{slots_, revision_}; }

void Library::commit() {
  // An edit that ends where it began, such as a rename to the same name, adds no undo step and
  // keeps the redo steps and the revision.
  if (pending_.slots == slots_) return;
  undo_.push_back(std::move(pending_));
  if (undo_.size() > UndoDepth) undo_.erase(undo_.begin());
  redo_.clear();
  // Numbers are handed out once and not reused, so an edit made after an undo can't be mistaken
  // for the state that was undone.
  revision_ = nextRevision_++;
}

// Moves the chosen slots, in library order, to the gap before index `to`, and returns their new
// indices. With five slots, from {1, 3} and to 4: both sit before the gap, so `at` is 4 - 2 = 2,
// the order becomes 0 2 1 3 4 and the result is {2, 3}.
std::vector<std::size_t> Library::move(const std::vector<std::size_t>& from, std::size_t to) {
  const std::vector<std::size_t> set = validSet(from, slots_.size());
  if (set.empty()) return {};
  to = std::min(to, slots_.size());
  begin();
  std::vector<LibrarySlot> moving, staying;
  std::size_t before = 0;  // moved slots that sat before the gap
  for (std::size_t i = 0, k = 0; i < slots_.size(); ++i) {
    // Walks both sequences in step, which works only because validSet() sorted the indices and
    // removed repeats.
    if (k < set.size() && set[k] == i) {
      moving.push_back(std::move(slots_[i]));
      ++k;
      if (i < to) ++before;
    } else {
      staying.push_back(std::move(slots_[i]));
    }
  }
  // `to` counts positions in the full list; taking out the moved slots shifts the gap down by
  // those that lay before it.
  const std::size_t at = to - before;
  staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(moving.begin()),
                 std::make_move_iterator(moving.end()));
  slots_ = std::move(staying);
  commit();
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < set.size(); ++k) out.push_back(at + k);
  return out;
}

LibraryClipboard Library::copy(const std::vector<std::size_t>& which) const {
  LibraryClipboard clip;
  for (std::size_t i : validSet(which, slots_.size())) clip.push_back(slots_[i]);
  return clip;
}

LibraryClipboard Library::cut(const std::vector<std::size_t>& which) {
  LibraryClipboard clip = copy(which);
  remove(which);
  return clip;
}

void Library::remove(const std::vector<std::size_t>& which) {
  const std::vector<std::size_t> set = validSet(which, slots_.size());
  if (set.empty()) return;
  begin();
  // Erased from the highest index down, so the remaining indices still point at the right slots.
  for (auto it = set.rbegin(); it != set.rend(); ++it) slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(*it));
  commit();
}

LibraryStatus Library::paste(const LibraryClipboard& clip, std::size_t at) {
  if (clip.empty()) return {};
  if (slots_.size() + clip.size() > LibraryMaxSlots) return {LibraryError::Full, FullText()};
  at = std::min(at, slots_.size());
  begin();
  slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), clip.begin(), clip.end());
  commit();
  return {};
}

// Replaces the slot at `at`, or appends when `at` equals the size; a larger index changes nothing
// and returns an empty status. The limit matters only for appending, so a full library can still
// have its slots replaced.
LibraryStatus Library::store(std::size_t at, const ToneValues& tone, const std::optional<PatchValues>& patch) {
  if (at > slots_.size()) return {};
  if (at == slots_.size() && slots_.size() == LibraryMaxSlots) return {LibraryError::Full, FullText()};
  begin();
  // Built from new, so nothing else of the replaced slot, such as its source, is carried over.
  LibrarySlot s;
  s.tone = tone;
  s.patch = patch;
  if (at == slots_.size())
    slots_.push_back(std::move(s));
  else
    slots_[at] = std::move(s);
  commit();
  return {};
}

void Library::rename(std::size_t slot, const std::string& name) {
  if (slot >= slots_.size()) return;
  begin();
  StoreToneNameInto(slots_[slot].tone, name);
  commit();
}

// Swaps the current state with the newest undo step, each with its revision. If revision 5 was
// saved and an edit made it 6, undo brings back 5, the saved point again.
void Library::undo() {
  if (undo_.empty()) return;
  redo_.push_back(Snapshot{std::move(slots_), revision_});
  slots_ = std::move(undo_.back().slots);
  revision_ = undo_.back().revision;
  undo_.pop_back();
}

void Library::redo() {
  if (redo_.empty()) return;
  // No depth check is needed: every redo step came off undo_, so putting it back can't exceed the
  // limit that commit() keeps.
  undo_.push_back(Snapshot{std::move(slots_), revision_});
  slots_ = std::move(redo_.back().slots);
  revision_ = redo_.back().revision;
  redo_.pop_back();
}

// ---- saving -------------------------------------------------------------------------------------

LibraryStatus Library::compose(LibraryFormat format, Bytes& out) const {
  if (format == LibraryFormat::Bank) {
    // The only refusal here; `out` is left untouched by it.
    if (slots_.size() > LibraryBankSize)
      return {LibraryError::BankTooSmall, "The library holds " + std::to_string(slots_.size()) +
                                              " tones; a bank holds 32. Save it as a cartridge or export "
                                              "single files."};
    out = ComposeBanks(slots_, 0, 1, channel_);
  } else if (format == LibraryFormat::Cartridge) {
    out = ComposeBanks(slots_, 0, LibraryMaxSlots / LibraryBankSize, channel_);
  } else {
    out = ComposeToneMessages(slots_, channel_);
  }
  return {};
}

LibraryStatus Library::save(FileSystem& fs, const std::string& path, LibraryFormat format) {
  Bytes bytes;
  if (LibraryStatus s = compose(format, bytes)) return s;
  // A .mid path: the same messages in a Standard MIDI File, as other librarians write them.
  if (IsMidiFilePath(path)) bytes = ComposeSmf(bytes);
  // The library's own state changes only after this write succeeds, so a failed save keeps the old
  // path, kind and saved point.
  if (FsError e = fs.writeFileAtomic(path, bytes)) return writeFailed(baseName(path), e);
  path_ = path;
  kind_ = format == LibraryFormat::Bank        ? LibraryKind::Bank
          : format == LibraryFormat::Cartridge ? LibraryKind::Cartridge
          : slots_.size() == 1                 ? LibraryKind::Single
                                               : LibraryKind::Tones;
  damaged_ = 0;
  exact_ = true;  // the file is what the library wrote
  // The undo history stays, so undoing past a save leads to a revision other than the saved one.
  savedRevision_ = revision_;
  return {};
}

// For example, the name " A/B. " in slot 4 becomes " A-B. ", is trimmed to "A-B" and gives "005
// A-B". A name of blanks and dots alone leaves just the number.
std::string ExportFileStem(const std::string& toneName, std::size_t slot) {
  std::string s;
  for (char c : toneName) s.push_back(safeFileChar(c) ? c : '-');
  // No blank or dot at either end: some file systems drop them, and a leading dot hides a file.
  const auto b = s.find_first_not_of(" .");
  s = b == std::string::npos ? std::string{} : s.substr(b, s.find_last_not_of(" .") - b + 1);
  // The slot number first, so that the files list in the library's order.
  std::string n = std::to_string(slot + 1);
  // The size test comes first because 3 - n.size() is unsigned and would wrap for numbers of four
  // digits or more.
  n = std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n;
  return s.empty() ? n : n + " " + s;
}

// Writes nothing: it settles the names and lists those already in the folder, so that the caller
// can decide about overwriting before exportFiles().
ExportPlan Library::planExport(FileSystem& fs, const std::string& folder) const {
  ExportPlan plan;
  std::set<std::string> taken;  // upper-case file names
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::string stem = ExportFileStem(name(i), i);
    std::string file = stem + ".syx";
    for (int k = 2; taken.count(upper(file)) != 0; ++k) file = stem + " (" + std::to_string(k) + ").syx";
    taken.insert(upper(file));
    ExportFile f{i, file, joinPath(folder, file)};
    if (fs.fileExists(f.path)) plan.conflicts.push_back(file);
    plan.files.push_back(std::move(f));
  }
  return plan;
}

ExportResult Library::exportFiles(FileSystem& fs, const ExportPlan& plan, bool overwrite) const {
  ExportResult r;
  for (const ExportFile& f : plan.files) {
    // The plan refers to slots by index, so entries beyond the end of a library that has shrunk
    // since are passed over, counted neither as written nor as skipped.
    if (f.slot >= slots_.size()) continue;
    // Asks the file system again instead of using plan.conflicts, so a file that appeared after
    // planning is also kept.
    if (!overwrite && fs.fileExists(f.path)) {
      r.skipped.push_back(f.fileName);
      continue;
    }
    // The first failed write ends the export; files written before it stay, and r.written tells
    // how many.
    if (FsError e = fs.writeFileAtomic(f.path, ComposeSingleToneFile(slots_[f.slot], channel_))) {
      r.status = writeFailed(f.fileName, e);
      return r;
    }
    ++r.written;
  }
  return r;
}

}  // namespace zephyra
