#pragma once
// A file system held in memory, for tests and fuzz targets: files and folders under "/", with
// errors that the test sets for a path (a file that cannot be read, a status call that is
// refused) and a file size that the status call reports without the bytes being there.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace zephyra::platform {

class MemoryFileSystem : public FileSystem {
 public:
  struct File {
    Bytes data;
    int readError = 0;                   // the error number a read gives (0: the data)
    std::optional<std::uint64_t> size;   // the size the status call reports (default: the data's)
  };

  MemoryFileSystem() { dirs.insert("/"); }

  // Adds a file (its folders are created as needed) and returns it for further settings.
  File& addFile(const std::string& path, Bytes data = {});
  // Adds a folder and the folders above it.
  void addDir(const std::string& path);

  std::map<std::string, File> files;
  std::set<std::string> dirs;
  std::map<std::string, int> statErrors;  // path -> error number of every call on it
  int writeError = 0;                      // the error number of every write (0: writes work)
  std::map<std::string, int> writeErrors;  // path -> error number of writes there (a read-only file)
  int reads = 0;                           // readFile calls

  bool fileExists(const std::string& path) override;
  bool dirExists(const std::string& path) override;
  FileInfo fileInfo(const std::string& path) override;
  ReadResult readFile(const std::string& path) override;
  FsError writeFileAtomic(const std::string& path, const Bytes& data) override;
  FsError deleteFile(const std::string& path) override;
  FsError makeDir(const std::string& path) override;
  FsError removeDir(const std::string& path) override;
  std::vector<std::string> drives() override { return {"/"}; }
  ListResult listDirs(const std::string& path) override;
  ListResult listFiles(const std::string& path, const std::string& pattern) override;
  std::string currentDir() override { return cwd_; }
  FsError setCurrentDir(const std::string& path) override;

 private:
  // The path without a trailing separator ("/" stays), or "" for a name that is no absolute path.
  static std::string norm(const std::string& path);
  static std::string parentOf(const std::string& path);
  // 53 when the folder is there, 76 when not; the path's own status error when set.
  FsError missing(const std::string& path) const;
  std::vector<std::string> children(const std::string& dir, bool wantDirs) const;
  std::string cwd_ = "/";
};

}  // namespace zephyra::platform
