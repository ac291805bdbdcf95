#include "platform/fs.h"

namespace zephyra::platform {

bool FileExists(FileSystem& fs, const std::string& path) {
  std::string f = path;
  if (!f.empty() && f.back() == FileSystem::separator()) f.pop_back();
  if (f.empty()) return false;
  if (!fs.fileExists(f)) return false;
  return !fs.readFile(f).error;  // it must open for reading
}

}  // namespace zephyra::platform

namespace zephyra {

std::string AddBackslash(const std::string& path) {
  const auto b = path.find_first_not_of(' ');
  std::string t;
  if (b != std::string::npos) t = path.substr(b, path.find_last_not_of(' ') - b + 1);
  if (t.empty() || t.back() != platform::FileSystem::separator()) t += platform::FileSystem::separator();
  return t;
}

}  // namespace zephyra
