#pragma once
// The file system as the program sees it. Errors carry the classic error numbers and texts:
// 52 bad file name, 53 file not found, 61 disk full, 68 device unavailable, 70 permission denied,
// 75 path/file access error, 76 path not found, 7 out of memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zephyra::platform {

struct FsError {
  int number = 0;    // 0 = no error
  std::string text;  // the classic text for the number
  explicit operator bool() const { return number != 0; }
};

namespace fserr {
inline constexpr int OutOfMemory = 7, BadFileName = 52, FileNotFound = 53, DiskFull = 61,
                     DeviceUnavailable = 68, PermissionDenied = 70, PathFileAccess = 75, PathNotFound = 76,
                     DialogCancelled = 32755;
}

struct ReadResult {
  FsError error;
  Bytes data;
};

// What the file system's status call tells about a path; nothing of the file is read.
struct FileInfo {
  FsError error;          // the path cannot be examined: 53 / 76 when it is not there, 70 ...
  bool isFile = false;    // a regular file (a link counts as what it names)
  bool isDir = false;
  std::uint64_t size = 0;  // of a file, in bytes
};

struct ListResult {
  FsError error;
  std::vector<std::string> names;  // names only (no folder), sorted case-insensitively
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The classic text of an error number ("File not found", "Disk full", ...).
  static std::string errorText(int number);
  static FsError error(int number) { return FsError{number, errorText(number)}; }
  // Maps an errno value onto the classic numbers.
  static FsError fromErrno(int err);

  static char separator() { return '/'; }

  // True for an existing file; a folder gives false.
  virtual bool fileExists(const std::string& path) = 0;
  virtual bool dirExists(const std::string& path) = 0;
  // The status of a path (stat): kind and size; a path that is not there gives 53 (76 when its
  // folder is not there either).
  virtual FileInfo fileInfo(const std::string& path) = 0;
  virtual ReadResult readFile(const std::string& path) = 0;
  // Writes a temporary file in the same folder, flushes it, then renames it over `path`:
  // the old file survives any failure.
  virtual FsError writeFileAtomic(const std::string& path, const Bytes& data) = 0;
  virtual FsError deleteFile(const std::string& path) = 0;
  virtual FsError makeDir(const std::string& path) = 0;
  // Fails for a folder that is not empty.
  virtual FsError removeDir(const std::string& path) = 0;
  // Roots and mounted volumes ("/", "/media/usb", ...).
  virtual std::vector<std::string> drives() = 0;
  virtual ListResult listDirs(const std::string& path) = 0;
  // Files of `path` matching `pattern` ("*.syx"; case-insensitive; several patterns with ';').
  virtual ListResult listFiles(const std::string& path, const std::string& pattern) = 0;
  virtual std::string currentDir() = 0;
  virtual FsError setCurrentDir(const std::string& path) = 0;
};

// The real file system (POSIX), used by the program and by tests on temporary folders.
// writeFileAtomic writes through an unnamed temporary file where the file system has them;
// elsewhere through a named one, ".<name>.<pid>.<count>.<hex>.tmp" beside the target. Such a
// named file that a killed save left behind (its process is gone) is removed when the program
// next saves into or lists that folder.
class PosixFileSystem : public FileSystem {
 public:
  // False: always the named temporary file (tests of the file systems that have no unnamed ones).
  bool unnamedTempFiles = true;

  bool fileExists(const std::string& path) override;
  bool dirExists(const std::string& path) override;
  FileInfo fileInfo(const std::string& path) override;
  ReadResult readFile(const std::string& path) override;
  FsError writeFileAtomic(const std::string& path, const Bytes& data) override;
  FsError deleteFile(const std::string& path) override;
  FsError makeDir(const std::string& path) override;
  FsError removeDir(const std::string& path) override;
  std::vector<std::string> drives() override;
  ListResult listDirs(const std::string& path) override;
  ListResult listFiles(const std::string& path, const std::string& pattern) override;
  std::string currentDir() override;
  FsError setCurrentDir(const std::string& path) override;
};

// Matches a classic wildcard pattern (* and ?), case-insensitively.
bool wildcardMatch(const std::string& pattern, const std::string& name);

// True when the path names a file that can be opened for reading (a trailing separator is
// ignored). Folders, empty paths and unreadable files give false.
// True when the path names a file (a trailing separator is ignored), from the file system's
// status call; nothing is read. Folders and empty paths give false; a file without read
// permission gives true (its read reports the error).
bool FileExists(FileSystem& fs, const std::string& path);
// The file system's status of the path (a trailing separator is ignored; an empty path is not
// found).
FileInfo FileStatus(FileSystem& fs, const std::string& path);
// Tone and sequence files larger than this are no such files: they are refused before anything
// is read.
inline constexpr std::uint64_t MaxLoadFileSize = 16u * 1024 * 1024;
// The error number of a file refused for its size (its text: "File too large (more than 16 MB)").
inline constexpr int FileTooLarge = 32756;
// The error number of a path that names a device, a pipe or a socket: no file to read (its text:
// "Not a file (a device or a pipe)"). Reading one would wait for ever or never end.
inline constexpr int NotARegularFile = 32757;
// Whether a tone or sequence file may be read, from its status alone: no error; 53 "File not
// found" for a path that names no file (a folder, a missing path); NotARegularFile for a
// device, a pipe or a socket; the status call's own error (70 "Permission denied" for a folder
// that may not be searched, 75 for a loop of links); FileTooLarge for a file over
// MaxLoadFileSize. The loads show 53, NotARegularFile and FileTooLarge as the error's text, ": "
// and the path.
FsError FileToLoad(FileSystem& fs, const std::string& path);

}  // namespace zephyra::platform

namespace zephyra {
// The path without blanks at both ends, ending with the separator.
std::string AddBackslash(const std::string& path);
}  // namespace zephyra
