#pragma once
// The classic profile (INI) functions, on the program's own small reader and writer:
// sections in [brackets], key=value lines, names compared case-insensitively. A missing file,
// section or key gives the default. Writing creates the file when needed, replaces the key's
// value in place and keeps every other line, comment and the key order.
#include <string>

#include "platform/fs.h"

namespace zephyra::platform {

class Profile {
 public:
  explicit Profile(FileSystem& fs) : fs_(fs) {}
  std::string read(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& defaultValue);
  // False when the file could not be written. A value holding a line break is refused (false):
  // it would split the line and plant keys of its own.
  bool write(const std::string& file, const std::string& section, const std::string& key,
             const std::string& value);
  // Why the last write failed: the file system's error (0 after a write that worked, and after
  // one refused for its section, key or value).
  const FsError& lastError() const { return lastError_; }

  // The pure parts, on file contents (for tests and fuzzing).
  static std::string readFrom(const std::string& contents, const std::string& section,
                              const std::string& key, const std::string& defaultValue);
  static std::string writeInto(const std::string& contents, const std::string& section,
                               const std::string& key, const std::string& value);

 private:
  FileSystem& fs_;
  FsError lastError_;
};

}  // namespace zephyra::platform
