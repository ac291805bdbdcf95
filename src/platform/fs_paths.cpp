#include "platform/fs.h"

namespace zephyra::platform {

FileInfo FileStatus(FileSystem& fs, const std::string& path) {
  std::string f = path;
  if (!f.empty() && f.back() == FileSystem::separator()) f.pop_back();
  if (f.empty()) return {FileSystem::error(fserr::FileNotFound)};
  return fs.fileInfo(f);
}

bool FileExists(FileSystem& fs, const std::string& path) {
  // The status call alone: the file is not read (it may be huge), and one that is there but
  // cannot be read still exists; its read reports why.
  const FileInfo info = FileStatus(fs, path);
  return !info.error && info.isFile;
}

FsError FileToLoad(FileSystem& fs, const std::string& path) {
  const FileInfo info = FileStatus(fs, path);
  const int number = info.error.number;
  if (!info.error && !info.isFile && !info.isDir) return FsError{NotARegularFile, "Not a file (a device or a pipe)"};
  if ((!info.error && !info.isFile) || number == fserr::FileNotFound || number == fserr::PathNotFound)
    return FileSystem::error(fserr::FileNotFound);
  if (info.error) return info.error;
  if (info.size > MaxLoadFileSize) return FsError{FileTooLarge, "File too large (more than 16 MB)"};
  return {};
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
