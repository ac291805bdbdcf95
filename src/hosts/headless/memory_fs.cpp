// The in-memory file system used by tests and fuzz targets.
#include "hosts/headless/memory_fs.h"

#include <algorithm>

namespace zephyra::platform {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case is folded first; names that differ only in case fall through to the plain byte comparison,
// so distinct names never compare equal. "Ab" comes before "ab", because 'A' is 65 and 'a' is 97.
bool lessNoCase(const std::string& a, const std::string& b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = lower(a[i]), y = lower(b[i]);
    // Plain char may be signed; without the casts, bytes from 128 up could sort before the
    // letters.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

std::string MemoryFileSystem::norm(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  // Only trailing slashes go: "/a//" becomes "/a" and "//" becomes "/". Doubled slashes inside,
  // "." and ".." stay, so "/a/../b" is a key of its own.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string MemoryFileSystem::parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/", and "/" is its own parent, so a loop that climbs needs its
  // own stop.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

FsError MemoryFileSystem::missing(const std::string& path) const {
  return error(dirs.count(parentOf(path)) ? fserr::FileNotFound : fserr::PathNotFound);
}

MemoryFileSystem::File& MemoryFileSystem::addFile(const std::string& path, Bytes data) {
  const std::string p = norm(path);
  addDir(parentOf(p));
  // An existing entry keeps its readError and size and only gets new data. The returned reference
  // holds until the entry is erased, since std::map does not move its nodes.
  File& f = files[p];
  f.data = std::move(data);
  return f;
}

void MemoryFileSystem::addDir(const std::string& path) {
  // Climbs toward the root and stops at the first folder already present, counting on that one's
  // parents being there. With "/a" known, "/a/b/c" inserts "/a/b/c" and "/a/b".
  for (std::string p = norm(path); !p.empty() && dirs.insert(p).second && p != "/"; p = parentOf(p)) {
  }
}

bool MemoryFileSystem::fileExists(const std::string& path) {
  const std::string p = norm(path);
  return !statErrors.count(p) && files.count(p);
}

bool MemoryFileSystem::dirExists(const std::string& path) {
  const std::string p = norm(path);
  return !statErrors.count(p) && dirs.count(p);
}

FileInfo MemoryFileSystem::fileInfo(const std::string& path) {
  FileInfo info;
  const std::string p = norm(path);
  if (p.empty()) {
    info.error = error(fserr::BadFileName);
  } else if (auto e = statErrors.find(p); e != statErrors.end()) {
    // A status error is tested before the maps, so it is reported even for a path that holds
    // nothing.
    info.error = error(e->second);
  } else if (auto f = files.find(p); f != files.end()) {
    info.isFile = true;
    info.size = f->second.size.value_or(f->second.data.size());
  } else if (dirs.count(p)) {
    info.isDir = true;
  } else {
    info.error = missing(p);
  }
  return info;
}

ReadResult MemoryFileSystem::readFile(const std::string& path) {
  // Counted before any check, so failed reads count too.
  ++reads;
  const std::string p = norm(path);
  if (p.empty()) return {error(fserr::BadFileName), {}};
  if (auto e = statErrors.find(p); e != statErrors.end()) return {error(e->second), {}};
  if (dirs.count(p)) return {error(fserr::PathFileAccess), {}};
  auto f = files.find(p);
  if (f == files.end()) return {missing(p), {}};
  if (f->second.readError) return {error(f->second.readError), {}};
  return {{}, f->second.data};
}

FsError MemoryFileSystem::writeFileAtomic(const std::string& path, const Bytes& data) {
  const std::string p = norm(path);
  // The raw path is tested for a final slash because norm has already removed it from p; path
  // cannot be empty here, since p would be too.
  if (p.empty() || p == "/" || path.back() == '/') return error(fserr::BadFileName);
  if (auto e = statErrors.find(p); e != statErrors.end()) return error(e->second);
  if (dirs.count(p)) return error(fserr::PathFileAccess);
  if (!dirs.count(parentOf(p))) return error(files.count(parentOf(p)) ? fserr::PathFileAccess : fserr::PathNotFound);
  // The general write error wins over the one set for the path, and both wait until the path
  // itself has passed its checks.
  if (writeError) return error(writeError);
  if (auto e = writeErrors.find(p); e != writeErrors.end()) return error(e->second);
  // Replaces the whole entry, so a readError or a reported size set earlier is gone after a write.
  files[p] = File{data, 0, std::nullopt};
  return {};
}

FsError MemoryFileSystem::deleteFile(const std::string& path) {
  const std::string p = norm(path);
  if (p.empty()) return error(fserr::BadFileName);
  if (auto e = statErrors.find(p); e != statErrors.end()) return error(e->second);
  if (dirs.count(p)) return error(fserr::PathFileAccess);
  if (!files.erase(p)) return missing(p);
  return {};
}

FsError MemoryFileSystem::makeDir(const std::string& path) {
  const std::string p = norm(path);
  if (p.empty()) return error(fserr::BadFileName);
  if (dirs.count(p) || files.count(p)) return error(fserr::PathFileAccess);
  if (!dirs.count(parentOf(p))) return error(fserr::PathNotFound);
  dirs.insert(p);
  return {};
}

FsError MemoryFileSystem::removeDir(const std::string& path) {
  const std::string p = norm(path);
  if (p.empty()) return error(fserr::BadFileName);
  if (!dirs.count(p)) return error(fserr::PathNotFound);
  if (p == "/" || !children(p, true).empty() || !children(p, false).empty()) return error(fserr::PathFileAccess);
  dirs.erase(p);
  return {};
}

std::vector<std::string> MemoryFileSystem::children(const std::string& dir, bool wantDirs) const {
  std::vector<std::string> out;
  // The final slash keeps "/ab" from counting as a child of "/a".
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  auto take = [&](const std::string& entry) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return;
    const std::string name = entry.substr(prefix.size());
    // For "/a", the entry "/a/b/c" leaves "b/c" and is dropped as deeper down; names with a
    // leading dot are left out.
    if (name.find('/') == std::string::npos && name[0] != '.') out.push_back(name);
  };
  if (wantDirs)
    for (const auto& d : dirs) take(d);
  else
    for (const auto& [name, file] : files) take(name);
  std::sort(out.begin(), out.end(), lessNoCase);
  return out;
}

ListResult MemoryFileSystem::listDirs(const std::string& path) {
  const std::string p = norm(path);
  if (p.empty()) return {error(fserr::BadFileName), {}};
  if (auto e = statErrors.find(p); e != statErrors.end()) return {error(e->second), {}};
  if (!dirs.count(p)) return {error(fserr::PathNotFound), {}};
  return {{}, children(p, true)};
}

ListResult MemoryFileSystem::listFiles(const std::string& path, const std::string& pattern) {
  // listDirs serves for its checks of the path; its folder names are thrown away below.
  ListResult r = listDirs(path);
  if (r.error) return r;
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    const auto semi = pattern.find(';', start);
    std::string one = pattern.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    one.erase(0, one.find_first_not_of(" \t"));
    one.erase(one.find_last_not_of(" \t") + 1);
    // "*.*" is turned into "*" so that names without a dot are listed too. "*.wav; ;*.*" yields
    // "*.wav" and "*".
    if (!one.empty()) patterns.push_back(one == "*.*" ? "*" : one);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (patterns.empty()) patterns.push_back("*");
  r.names.clear();
  for (const std::string& f : children(norm(path), false))
    if (std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pat) { return wildcardMatch(pat, f); }))
      r.names.push_back(f);
  return r;
}

FsError MemoryFileSystem::setCurrentDir(const std::string& path) {
  const std::string p = norm(path);
  if (p.empty()) return error(fserr::BadFileName);
  if (!dirs.count(p)) return error(fserr::PathNotFound);
  cwd_ = p;
  return {};
}

}  // namespace zephyra::platform
