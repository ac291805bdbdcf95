/*
 * Keeps an SQLite index of the tone files under chosen folders and answers searches, duplicate
 * lists and likeness queries from it. Indexing lists the files, reads the new or changed ones,
 * stores each distinct set of parameters once with every place it was found, then suggests
 * categories from names and, after describing the sounds, from similar tones. What the user says
 * about a tone hangs on the tone, not on a file. The meta key "suggest" carries the state of the
 * suggestions from one run to the next, and open() must succeed before other calls use the
 * database.
 */
#include "collection/collection.h"

#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "collection/categories.h"

namespace zephyra::collection {

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes. A larger file is still recorded, with an error and no tones, but its contents
// are not read.
constexpr std::uintmax_t kMaxFileSize = 1u << 20;  // larger files are no tone files

const char* const kSchema = R"SQL(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS files(
  id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, mtime INTEGER NOT NULL,
  hash INTEGER NOT NULL, tones INTEGER NOT NULL, smf INTEGER NOT NULL DEFAULT 0, error TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS tones(
  id INTEGER PRIMARY KEY, fingerprint BLOB NOT NULL UNIQUE,
  cat_user TEXT NOT NULL DEFAULT '', cat_name TEXT NOT NULL DEFAULT '', cat_sound TEXT NOT NULL DEFAULT '',
  favourite INTEGER NOT NULL DEFAULT 0, rating INTEGER NOT NULL DEFAULT 0, notes TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS places(
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE, slot INTEGER NOT NULL,
  tone_id INTEGER NOT NULL REFERENCES tones(id), name TEXT NOT NULL, bytes BLOB NOT NULL,
  PRIMARY KEY(file_id, slot));
CREATE INDEX IF NOT EXISTS places_tone ON places(tone_id);
CREATE TABLE IF NOT EXISTS tags(
  tone_id INTEGER NOT NULL REFERENCES tones(id), tag TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY(tone_id, tag));
CREATE TABLE IF NOT EXISTS descriptors(fingerprint BLOB PRIMARY KEY, voice TEXT NOT NULL, features BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS searches(name TEXT PRIMARY KEY, query TEXT NOT NULL);
)SQL";

// param(fingerprint, n): the value of tone parameter n (10..58).
void sqlParam(sqlite3_context* ctx, int, sqlite3_value** v) {
  const auto* blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(v[0]));
  const int size = sqlite3_value_bytes(v[0]);
  const int n = sqlite3_value_int(v[1]) - FingerprintFirst;
  // A parameter outside the blob gives NULL instead of an error, so a comparison with it doesn't
  // select the row.
  if (!blob || n < 0 || n >= size) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int(ctx, blob[n]);
}

bool descriptorOfBlob(const void* blob, int size, Descriptor& d) {
  // A stored blob of any other length counts as no descriptor, so its bytes are never read as
  // features.
  if (!blob || size != static_cast<int>(sizeof(Descriptor))) return false;
  std::memcpy(d.data(), blob, sizeof(Descriptor));
  return true;
}

// descr(features, k): brightness Hz, attack ms, decay ms, release ms, level dB.
void sqlDescr(sqlite3_context* ctx, int, sqlite3_value** v) {
  Descriptor d;
  // Tones without a descriptor reach this through the LEFT JOIN in kRowSelect with NULL features.
  // SQLite sorts the NULL returned here before all numbers, so they come first ascending and last
  // descending.
  if (!descriptorOfBlob(sqlite3_value_blob(v[0]), sqlite3_value_bytes(v[0]), d)) {
    sqlite3_result_null(ctx);
    return;
  }
  switch (sqlite3_value_int(v[1])) {
    case 0: sqlite3_result_double(ctx, BrightnessHz(d)); break;
    case 1: sqlite3_result_double(ctx, AttackMs(d)); break;
    case 2: sqlite3_result_double(ctx, DecayMs(d)); break;
    case 3: sqlite3_result_double(ctx, ReleaseMs(d)); break;
    case 4: sqlite3_result_double(ctx, d[feature::Level]); break;
    default: sqlite3_result_null(ctx);
  }
}

bool toneFileName(const fs::path& p) { return IsToneFileName(p.filename().string()); }

bool readAll(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The raw bytes as a string, because the standard library has no hash for std::array. Zero bytes
// are kept, as the length comes from the iterators.
std::string fpKey(const Fingerprint& fp) { return std::string(fp.begin(), fp.end()); }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// ---- a prepared statement --------------------------------------------------------------------

struct Collection::Stmt {
  // Stays null when preparing fails; step() then reports no row, and the reason is in the
  // collection's error_.
  sqlite3_stmt* s = nullptr;
  Collection& c;
  Stmt(Collection& col, const std::string& sql) : c(col) {
    if (sqlite3_prepare_v2(c.db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) c.error_ = sqlite3_errmsg(c.db_);
  }
  // Statements must be gone before the connection is closed: sqlite3_close refuses while one is
  // still open. Hence the methods keep them as locals.
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s != nullptr; }
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  // Without this overload a plain int would be ambiguous between the 64-bit and the double
  // version.
  Stmt& bind(int i, int v) { return bind(i, std::int64_t{v}); }
  Stmt& bind(int i, double v) {
    sqlite3_bind_double(s, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
    // VoiceVersion() may be bound.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindBlob(int i, const void* data, std::size_t size) {
    sqlite3_bind_blob(s, i, data, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, const SqlValue& v) {
    std::visit([&](const auto& x) { bind(i, x); }, v);
    return *this;
  }
  // True while a row is there.
  bool step() {
    if (!s) return false;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    // An error ends the rows just as the last row does; only error_ tells the two apart.
    if (rc != SQLITE_DONE) c.error_ = sqlite3_errmsg(c.db_);
    return false;
  }
  void reset() {
    // A statement that has been stepped must be reset before it takes new values. Clearing the
    // bindings as well means a parameter that is not bound again is NULL, not the value of the
    // previous round.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  std::int64_t i64(int col) { return sqlite3_column_int64(s, col); }
  std::string text(int col) {
    // NULL becomes an empty string; group_concat gives NULL for a tone without tags, for example.
    const auto* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string{};
  }
  // Copies only a blob of exactly N bytes; otherwise it returns false and leaves out as it was.
  template <std::size_t N>
  bool blob(int col, std::array<std::uint8_t, N>& out) {
    const void* b = sqlite3_column_blob(s, col);
    if (!b || sqlite3_column_bytes(s, col) != static_cast<int>(N)) return false;
    std::memcpy(out.data(), b, N);
    return true;
  }
  std::optional<Descriptor> descriptor(int col) {
    Descriptor d;
    if (!descriptorOfBlob(sqlite3_column_blob(s, col), sqlite3_column_bytes(s, col), d)) return std::nullopt;
    return d;
  }
};

// Slot 0 marks the only tone of a file and shows the bare path; slot 3 of bank.syx shows as
// "bank.syx:3".
std::string Place::where() const { return slot > 0 ? path + ":" + std::to_string(slot) : path; }

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the cores this process may run on, which can be fewer than the
  // machine has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when it doesn't know, so at least 1 is enforced.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Collection::Collection() = default;

Collection::~Collection() {
  if (db_) sqlite3_close(db_);
}

std::string Collection::DefaultPath() {
  std::string base;
  // A relative XDG_DATA_HOME is passed over and HOME is tried next. With "/data" the result is
  // "/data/zephyra/collection.db".
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/zephyra/collection.db";
}

bool Collection::exec(const char* sql) {
  char* msg = nullptr;
  // The message is allocated by SQLite, so it is copied into error_ and then freed with
  // sqlite3_free.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    error_ = msg ? msg : "SQLite error";
    sqlite3_free(msg);
    return false;
  }
  return true;
}

std::string Collection::open(const std::string& path) {
  // Opening again replaces the current collection. After any failure below db_ is null, and the
  // returned text says why; an empty string means success.
  if (db_) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // A failure here is not reported on its own: the open that follows fails as well and gives the
  // message.
  if (!parent.empty()) fs::create_directories(parent, ec);
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // once. The workers in describeSounds keep to this by not touching the database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually hands back a handle even when opening fails, and it has to be closed; closing
    // a null one does nothing.
    sqlite3_close(db);
    return "Can't open the collection " + path + ": " + why;
  }
  db_ = db;
  path_ = path;
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // Functions belong to the connection, so they are registered at each open, before any query
  // names them.
  sqlite3_create_function(db_, "param", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlParam, nullptr, nullptr);
  sqlite3_create_function(db_, "descr", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlDescr, nullptr, nullptr);
  // WAL: the program and the command line may read while the other writes.
  if (!exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;") || !exec(kSchema)) {
    std::string why = error_;
    sqlite3_close(db_);
    db_ = nullptr;
    return "Can't open the collection " + path + ": " + why;
  }
  // An empty rules text counts as none: a user who clears the rules gets the default ones at the
  // next open.
  if (meta("rules").empty()) setMeta("rules", DefaultCategoryRulesText());
  return {};
}

std::string Collection::meta(const std::string& key) {
  // A missing key and an empty value look the same to the caller, both "".
  Stmt q(*this, "SELECT value FROM meta WHERE key = ?");
  q.bind(1, key);
  return q.step() ? q.text(0) : std::string{};
}

void Collection::setMeta(const std::string& key, const std::string& value) {
  Stmt q(*this, "INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  q.bind(1, key).bind(2, value);
  q.step();
}

// ---- folders --------------------------------------------------------------------------------

std::vector<std::string> Collection::folders() {
  std::vector<std::string> out;
  Stmt q(*this, "SELECT path FROM folders ORDER BY path");
  while (q.step()) out.push_back(q.text(0));
  return out;
}

std::string Collection::addFolder(const std::string& folder) {
  std::error_code ec;
  // The canonical absolute path makes different spellings of one folder, such as "/tones/../tones"
  // and "/tones", the same row, which the UNIQUE column then takes once.
  const fs::path abs = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec || !fs::is_directory(abs, ec)) return folder + " is not a folder.";
  Stmt q(*this, "INSERT OR IGNORE INTO folders(path) VALUES(?)");
  q.bind(1, abs.string());
  q.step();
  return {};
}

void Collection::removeFolder(const std::string& folder) {
  std::error_code ec;
  // Normalised as in addFolder, or the row would not be found. The weak form also accepts a path
  // that no longer exists.
  const std::string abs = fs::weakly_canonical(fs::absolute(folder, ec), ec).string();
  {
    Stmt q(*this, "DELETE FROM folders WHERE path = ?");
    q.bind(1, abs);
    q.step();
  }
  // Files no other folder holds go with it.
  const std::vector<std::string> rest = folders();
  std::vector<std::int64_t> gone;
  {
    // The ids are gathered first and deleted afterwards, so the table does not change under the
    // running SELECT.
    Stmt q(*this, "SELECT id, path FROM files");
    while (q.step()) {
      const std::string p = q.text(1);
      const bool kept = std::any_of(rest.begin(), rest.end(), [&](const std::string& f) {
        // The character after the prefix must be a slash: folder "/tones" holds "/tones/a.syx" but
        // not "/tones2/a.syx", where p[6] is '2'. The test of f.back() covers a folder that itself
        // ends in a slash, such as the root.
        return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f.back() == '/' || p[f.size()] == '/');
      });
      if (!kept) gone.push_back(q.i64(0));
    }
  }
  exec("BEGIN");
  // The cascade removes the places with the file, while the tones rows stay with all the user
  // wrote about them.
  Stmt del(*this, "DELETE FROM files WHERE id = ?");
  for (std::int64_t id : gone) {
    del.bind(1, id);
    del.step();
    del.reset();
  }
  exec("COMMIT");
}

// ---- indexing -------------------------------------------------------------------------------

IndexReport Collection::index(Progress* progress) {
  IndexReport rep;
  Progress local;
  // A caller without a Progress gets a local one, so the code below can count and test cancel
  // without null checks.
  Progress& pr = progress ? *progress : local;
  pr.phase = Progress::Scanning;
  pr.done = 0;
  pr.total = 0;

  struct Found {
    std::string path;
    std::int64_t size = 0, mtime = 0;
  };
  std::vector<Found> found;
  std::set<std::string> seen;
  for (const std::string& folder : folders()) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // The error_code forms keep an unreadable directory from throwing; an error ends the walk of
    // this folder only.
    for (; !ec && it != end; it.increment(ec)) {
      if (pr.cancel) break;
      const fs::directory_entry& e = *it;
      std::error_code ec2;
      if (!e.is_regular_file(ec2) || !toneFileName(e.path())) continue;
      const std::string p = e.path().string();
      // Folders may be nested: with both "/tones" and "/tones/jx" added, the file
      // "/tones/jx/a.syx" turns up twice and is taken once.
      if (!seen.insert(p).second) continue;
      Found f;
      f.path = p;
      f.size = static_cast<std::int64_t>(e.file_size(ec2));
      // The raw clock count has no meaning beyond this: it is only compared for equality with the
      // count stored earlier.
      f.mtime = static_cast<std::int64_t>(e.last_write_time(ec2).time_since_epoch().count());
      found.push_back(std::move(f));
      pr.total = static_cast<int>(found.size());
    }
  }
  rep.files = static_cast<int>(found.size());

  struct Known {
    std::int64_t id = 0, size = 0, mtime = 0, hash = 0;
  };
  std::unordered_map<std::string, Known> known;
  {
    Stmt q(*this, "SELECT id, path, size, mtime, hash FROM files");
    while (q.step()) known[q.text(1)] = Known{q.i64(0), q.i64(2), q.i64(3), q.i64(4)};
  }
  // Holds tones that have no place at the moment too. A tone that comes back must find its old row
  // here, since a second one would break the UNIQUE fingerprint.
  std::unordered_map<std::string, std::int64_t> toneIds;
  {
    Stmt q(*this, "SELECT id, fingerprint FROM tones");
    while (q.step()) {
      Fingerprint fp;
      if (q.blob(1, fp)) toneIds[fpKey(fp)] = q.i64(0);
    }
  }

  pr.phase = Progress::Reading;
  pr.done = 0;
  pr.total = static_cast<int>(found.size());
  // One transaction for the whole reading pass, so SQLite commits once and not after every
  // statement. A cancelled run still commits the files it finished.
  exec("BEGIN");
  Stmt touch(*this, "UPDATE files SET size = ?, mtime = ? WHERE id = ?");
  Stmt insFile(*this, "INSERT INTO files(path, size, mtime, hash, tones, smf, error) VALUES(?, ?, ?, ?, ?, ?, ?)");
  Stmt updFile(*this, "UPDATE files SET size = ?, mtime = ?, hash = ?, tones = ?, smf = ?, error = ? WHERE id = ?");
  Stmt delPlaces(*this, "DELETE FROM places WHERE file_id = ?");
  Stmt insTone(*this, "INSERT INTO tones(fingerprint) VALUES(?)");
  Stmt insPlace(*this, "INSERT INTO places(file_id, slot, tone_id, name, bytes) VALUES(?, ?, ?, ?, ?)");
  bool changed = false;
  for (const Found& f : found) {
    if (pr.cancel) {
      rep.cancelled = true;
      break;
    }
    ++pr.done;
    const auto k = known.find(f.path);
    // Same size and same time: the file is not opened at all, which keeps a repeated run quick.
    // This also holds for files recorded with an error.
    if (k != known.end() && k->second.size == f.size && k->second.mtime == f.mtime) {
      ++rep.unchanged;
      continue;
    }
    Bytes data;
    std::string error;
    if (static_cast<std::uintmax_t>(f.size) > kMaxFileSize) {
      error = "too large to be a tone file";
    } else if (!readAll(f.path, data)) {
      error = "can't be read";
    }
    // Cast to the signed 64-bit type SQLite stores; equality is all that is asked of it. When the
    // file was not read, data may be empty, hence the test of error before the hashes are
    // compared.
    const auto hash = static_cast<std::int64_t>(ContentHash(data));
    // New time but old contents, as after a file was copied over itself: only the size and time
    // are updated, and the places stay valid.
    if (error.empty() && k != known.end() && k->second.hash == hash) {
      touch.bind(1, f.size).bind(2, f.mtime).bind(3, k->second.id);
      touch.step();
      touch.reset();
      ++rep.touched;
      continue;
    }
    FileTones tones;
    if (error.empty()) {
      tones = ReadCollectionFile(data);
      error = tones.error;
    }
    std::int64_t fileId = 0;
    if (k != known.end()) {
      fileId = k->second.id;
      // The old places go first, because the new ones reuse the same (file_id, slot) keys. The
      // file keeps its id.
      delPlaces.bind(1, fileId);
      delPlaces.step();
      delPlaces.reset();
      updFile.bind(1, f.size).bind(2, f.mtime).bind(3, hash).bind(4, static_cast<int>(tones.tones.size()));
      updFile.bind(5, tones.smf ? 1 : 0).bind(6, error).bind(7, fileId);
      updFile.step();
      updFile.reset();
    } else {
      insFile.bind(1, f.path).bind(2, f.size).bind(3, f.mtime).bind(4, hash).bind(5, static_cast<int>(tones.tones.size()));
      insFile.bind(6, tones.smf ? 1 : 0).bind(7, error);
      insFile.step();
      insFile.reset();
      // Must be read before the loop below inserts tones, as each insert replaces the last rowid.
      fileId = sqlite3_last_insert_rowid(db_);
    }
    ++rep.read;
    changed = true;
    if (!error.empty()) {
      // A file can yield tones and an error together. Each error is listed in problems, but only a
      // file without a single tone counts as failed.
      if (tones.tones.empty()) ++rep.failed;
      rep.problems.push_back(f.path + ": " + error);
    }
    const bool single = tones.tones.size() == 1;
    for (std::size_t i = 0; i < tones.tones.size(); ++i) {
      const ToneBytes& t = tones.tones[i];
      const Fingerprint fp = FingerprintOf(t);
      // The 0 is a placeholder: a new fingerprint gets its row inserted and its id filled in
      // through the iterator. A tone found twice in one file is fresh only the first time, so it
      // ends as one tones row with two places.
      auto [it, fresh] = toneIds.try_emplace(fpKey(fp), 0);
      if (fresh) {
        insTone.bindBlob(1, fp.data(), fp.size());
        insTone.step();
        insTone.reset();
        it->second = sqlite3_last_insert_rowid(db_);
      }
      // A file's only tone gets slot 0; in a file with several they are numbered from 1.
      insPlace.bind(1, fileId).bind(2, single ? 0 : static_cast<int>(i + 1)).bind(3, it->second);
      // Name and full bytes are kept for each place, since tones with one fingerprint can carry
      // different names.
      insPlace.bind(4, ToneName(t)).bindBlob(5, t.data(), t.size());
      insPlace.step();
      insPlace.reset();
    }
  }
  if (!rep.cancelled) {
    // Files that were not met lose their record and, by the cascade, their places. Their tones
    // rows remain, so a file that returns later is joined to its old ratings, tags and notes by
    // fingerprint. A cancel noticed in the reading loop skips this step.
    Stmt del(*this, "DELETE FROM files WHERE id = ?");
    for (const auto& [p, k] : known) {
      if (seen.count(p)) continue;
      del.bind(1, k.id);
      del.step();
      del.reset();
      ++rep.removed;
      changed = true;
    }
  }
  exec("COMMIT");
  // The state goes from "stale" to "names" to "done". If a later step is cancelled, the value is
  // not "done" and the next run makes the suggestions again, even when no file has changed.
  if (changed) setMeta("suggest", "stale");

  if (!rep.cancelled) {
    const bool stale = meta("suggest") != "done";
    // Names first (they are quick); the sound's suggestions once the sounds are described.
    if (stale) suggestCategories();
    rep.rendered = describeSounds(&pr);
    rep.cancelled = pr.cancel;
    // Also needed when only new descriptors came in: they shift the distances and can be
    // neighbours to tones described long ago.
    if (!rep.cancelled && (stale || rep.rendered > 0)) suggestFromSound();
  }
  rep.tones = static_cast<int>(toneCount());
  rep.places = static_cast<int>(placeCount());
  pr.phase = Progress::Idle;
  return rep;
}

int Collection::describeSounds(Progress* progress) {
  Progress local;
  Progress& pr = progress ? *progress : local;
  // A descriptor holds for one version of the voice. Rows of another version count as missing
  // below and are replaced when the new ones are written.
  const std::string voice = VoiceVersion();
  std::vector<Fingerprint> work;
  {
    Stmt q(*this,
           "SELECT t.fingerprint FROM tones t WHERE EXISTS (SELECT 1 FROM places p WHERE p.tone_id = t.id) AND NOT "
           "EXISTS (SELECT 1 FROM descriptors d WHERE d.fingerprint = t.fingerprint AND d.voice = ?)");
    q.bind(1, voice);
    while (q.step()) {
      Fingerprint fp;
      if (q.blob(0, fp)) work.push_back(fp);
    }
  }
  if (work.empty()) return 0;
  pr.phase = Progress::Sounds;
  pr.done = 0;
  pr.total = static_cast<int>(work.size());
  std::vector<Descriptor> results(work.size());
  // Both vectors have their full size before the threads start, and each worker writes only at the
  // index it drew, so no lock is needed. The flags are char because vector<bool> packs several
  // into one byte, which threads could not write independently.
  std::vector<char> done(work.size(), 0);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic counter hands each index to one worker. Cancel is tested before drawing, so a
    // tone already begun is finished.
    for (std::size_t i; !pr.cancel && (i = next++) < work.size();) {
      results[i] = DescribeTone(ToneOf(work[i], ""));
      done[i] = 1;
      ++pr.done;
    }
  };
  // The calling thread works too: with 4 cores and 100 tones, 3 threads are started and this one
  // is the fourth.
  const int n = std::min<int>(UsableCores(), static_cast<int>(work.size()));
  std::vector<std::thread> threads;
  for (int k = 1; k < n; ++k) threads.emplace_back(worker);
  worker();
  // All workers must have ended before the results are read and the connection is used again.
  for (std::thread& t : threads) t.join();
  int written = 0;
  exec("BEGIN");
  Stmt ins(*this, "INSERT OR REPLACE INTO descriptors(fingerprint, voice, features) VALUES(?, ?, ?)");
  for (std::size_t i = 0; i < work.size(); ++i) {
    // Tones left out by a cancel are skipped here, while finished ones are saved; the next run's
    // query finds the rest.
    if (!done[i]) continue;
    ins.bindBlob(1, work[i].data(), work[i].size()).bind(2, voice).bindBlob(3, results[i].data(), sizeof(Descriptor));
    ins.step();
    ins.reset();
    ++written;
  }
  exec("COMMIT");
  return written;
}

// ---- categories -----------------------------------------------------------------------------

std::string Collection::categoryRules() { return meta("rules"); }

// The order matters: the categories taken from names are the examples from which suggestFromSound
// derives its own.
void Collection::setCategoryRules(const std::string& text) {
  setMeta("rules", text);
  suggestCategories();
  suggestFromSound();
}

void Collection::suggestCategories() {
  const std::vector<CategoryRule> rules = ParseCategoryRules(categoryRules());
  // Each tone's names, the first place's first; the first name a rule knows gives the category.
  std::map<std::int64_t, std::string> category;
  std::map<std::int64_t, std::string> current;
  {
    Stmt q(*this, "SELECT id, cat_name FROM tones");
    while (q.step()) current[q.i64(0)] = q.text(1);
  }
  {
    Stmt q(*this, "SELECT p.tone_id, p.name FROM places p JOIN files f ON f.id = p.file_id ORDER BY p.tone_id, f.path, p.slot");
    while (q.step()) {
      const std::int64_t id = q.i64(0);
      // A tone's entry stays empty until one of its names matches. With the default rules, "INIT
      // 1" in a.syx gives nothing, so "SYNBASS" in b.syx is tried next and gives BASS.
      auto [it, fresh] = category.try_emplace(id, "");
      if (!it->second.empty()) continue;
      it->second = CategoryOfName(rules, q.text(1));
    }
  }
  exec("BEGIN");
  Stmt upd(*this, "UPDATE tones SET cat_name = ? WHERE id = ?");
  for (const auto& [id, cur] : current) {
    const auto it = category.find(id);
    // A tone without any place has no entry, so its old suggestion is cleared.
    const std::string want = it == category.end() ? std::string{} : it->second;
    // Only changed rows are written, which keeps a repeated run cheap.
    if (want == cur) continue;
    upd.bind(1, want).bind(2, id);
    upd.step();
    upd.reset();
  }
  exec("COMMIT");
  setMeta("suggest", "names");
}

// Gives each described tone the category its nearest neighbours in sound suggest. The neighbours
// asked are tones with a category from the user or the name; categories suggested by sound do not
// take part, so guesses don't build on earlier guesses.
void Collection::suggestFromSound() {
  struct Item {
    std::int64_t id;
    std::string known;  // the user's or the name's category
    std::string sound;
    Descriptor d;
  };
  std::vector<Item> items;
  {
    Stmt q(*this,
           "SELECT t.id, CASE WHEN t.cat_user <> '' THEN t.cat_user ELSE t.cat_name END, t.cat_sound, d.features "
           "FROM tones t JOIN descriptors d ON d.fingerprint = t.fingerprint AND d.voice = ? "
           "WHERE EXISTS (SELECT 1 FROM places p WHERE p.tone_id = t.id)");
    q.bind(1, VoiceVersion());
    while (q.step()) {
      auto d = q.descriptor(3);
      // Upper case puts the user's and the rules' spellings of a category into one group of votes.
      if (d) items.push_back(Item{q.i64(0), upper(q.text(1)), q.text(2), *d});
    }
  }
  std::vector<Descriptor> all;
  std::vector<std::size_t> labelled;
  for (std::size_t i = 0; i < items.size(); ++i) {
    all.push_back(items[i].d);
    if (!items[i].known.empty()) labelled.push_back(i);
  }
  // Built from all described tones, with or without a category, so every distance below is
  // measured in the same space.
  const DescriptorSpace space(all);
  // Cautious: the category of a near copy (closer than kSame), else one that at least two of
  // the five nearest named tones within kFar share.
  constexpr std::size_t K = 5;
  constexpr double kFar = 0.9, kSame = 0.3;
  exec("BEGIN");
  Stmt upd(*this, "UPDATE tones SET cat_sound = ? WHERE id = ?");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::vector<std::pair<double, std::size_t>> near;
    // A tone has no vote on itself. Tones with a category get a sound suggestion as well, though
    // rows() shows it only when the user and the name give none.
    for (std::size_t j : labelled)
      if (j != i) near.emplace_back(space.distance(items[i].d, items[j].d), j);
    const std::size_t k = std::min(K, near.size());
    // Sorting just the first k is enough, and their rising distances are what lets the loop below
    // stop at the first one beyond kFar.
    std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(k), near.end());
    std::map<std::string, std::pair<int, double>> votes;  // count, weight
    for (std::size_t m = 0; m < k; ++m) {
      if (near[m].first > kFar) break;
      auto& v = votes[items[near[m].second].known];
      ++v.first;
      // Nearer tones weigh more: two PADs at 0.45 give 2 + 2 = 4, two LEADs at 0.2 give 4 + 4 = 8,
      // so LEAD wins. The 0.05 limits an identical sound to a weight of 20 and avoids a division
      // by zero.
      v.second += 1.0 / (0.05 + near[m].first);
    }
    std::string best;
    double bestVote = 0;
    // The map runs in alphabetical order and a later category must be strictly better, so a tie
    // goes to the first by name and repeated runs agree.
    for (const auto& [cat, v] : votes)
      if (v.first >= 2 && v.second > bestVote) {
        best = cat;
        bestVote = v.second;
      }
    // Reached without a winner only when no category had two votes; a single neighbour at 0.3 or
    // nearer is then enough.
    if (best.empty() && k > 0 && near[0].first <= kSame) best = items[near[0].second].known;
    // An empty best is written too when it differs, which clears a suggestion that no longer
    // holds.
    if (best == items[i].sound) continue;
    upd.bind(1, best).bind(2, items[i].id);
    upd.step();
    upd.reset();
  }
  exec("COMMIT");
  setMeta("suggest", "done");
}

// ---- looking --------------------------------------------------------------------------------

namespace {

// Gives one row for each tone that has a place; the join with pc drops the others. The place shown
// is the first by path and slot, and tones without a descriptor stay in with NULL features. The
// column order is the one rows() reads by number, and orderSql relies on the table aliases, so
// change them together.
const char* const kRowSelect =
    "SELECT t.id, t.fingerprint, t.cat_user, t.cat_name, t.cat_sound, t.favourite, t.rating, t.notes, "
    "(SELECT group_concat(tag, ',') FROM (SELECT tag FROM tags WHERE tone_id = t.id ORDER BY tag)), "
    "pc.n, fp.path, p.slot, p.name, p.bytes, d.features "
    "FROM tones t "
    "JOIN (SELECT tone_id, count(*) AS n FROM places GROUP BY tone_id) pc ON pc.tone_id = t.id "
    "JOIN places p ON p.rowid = (SELECT p2.rowid FROM places p2 JOIN files f2 ON f2.id = p2.file_id "
    "WHERE p2.tone_id = t.id ORDER BY f2.path, p2.slot LIMIT 1) "
    "JOIN files fp ON fp.id = p.file_id "
    "LEFT JOIN descriptors d ON d.fingerprint = t.fingerprint AND d.voice = ?1 ";

std::string orderSql(SortBy s, bool desc) {
  // A direction applies to one ORDER BY term only. Keys of two terms therefore add it to the first
  // themselves, and the return line adds it to the last.
  const char* dir = desc ? " DESC" : " ASC";
  std::string key;
  switch (s) {
    case SortBy::Name: key = "p.name COLLATE NOCASE"; break;
    // The comparison with '' is 0 or 1, so ascending order puts tones without a category last, and
    // descending order puts them first.
    case SortBy::Category: key = std::string(CategorySql) + " = ''" + dir + ", " + CategorySql; break;
    case SortBy::Rating: key = "t.rating"; break;
    case SortBy::Places: key = "pc.n"; break;
    case SortBy::Brightness: key = "descr(d.features, 0)"; break;
    case SortBy::Attack: key = "descr(d.features, 1)"; break;
    case SortBy::Decay: key = "descr(d.features, 2)"; break;
    case SortBy::File: key = "fp.path" + std::string(dir) + ", p.slot"; break;
  }
  // Name and id settle equal keys, so the order is the same each time.
  return " ORDER BY " + key + dir + ", p.name COLLATE NOCASE, t.id";
}

}  // namespace

// The caller's conditions must use plain "?" marks. The select already uses ?1 for the voice, and
// SQLite numbers each further "?" one above the highest so far, so binds[0] is parameter 2,
// binds[1] is parameter 3.
std::vector<ToneRow> Collection::rows(const std::string& where, const std::vector<SqlValue>& binds,
                                      const std::string& order) {
  std::vector<ToneRow> out;
  Stmt q(*this, std::string(kRowSelect) + "WHERE " + where + order);
  // SQL that doesn't prepare gives no rows, with the reason left in error_ for search() to pass
  // on.
  if (!q) return out;
  q.bind(1, VoiceVersion());
  for (std::size_t i = 0; i < binds.size(); ++i) q.bind(static_cast<int>(i + 2), binds[i]);
  while (q.step()) {
    ToneRow r;
    r.id = q.i64(0);
    q.blob(1, r.fingerprint);
    const std::string user = q.text(2), byName = q.text(3), bySound = q.text(4);
    r.nameCategory = byName;
    r.soundCategory = bySound;
    // The user's word beats the name's suggestion, and that beats the sound's. The origin records
    // which one was taken.
    if (!user.empty()) {
      r.category = user;
      r.categoryOrigin = "user";
    } else if (!byName.empty()) {
      r.category = byName;
      r.categoryOrigin = "name";
    } else if (!bySound.empty()) {
      r.category = bySound;
      r.categoryOrigin = "sound";
    }
    r.favourite = q.i64(5) != 0;
    r.rating = static_cast<int>(q.i64(6));
    r.notes = q.text(7);
    r.tags = q.text(8);
    r.placeCount = static_cast<int>(q.i64(9));
    r.first.toneId = r.id;
    r.first.path = q.text(10);
    r.first.slot = static_cast<int>(q.i64(11));
    r.first.name = q.text(12);
    q.blob(13, r.first.bytes);
    r.name = r.first.name;
    r.sound = q.descriptor(14);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<ToneRow> Collection::search(const std::string& query, SortBy sort, bool descending, std::string* error) {
  const ParsedQuery pq = ParseQuery(query);
  if (!pq.error.empty()) {
    if (error) *error = pq.error;
    return {};
  }
  // Cleared first, so an old failure of another call is not reported as this search's. On success
  // the caller's error string becomes empty.
  error_.clear();
  std::vector<ToneRow> out = rows(pq.where, pq.values, orderSql(sort, descending));
  if (error) *error = error_;
  return out;
}

std::optional<ToneRow> Collection::tone(std::int64_t id) {
  // Goes through kRowSelect, so a tone whose files are all gone gives nullopt although its tones
  // row still exists.
  std::vector<ToneRow> r = rows("t.id = ?", {SqlValue{id}}, "");
  if (r.empty()) return std::nullopt;
  return r.front();
}

std::optional<ToneRow> Collection::toneByFingerprint(const Fingerprint& fp) {
  Stmt q(*this, "SELECT id FROM tones WHERE fingerprint = ?");
  q.bindBlob(1, fp.data(), fp.size());
  if (!q.step()) return std::nullopt;
  return tone(q.i64(0));
}

std::vector<Place> Collection::places(std::int64_t toneId) {
  std::vector<Place> out;
  Stmt q(*this,
         "SELECT p.tone_id, f.path, p.slot, p.name, p.bytes FROM places p JOIN files f ON f.id = p.file_id "
         "WHERE p.tone_id = ? ORDER BY f.path, p.slot");
  q.bind(1, toneId);
  while (q.step()) {
    Place pl;
    pl.toneId = q.i64(0);
    pl.path = q.text(1);
    pl.slot = static_cast<int>(q.i64(2));
    pl.name = q.text(3);
    q.blob(4, pl.bytes);
    out.push_back(std::move(pl));
  }
  return out;
}

std::vector<std::vector<Place>> Collection::duplicates() {
  std::vector<std::vector<Place>> groups;
  std::vector<std::int64_t> ids;
  {
    // Places count as duplicates by parameters alone: their names may differ, and both may lie in
    // the same file.
    Stmt q(*this, "SELECT tone_id FROM places GROUP BY tone_id HAVING count(*) > 1");
    while (q.step()) ids.push_back(q.i64(0));
  }
  for (std::int64_t id : ids) groups.push_back(places(id));
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    // Groups are ordered by their first place. front() needs a group that isn't empty; the ids
    // come from tones with at least two places.
    return std::make_pair(a.front().path, a.front().slot) < std::make_pair(b.front().path, b.front().slot);
  });
  return groups;
}

std::optional<Descriptor> Collection::descriptor(const Fingerprint& fp) {
  Stmt q(*this, "SELECT features FROM descriptors WHERE fingerprint = ? AND voice = ?");
  q.bindBlob(1, fp.data(), fp.size()).bind(2, VoiceVersion());
  if (!q.step()) return std::nullopt;
  return q.descriptor(0);
}

std::vector<SimilarHit> Collection::similar(const ToneBytes& tone, int n, bool skipSelf) {
  const Fingerprint self = FingerprintOf(tone);
  // The tone need not be in the collection: without a stored descriptor for the current voice, its
  // own rendering is the target.
  const Descriptor target = descriptor(self).value_or(DescribeTone(tone));
  std::vector<std::pair<std::int64_t, Descriptor>> all;
  std::vector<Fingerprint> fps;
  {
    Stmt q(*this,
           "SELECT t.id, d.features, t.fingerprint FROM tones t JOIN descriptors d ON d.fingerprint = t.fingerprint "
           "AND d.voice = ? WHERE EXISTS (SELECT 1 FROM places p WHERE p.tone_id = t.id)");
    q.bind(1, VoiceVersion());
    while (q.step()) {
      auto d = q.descriptor(1);
      Fingerprint fp;
      if (!d || !q.blob(2, fp)) continue;
      all.emplace_back(q.i64(0), *d);
      // Runs parallel to all: both grow only after the check above, so one index fits both.
      fps.push_back(fp);
    }
  }
  std::vector<Descriptor> ds;
  for (const auto& a : all) ds.push_back(a.second);
  const DescriptorSpace space(ds);
  std::vector<std::pair<double, std::size_t>> dist;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Compared by fingerprint, so the same parameters under another name are left out as well.
    if (skipSelf && fps[i] == self) continue;
    dist.emplace_back(space.distance(target, all[i].second), i);
  }
  // A negative n gives no hits, and one larger than the collection gives every candidate.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, n)), dist.size());
  std::partial_sort(dist.begin(), dist.begin() + static_cast<std::ptrdiff_t>(k), dist.end(),
                    [&](const auto& a, const auto& b) {
                      // Equal distances: the tone with the same parameters first, then by id.
                      if (a.first != b.first) return a.first < b.first;
                      const bool sa = fps[a.second] == self, sb = fps[b.second] == self;
                      if (sa != sb) return sa;
                      return all[a.second].first < all[b.second].first;
                    });
  std::vector<SimilarHit> out;
  for (std::size_t m = 0; m < k; ++m) {
    // tone() may find no row, so there can be fewer than k hits.
    if (auto row = this->tone(all[dist[m].second].first)) out.push_back(SimilarHit{dist[m].first, std::move(*row)});
  }
  return out;
}

std::int64_t Collection::toneCount() {
  // Counted from places, because the tones table also keeps tones that are in no file at present.
  Stmt q(*this, "SELECT count(DISTINCT tone_id) FROM places");
  return q.step() ? q.i64(0) : 0;
}

std::int64_t Collection::placeCount() {
  Stmt q(*this, "SELECT count(*) FROM places");
  return q.step() ? q.i64(0) : 0;
}

// ---- what the user says ---------------------------------------------------------------------

void Collection::setCategory(std::int64_t id, const std::string& category) {
  Stmt q(*this, "UPDATE tones SET cat_user = ? WHERE id = ?");
  // Upper case, to match the rules' categories. An empty string takes the user's choice back, and
  // the suggestions show again.
  q.bind(1, upper(category)).bind(2, id);
  q.step();
}

void Collection::setTags(std::int64_t id, const std::vector<std::string>& tags) {
  exec("BEGIN");
  {
    // The new list replaces the old one as a whole, inside one transaction, so another connection
    // doesn't see the tone with its tags half written.
    Stmt del(*this, "DELETE FROM tags WHERE tone_id = ?");
    del.bind(1, id);
    del.step();
  }
  // The tag column ignores case and a repeated key is skipped: of "Warm" and "warm" only the first
  // is stored.
  Stmt ins(*this, "INSERT OR IGNORE INTO tags(tone_id, tag) VALUES(?, ?)");
  for (const std::string& t : tags) {
    if (t.empty()) continue;
    ins.bind(1, id).bind(2, t);
    ins.step();
    ins.reset();
  }
  exec("COMMIT");
}

void Collection::setFavourite(std::int64_t id, bool on) {
  Stmt q(*this, "UPDATE tones SET favourite = ? WHERE id = ?");
  q.bind(1, on ? 1 : 0).bind(2, id);
  q.step();
}

void Collection::setRating(std::int64_t id, int rating) {
  Stmt q(*this, "UPDATE tones SET rating = ? WHERE id = ?");
  // Ratings run from 0 to 5: 7 is stored as 5, and -1 as 0.
  q.bind(1, std::clamp(rating, 0, 5)).bind(2, id);
  q.step();
}

void Collection::setNotes(std::int64_t id, const std::string& notes) {
  Stmt q(*this, "UPDATE tones SET notes = ? WHERE id = ?");
  q.bind(1, notes).bind(2, id);
  q.step();
}

// ---- saved searches -------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> Collection::savedSearches() {
  std::vector<std::pair<std::string, std::string>> out;
  Stmt q(*this, "SELECT name, query FROM searches ORDER BY name COLLATE NOCASE");
  while (q.step()) out.emplace_back(q.text(0), q.text(1));
  return out;
}

void Collection::saveSearch(const std::string& name, const std::string& query) {
  // Saving under an existing name replaces its query. Names differ by case here, though the list
  // is sorted without regard to it: "Pads" and "pads" are two searches.
  Stmt q(*this, "INSERT INTO searches(name, query) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET query = excluded.query");
  q.bind(1, name).bind(2, query);
  q.step();
}

void Collection::deleteSearch(const std::string& name) {
  // A name that isn't there deletes nothing and is no error.
  Stmt q(*this, "DELETE FROM searches WHERE name = ?");
  q.bind(1, name);
  q.step();
}

}  // namespace zephyra::collection
