#include "collection_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/collection.h"

namespace zephyra::library_cli {

namespace {

using namespace zephyra::collection;

// Opens the database of --db (or the default one); false with the message printed.
bool openDb(const Global& g, Collection& c, int& rc) {
  const std::string err = c.open(g.db.empty() ? Collection::DefaultPath() : g.db);
  if (!err.empty()) {
    rc = FileProblem(err);
    return false;
  }
  return true;
}

int runIndex(const Global& g, const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (!a.empty() && a[0] == '-') return UsageError("index: unknown option " + a);
  Collection c;
  int rc = 0;
  if (!openDb(g, c, rc)) return rc;
  for (const std::string& dir : args) {
    const std::string err = c.addFolder(dir);
    if (!err.empty()) return FileProblem(err);
  }
  if (c.folders().empty()) return UsageError("index: name a folder (none has been added yet)");
  const IndexReport r = c.index();
  if (!c.lastError().empty() && r.files > 0 && r.places == 0 && r.read > 0)
    return FileProblem("the database: " + c.lastError());
  for (const std::string& p : r.problems) std::fprintf(stderr, "zephyra-library: passed over %s\n", p.c_str());
  std::printf("%d files: %d read, %d unchanged, %d removed, %d without a tone\n", r.files, r.read + r.touched,
              r.unchanged, r.removed, r.failed);
  std::printf("%d tones in %d places; %d sounds described\n", r.tones, r.places, r.rendered);
  return ExitOk;
}

bool readFile(const std::string& path, Bytes& out, std::string& why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    why = "is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "read error";
    return false;
  }
  return true;
}

int runSimilar(const Global& g, const std::vector<std::string>& args) {
  std::string file;
  long n = 10;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-n") {
      if (i + 1 >= args.size()) return UsageError("similar: -n needs a number");
      char* end = nullptr;
      errno = 0;
      n = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || errno != 0 || n < 1 || n > 100000) return UsageError("similar: -n takes a number from 1");
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("similar: unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return UsageError("similar: one tone file only");
    }
  }
  if (file.empty()) return UsageError("similar: name a tone file");
  Bytes data;
  std::string why;
  if (!readFile(file, data, why)) return FileProblem(file + ": " + why);
  const FileTones tones = ReadCollectionFile(data);
  if (tones.tones.empty()) return FileProblem(file + ": " + tones.error);
  Collection c;
  int rc = 0;
  if (!openDb(g, c, rc)) return rc;
  // Sounds not described yet (a new voice, an index cancelled) are described first.
  c.describeSounds();
  for (const SimilarHit& h : c.similar(tones.tones.front(), static_cast<int>(n)))
    std::printf("%.4f\t%s\t%s\n", h.distance, h.tone.first.where().c_str(), h.tone.name.c_str());
  return ExitOk;
}

int runDuplicates(const Global& g, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("duplicates takes no arguments");
  Collection c;
  int rc = 0;
  if (!openDb(g, c, rc)) return rc;
  bool first = true;
  for (const auto& group : c.duplicates()) {
    if (!first) std::printf("\n");
    first = false;
    for (const Place& p : group) std::printf("%s\t%s\n", p.where().c_str(), p.name.c_str());
  }
  return ExitOk;
}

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

int runSearch(const Global& g, const std::vector<std::string>& args) {
  std::string query;
  SortBy sort = SortBy::Name;
  bool desc = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sort") {
      if (i + 1 >= args.size() || !sortOf(args[i + 1], sort))
        return UsageError("search: --sort takes name, category, rating, places, brightness, attack, decay or file");
      ++i;
    } else if (a == "--desc") {
      desc = true;
    } else {
      query += (query.empty() ? "" : " ") + a;
    }
  }
  if (const ParsedQuery pq = ParseQuery(query); !pq.error.empty()) return UsageError("search: " + pq.error);
  Collection c;
  int rc = 0;
  if (!openDb(g, c, rc)) return rc;
  std::string error;
  const std::vector<ToneRow> rows = c.search(query, sort, desc, &error);
  if (!error.empty()) return FileProblem("the database: " + error);
  for (const ToneRow& r : rows) std::printf("%s\t%s\n", r.first.where().c_str(), r.name.c_str());
  return ExitOk;
}

}  // namespace

const Command IndexCommand{"index", "index [DIR...]",
                           "add folders (with their subfolders) and bring the collection up to date", runIndex};
const Command SimilarCommand{"similar", "similar TONE.syx [-n N]",
                             "the N (10) nearest tones by sound: distance, path[:slot], name", runSimilar};
const Command DuplicatesCommand{"duplicates", "duplicates",
                                "groups of the same tone (name ignored), one place a line", runDuplicates};
const Command SearchCommand{"search", "search QUERY [--sort KEY] [--desc]",
                            "the tones the Library's search finds: path[:slot], name", runSearch};

}  // namespace zephyra::library_cli
