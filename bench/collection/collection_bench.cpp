// collection_bench: the collection's figures on a collection the size of a real one (~730
// files, ~2,000 tones, many the same tone under another name), made from the fixture tones and
// variations of them with a fixed seed:
//   first index (reading, fingerprints, categories, every sound rendered and described),
//   re-index of the unchanged collection, `zephyra-library similar` as a process (open,
//   describe the file's tone, rank), a search, and the database's size.
// Run it on two cores as the target says: taskset -c 0,1 collection_bench
// Exits 1 when a target is missed (first index 60 s, re-index 2 s, similar 1 s).
//
//   collection_bench [--files N] [--keep DIR]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "collection/collection.h"

namespace {

namespace fs = std::filesystem;
using namespace zephyra;
using namespace zephyra::collection;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes wholeTone(const ToneBytes& t) {
  Bytes b{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  b.insert(b.end(), t.begin(), t.end());
  b.push_back(0xF7);
  return b;
}

void name(ToneBytes& t, const std::string& n) {
  for (std::size_t i = 0; i < 10; ++i) t[i] = static_cast<std::uint8_t>(i < n.size() ? n[i] : ' ');
}

}  // namespace

int main(int argc, char** argv) {
  int files = 729;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files" && i + 1 < argc) {
      files = std::atoi(argv[++i]);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: collection_bench [--files N] [--keep DIR]\n");
      return 2;
    }
  }
  const fs::path root = keep.empty() ? fs::temp_directory_path() / ("zephyra-collection-bench-" + std::to_string(::getpid())) : fs::path(keep);
  fs::remove_all(root);
  fs::create_directories(root / "tones");

  // The real tones to start from.
  std::vector<ToneBytes> seeds;
  for (const auto& e : fs::directory_iterator(std::string(ZEPHYRA_FIXTURES) + "/tones"))
    for (const ToneBytes& t : ReadCollectionFile(readAll(e.path())).tones) seeds.push_back(t);

  // Every 17th file a bank of 32; the rest single tones: a fifth of them copies of tones made
  // before (renamed, or with values above 127), the others variations (3 to 8 parameters moved).
  std::mt19937 rng(27);
  std::vector<ToneBytes> made = seeds;
  int toneCount = 0;
  auto variation = [&] {
    ToneBytes t = made[rng() % made.size()];
    const int n = 3 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      const int p = 11 + static_cast<int>(rng() % 48);
      const int v = std::clamp(static_cast<int>(t[static_cast<std::size_t>(p)] & 0x7F) + static_cast<int>(rng() % 41) - 20, 0, 127);
      t[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(v);
    }
    name(t, "VAR " + std::to_string(made.size()));
    made.push_back(t);
    return t;
  };
  for (int f = 0; f < files; ++f) {
    const fs::path dir = root / "tones" / ("set" + std::to_string(f / 50));
    fs::create_directories(dir);
    if (f % 17 == 0) {
      Bytes bank;
      for (int k = 0; k < 32; ++k) {
        const Bytes t = wholeTone(variation());
        bank.insert(bank.end(), t.begin(), t.end());
        bank.insert(bank.end(), {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, static_cast<std::uint8_t>(k), 0x02, 0xF7});
      }
      writeAll(dir / ("bank" + std::to_string(f) + ".syx"), bank);
      toneCount += 32;
    } else {
      ToneBytes t;
      if (rng() % 5 == 0) {
        t = made[rng() % made.size()];
        if (rng() % 2) name(t, "COPY " + std::to_string(f));
        else t[34] = static_cast<std::uint8_t>(t[34] | 0x80);
      } else {
        t = variation();
      }
      writeAll(dir / ("tone" + std::to_string(f) + ".syx"), wholeTone(t));
      ++toneCount;
    }
  }
  const std::string db = (root / "collection.db").string();
  std::printf("collection: %d files, %d tones (from %zu fixture tones), %d usable cores\n", files, toneCount, seeds.size(),
              UsableCores());

  Collection c;
  if (const std::string err = c.open(db); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  c.addFolder((root / "tones").string());
  auto t0 = std::chrono::steady_clock::now();
  IndexReport r = c.index();
  const double first = seconds(t0);
  std::printf("first index:      %7.3f s  (%d tones in %d places, %d sounds described)\n", first, r.tones, r.places, r.rendered);
  t0 = std::chrono::steady_clock::now();
  r = c.index();
  const double again = seconds(t0);
  std::printf("re-index:         %7.3f s  (%d unchanged, %d read)\n", again, r.unchanged, r.read);
  t0 = std::chrono::steady_clock::now();
  const auto found = c.search("VCF RES > 100");
  std::printf("search:           %7.3f s  (\"VCF RES > 100\": %zu tones)\n", seconds(t0), found.size());
  t0 = std::chrono::steady_clock::now();
  const auto dups = c.duplicates();
  std::printf("duplicates:       %7.3f s  (%zu groups)\n", seconds(t0), dups.size());

  // `similar` as a script runs it: a new process each time, a tone that is not in the collection.
  ToneBytes probe = made[made.size() / 2];
  probe[34] = static_cast<std::uint8_t>((probe[34] + 7) & 0x7F);
  name(probe, "PROBE");
  writeAll(root / "probe.syx", wholeTone(probe));
  const std::string cmd = std::string(ZEPHYRA_LIBRARY_CLI) + " --db '" + db + "' similar '" + (root / "probe.syx").string() + "' -n 10 > /dev/null";
  double worst = 0;
  for (int k = 0; k < 3; ++k) {
    t0 = std::chrono::steady_clock::now();
    const int st = std::system(cmd.c_str());
    const double s = seconds(t0);
    if (st != 0) {
      std::fprintf(stderr, "similar failed (%d)\n", st);
      return 1;
    }
    worst = std::max(worst, s);
  }
  std::printf("similar (process): %6.3f s  (the slowest of 3)\n", worst);
  c.open(db);  // a checkpoint of the log into the database file
  Collection().open(db);
  const auto size = fs::file_size(db);
  std::printf("database:         %7.2f MB  (%.0f bytes a tone)\n", static_cast<double>(size) / 1e6,
              static_cast<double>(size) / std::max(1, r.tones));

  const bool ok = first < 60 && again < 2 && worst < 1;
  std::printf("%s (targets: first index 60 s, re-index 2 s, similar 1 s)\n", ok ? "PASS" : "FAIL");
  if (keep.empty()) fs::remove_all(root);
  return ok ? 0 : 1;
}
