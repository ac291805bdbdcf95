#pragma once
// The collection: every tone of the folders the user adds, in one SQLite database
// ($XDG_DATA_HOME/zephyra/collection.db). The files are only read, never written.
//
//   folders   the folders added (indexed with their subfolders)
//   files     each .syx/.mid file found: size, modification time and a hash of its content
//   tones     one row per fingerprint (the sound, name left out): category, tags, favourite,
//             rating and notes belong to the tone, wherever and under whatever names it occurs
//   places    every place a tone occurs: file, slot, the name there and the bytes as stored
//   descriptors  the sound of a fingerprint, rendered once per voice version
//
// One Collection is one connection: use it from one thread at a time (the window's worker
// thread; the command line's main thread). Indexing can be watched and cancelled from any
// thread through Progress.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collection/descriptors.h"
#include "collection/query.h"
#include "collection/tone_key.h"

struct sqlite3;

namespace zephyra::collection {

// What an index run is doing, for a progress bar; `cancel` asks it to stop (what is done so far
// is kept, and the next run goes on from there).
struct Progress {
  enum Phase : int { Idle = 0, Scanning = 1, Reading = 2, Sounds = 3 };
  std::atomic<int> phase{Idle};
  std::atomic<int> done{0}, total{0};
  std::atomic<bool> cancel{false};
};

struct IndexReport {
  int files = 0;      // tone files found in the folders
  int read = 0;       // read because they are new or changed
  int unchanged = 0;  // size and time as before
  int touched = 0;    // new time, same content
  int removed = 0;    // gone since the last run
  int failed = 0;     // could not be read or hold no tone
  int tones = 0;      // different tones (fingerprints) in the collection afterwards
  int places = 0;     // places of tones afterwards
  int rendered = 0;   // sounds described in this run
  bool cancelled = false;
  std::vector<std::string> problems;  // "path: why" for files passed over
};

struct Place {
  std::int64_t toneId = 0;
  std::string path;
  int slot = 0;  // 1-based within the file; 0 for a file of one tone
  std::string name;
  ToneBytes bytes{};  // as the file stores them
  // "path" or "path:slot".
  std::string where() const;
};

struct ToneRow {
  std::int64_t id = 0;
  std::string name;  // the name at its first place
  std::string category;         // as shown
  std::string categoryOrigin;   // "user", "name", "sound" or ""
  std::string nameCategory, soundCategory;  // the suggestions
  std::string tags;  // comma separated, sorted
  bool favourite = false;
  int rating = 0;
  std::string notes;
  int placeCount = 0;
  Place first;  // the first place (by path, then slot)
  Fingerprint fingerprint{};
  std::optional<Descriptor> sound;  // once described with the current voice
};

enum class SortBy { Name, Category, Rating, Places, Brightness, Attack, Decay, File };

struct SimilarHit {
  double distance = 0;
  ToneRow tone;
};

class Collection {
 public:
  Collection();
  ~Collection();
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // $XDG_DATA_HOME/zephyra/collection.db (~/.local/share/... when unset).
  static std::string DefaultPath();

  // Opens (creating it and its folder when missing). "" on success, else why not.
  std::string open(const std::string& path);
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // ---- folders and indexing ----
  std::vector<std::string> folders();
  // Adds a folder (as its absolute path); "" or why not (not a folder).
  std::string addFolder(const std::string& folder);
  void removeFolder(const std::string& folder);
  // Reads what is new or changed in every folder, forgets what is gone, suggests categories
  // from the names and describes the sounds not yet described.
  IndexReport index(Progress* progress = nullptr);
  // Only the sounds not yet described with the current voice (part of index()).
  int describeSounds(Progress* progress = nullptr);

  // ---- looking ----
  // The tones a query finds (ParseQuery); `error` tells why a query cannot be read.
  std::vector<ToneRow> search(const std::string& query, SortBy sort = SortBy::Name, bool descending = false,
                              std::string* error = nullptr);
  std::optional<ToneRow> tone(std::int64_t id);
  std::optional<ToneRow> toneByFingerprint(const Fingerprint& fp);
  std::vector<Place> places(std::int64_t toneId);
  // Tones found in more than one place: the places of each, groups ordered by their first place.
  std::vector<std::vector<Place>> duplicates();
  // The n tones nearest by sound to a tone (described now when it is not in the collection),
  // nearest first; the tone itself (its fingerprint) is left out when `skipSelf`.
  std::vector<SimilarHit> similar(const ToneBytes& tone, int n, bool skipSelf = false);
  std::optional<Descriptor> descriptor(const Fingerprint& fp);
  std::int64_t toneCount();
  std::int64_t placeCount();

  // ---- what the user says about a tone (kept across index runs) ----
  void setCategory(std::int64_t toneId, const std::string& category);  // "" gives the suggestion back
  void setTags(std::int64_t toneId, const std::vector<std::string>& tags);
  void setFavourite(std::int64_t toneId, bool on);
  void setRating(std::int64_t toneId, int rating);  // 0..5
  void setNotes(std::int64_t toneId, const std::string& notes);

  // ---- the category rules (categories.h) ----
  std::string categoryRules();
  // Stores the rules and suggests every name's category again.
  void setCategoryRules(const std::string& text);
  // Suggests categories from the names (the rules) and from the sound (the nearest tones that
  // have one) again.
  void suggestCategories();

  // ---- saved searches ----
  std::vector<std::pair<std::string, std::string>> savedSearches();  // name, query
  void saveSearch(const std::string& name, const std::string& query);
  void deleteSearch(const std::string& name);

  // The user's choices kept with the collection (e.g. "preview-from-cache" = "1"); "" when unset.
  std::string preference(const std::string& name) { return meta("pref." + name); }
  void setPreference(const std::string& name, const std::string& value) { setMeta("pref." + name, value); }

  // The last SQLite error text ("" when none).
  const std::string& lastError() const { return error_; }

 private:
  struct Stmt;
  bool exec(const char* sql);
  std::string meta(const std::string& key);
  void setMeta(const std::string& key, const std::string& value);
  std::vector<ToneRow> rows(const std::string& where, const std::vector<SqlValue>& binds,
                            const std::string& order);
  void suggestFromSound();

  sqlite3* db_ = nullptr;
  std::string path_, error_;
};

// The number of processors this process may run on (its affinity), at least 1.
int UsableCores();

}  // namespace zephyra::collection
