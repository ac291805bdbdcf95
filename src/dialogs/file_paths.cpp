#include "dialogs/file_paths.h"

#include <cctype>

#include "platform/fs.h"

namespace zephyra {

namespace {

using platform::FileSystem;
namespace fserr = platform::fserr;

const char Sep = FileSystem::separator();

}  // namespace

std::string TrimName(const std::string& name) {
  const auto b = name.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return name.substr(b, name.find_last_not_of(" \t") - b + 1);
}

std::string LowerName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == Sep) ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != Sep) ++j;
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

// ---- paths ------------------------------------------------------------------------------------

std::string UpDirectory(const std::string& path) {
  std::string s = path;
  while (s.size() > 1 && s.back() == Sep) s.pop_back();
  const auto cut = s.find_last_of(Sep);
  if (cut == std::string::npos || cut == 0) return std::string(1, Sep);
  return s.substr(0, cut + 1);
}

std::string NormalDir(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& c : PathComponents(path)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  std::string s;
  for (const std::string& c : out) s += Sep + c;
  return s.empty() ? std::string(1, Sep) : s;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == Sep) return dir + name;
  return dir + Sep + name;
}

std::string TypedPath(const std::string& dir, const std::string& name) {
  if (!name.empty() && name.front() == Sep) return name;
  return JoinPath(dir, name);
}

std::string DriveOf(const std::vector<std::string>& drives, const std::string& path) {
  std::string best(1, Sep);
  for (const std::string& d : drives) {
    const std::string nd = NormalDir(d);
    if (nd.size() <= best.size()) continue;
    if (path == nd || (path.size() > nd.size() && path.compare(0, nd.size(), nd) == 0 && path[nd.size()] == Sep))
      best = nd;
  }
  return best;
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool NeedsExtension(const std::string& name) {
  if (!name.empty() && name.back() == Sep) return false;
  const std::size_t from = name.size() > 4 ? name.size() - 4 : 0;
  return name.find('.', from) == std::string::npos;
}

bool FolderNotReadable(int n) {
  return n == fserr::DeviceUnavailable || n == fserr::PermissionDenied || n == fserr::PathNotFound ||
         n == fserr::PathFileAccess || n == fserr::FileNotFound;
}

}  // namespace zephyra
