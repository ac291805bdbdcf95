/*
 * Carries out the index, similar, duplicates and search commands of zephyra-library on a tone
 * collection kept in a database file. Each command first lets common() take out the help and
 * database options, then reads what is left, opens the Collection through openDb() and prints its
 * results to stdout, with errors going to stderr. Both helpers return -1 to go on and an exit code
 * otherwise, so callers stop on any value from 0 up. Option mistakes are found before the database
 * is opened. Several Collection calls return only their results, so lastError() is asked
 * afterwards.
 */
#include "collection_commands.h"

#include <cstdio>
#include <filesystem>

#include "collection/collection.h"

namespace zephyra::cli {

namespace {

using namespace zephyra::collection;

const char* const IndexUsage =
    "Usage: zephyra-library [--db FILE] index [DIR...]\n"
    "\n"
    "Adds the folders (with their subfolders) to the collection and brings it up to date: new and\n"
    "changed .syx and .mid files are read, files that are gone are forgotten, new tones are\n"
    "rendered once through the built-in voice and described by their sound. Without a folder,\n"
    "the folders added before are brought up to date. The files are only read.\n";
// The default of 10 named here is the starting value of n in RunSimilar; the two have to change
// together.
const char* const SimilarUsage =
    "Usage: zephyra-library [--db FILE] similar TONE.syx[:SLOT] [-n N]\n"
    "\n"
    "The N (default 10) tones of the collection nearest by sound to the file's first tone (or the\n"
    "tone in SLOT, from 1, of a bank), nearest first, one a line:\n"
    "<distance> TAB <path>[:<slot>] TAB <name> (slots from 1 in banks).\n";
const char* const DuplicatesUsage =
    "Usage: zephyra-library [--db FILE] duplicates\n"
    "\n"
    "The tones found in more than one place (the same 49 parameters as the JX-8P hears them, the\n"
    "name ignored): one <path>[:<slot>] TAB <name> a line, groups separated by an empty line.\n";
const char* const SearchUsage =
    "Usage: zephyra-library [--db FILE] search [--sort KEY] [--desc] QUERY...\n"
    "\n"
    "The tones the Library's search finds, one <path>[:<slot>] TAB <name> a line (a tone's first\n"
    "place). QUERY: words of the name, tag:T, cat:C, fav, dup, file:TEXT, note:TEXT, rating > N,\n"
    "parameter ranges (\"VCF RES > 100\"), bright/attack/decay/release/level OP NUMBER.\n"
    "KEY: name, category, rating, places, brightness, attack, decay or file.\n";

// Splits "--db FILE" and "--help" off; -1 to go on, else the exit code.
int common(std::string_view cmd, const Args& in, const char* usage, std::string& db, Args& rest) {
  // Looks at the whole argument list, so both options may stand anywhere after the command. The
  // other words reach rest in their order.
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == "-h" || in[i] == "--help") {
      std::fputs(usage, stdout);
      return ExitOk;
    }
    if (in[i] == "--db") {
      if (i + 1 >= in.size()) return usageError(cmd, "--db needs a file");
      // The next word is taken as the file whatever it looks like, so "--db --help" names a file
      // called "--help". When the option is repeated, the last one counts.
      db = in[++i];
      continue;
    }
    rest.push_back(in[i]);
  }
  // Also applies when an empty name was given with --db.
  if (db.empty()) db = Collection::DefaultPath();
  return -1;
}

// Opens the database; -1 when open, else the exit code (the message printed).
int openDb(const std::string& db, Collection& c) {
  const std::string err = c.open(db);
  if (err.empty()) return -1;
  std::fprintf(stderr, "zephyra-library: %s\n", err.c_str());
  return ExitFile;
}

}  // namespace

// Adds the named folders first and then indexes once, so one run covers the new folders together
// with those added before.
int RunIndex(const Args& in) {
  std::string db;
  Args args;
  if (const int rc = common("index", in, IndexUsage, db, args); rc >= 0) return rc;
  // A misspelled option is refused here instead of being tried as a folder. A folder whose name
  // starts with a dash can be given as "./-name".
  for (const std::string& a : args)
    if (!a.empty() && a[0] == '-') return usageError("index", "unknown option " + a);
  Collection c;
  if (const int rc = openDb(db, c); rc >= 0) return rc;
  for (const std::string& dir : args) {
    const std::string err = c.addFolder(dir);
    if (!err.empty()) return fileError(dir, "not a folder");
  }
  // Asked after the loop, so folders from this call and from earlier ones both count.
  if (c.folders().empty()) return usageError("index", "name a folder (none has been added yet)");
  const IndexReport r = c.index();
  if (!c.lastError().empty()) return fileError(db, c.lastError());
  // Files passed over are reported but do not change the exit code.
  for (const std::string& p : r.problems) std::fprintf(stderr, "zephyra-library: passed over %s\n", p.c_str());
  std::printf("%d files: %d read, %d unchanged, %d removed, %d without a tone\n", r.files, r.read + r.touched,
              r.unchanged, r.removed, r.failed);
  std::printf("%d tones in %d places; %d sounds described\n", r.tones, r.places, r.rendered);
  return ExitOk;
}

// Reads and checks the tone file before opening the database, then ranks the collection against
// the one chosen tone.
int RunSimilar(const Args& in) {
  std::string db;
  Args args;
  if (const int rc = common("similar", in, SimilarUsage, db, args); rc >= 0) return rc;
  std::string file;
  double n = 10;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-n") {
      // A missing value after -n becomes nullopt and gets the same message as a bad one.
      const auto v = i + 1 < args.size() ? parseNumber(args[++i], 1, 100000) : std::nullopt;
      // The cast to long drops any fraction, so 2.5 comes back as 2 and is refused, while 25 comes
      // back unchanged.
      if (!v || *v != static_cast<double>(static_cast<long>(*v))) return usageError("similar", "-n takes a whole number from 1");
      n = *v;
    } else if (!a.empty() && a[0] == '-') {
      return usageError("similar", "unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return usageError("similar", "one tone file only");
    }
  }
  if (file.empty()) return usageError("similar", "name a tone file");
  // PATH:SLOT (as the commands print places) picks a tone of a bank; a file of that very name wins.
  std::size_t slot = 1;
  std::error_code ec;
  // Splits only at a last colon followed by one to three digits. In "bank.syx:12" the colon is at
  // 8 and the length is 11, so 3 characters remain and slot 12 of "bank.syx" is meant. With
  // ":1234" it would be 5, and the whole text stays the file name. The limit also keeps stoul from
  // overflowing.
  if (const auto colon = file.find_last_of(':');
      colon != std::string::npos && colon + 1 < file.size() && !std::filesystem::exists(file, ec) &&
      file.find_first_not_of("0123456789", colon + 1) == std::string::npos && file.size() - colon <= 4) {
    slot = static_cast<std::size_t>(std::stoul(file.substr(colon + 1)));
    file.resize(colon);
    // Slot 0 would wrap around in the slot - 1 index below.
    if (slot == 0) return usageError("similar", "slots count from 1");
  }
  Bytes data;
  std::string why;
  if (std::filesystem::is_directory(file, ec)) return fileError(file, "is a folder");
  if (!readFile(file, data, why)) return fileError(file, why);
  const FileTones tones = ReadCollectionFile(data);
  if (tones.tones.empty()) return fileError(file, tones.error);
  // Together with the check for 0, this keeps slot - 1 inside the list. Without a suffix the slot
  // is 1, the file's first tone.
  if (slot > tones.tones.size())
    return fileError(file, "holds " + std::to_string(tones.tones.size()) + " tone(s), no tone " + std::to_string(slot));
  Collection c;
  if (const int rc = openDb(db, c); rc >= 0) return rc;
  // Sounds not described yet (a changed voice, an index cancelled) are described first.
  c.describeSounds();
  for (const SimilarHit& h : c.similar(tones.tones[slot - 1], static_cast<int>(n)))
    std::printf("%.4f\t%s\t%s\n", h.distance, h.tone.first.where().c_str(), h.tone.name.c_str());
  // Covers describeSounds() as well as similar(), since neither result is checked above.
  if (!c.lastError().empty()) return fileError(db, c.lastError());
  return ExitOk;
}

int RunDuplicates(const Args& in) {
  std::string db;
  Args args;
  if (const int rc = common("duplicates", in, DuplicatesUsage, db, args); rc >= 0) return rc;
  if (!args.empty()) return usageError("duplicates", "takes no arguments");
  Collection c;
  if (const int rc = openDb(db, c); rc >= 0) return rc;
  // Puts the empty line before each group except the first, so the output neither starts nor ends
  // with one.
  bool first = true;
  for (const auto& group : c.duplicates()) {
    if (!first) std::printf("\n");
    first = false;
    for (const Place& p : group) std::printf("%s\t%s\n", p.where().c_str(), p.name.c_str());
  }
  if (!c.lastError().empty()) return fileError(db, c.lastError());
  return ExitOk;
}

namespace {

// Leaves out untouched when the key is unknown. The match is exact, including case.
bool sortOf(const std::string& s, SortBy& out) {
  static const std::pair<const char*, SortBy> names[] = {
      {"name", SortBy::Name},     {"category", SortBy::Category},     {"rating", SortBy::Rating},
      {"places", SortBy::Places}, {"brightness", SortBy::Brightness}, {"attack", SortBy::Attack},
      {"decay", SortBy::Decay},   {"file", SortBy::File}};
  for (const auto& [n, v] : names)
    if (s == n) {
      out = v;
      return true;
    }
  return false;
}

}  // namespace

int RunSearch(const Args& in) {
  std::string db;
  Args args;
  if (const int rc = common("search", in, SearchUsage, db, args); rc >= 0) return rc;
  std::string query;
  SortBy sort = SortBy::Name;
  bool desc = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sort") {
      // The length test comes first, so args[i + 1] is read only when it exists; the increment
      // below then skips the key.
      if (i + 1 >= args.size() || !sortOf(args[i + 1], sort))
        return usageError("search", "--sort takes name, category, rating, places, brightness, attack, decay or file");
      ++i;
    } else if (a == "--desc") {
      desc = true;
    } else {
      // Words are joined with single spaces, so "cat:Bass" and "fav" become "cat:Bass fav", the
      // same as one quoted argument. An unknown option is not refused here but becomes part of the
      // query.
      query += (query.empty() ? "" : " ") + a;
    }
  }
  // Parsed here only to report a bad query as a usage error before the database is opened;
  // search() is given the text itself.
  if (const ParsedQuery pq = ParseQuery(query); !pq.error.empty()) return usageError("search", pq.error);
  Collection c;
  if (const int rc = openDb(db, c); rc >= 0) return rc;
  std::string error;
  const std::vector<ToneRow> rows = c.search(query, sort, desc, &error);
  if (!error.empty()) return fileError(db, error);
  for (const ToneRow& r : rows) std::printf("%s\t%s\n", r.first.where().c_str(), r.name.c_str());
  return ExitOk;
}

}  // namespace zephyra::cli
