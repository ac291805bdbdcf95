// The real file system on POSIX calls, with errno mapped onto the classic error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fs.h"

namespace zephyra::platform {

std::string FileSystem::errorText(int number) {
  switch (number) {
    case 0: return {};
    case fserr::OutOfMemory: return "Out of memory";
    case 11: return "Division by zero";
    case fserr::BadFileName: return "Bad file name or number";
    case fserr::FileNotFound: return "File not found";
    case fserr::DiskFull: return "Disk full";
    case fserr::DeviceUnavailable: return "Device unavailable";
    case fserr::PermissionDenied: return "Permission denied";
    case fserr::PathFileAccess: return "Path/File access error";
    case fserr::PathNotFound: return "Path not found";
    default: return "Application-defined or object-defined error";
  }
}

FsError FileSystem::fromErrno(int err) {
  switch (err) {
    case 0: return {};
    case ENOENT: return error(fserr::FileNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return error(fserr::PermissionDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the largest file the system or the user's limit allows
      return error(fserr::DiskFull);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return error(fserr::BadFileName);
    case EIO:
    case ENXIO:
    case ENODEV: return error(fserr::DeviceUnavailable);
    case ENOMEM: return error(fserr::OutOfMemory);
    default:  // ENOTEMPTY, EEXIST, EISDIR, ENOTDIR, ELOOP, EBUSY, ...
      return error(fserr::PathFileAccess);
  }
}

namespace {

bool badName(const std::string& path) { return path.empty() || path.find('\0') != std::string::npos; }

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string parentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT on a file: "File not found" when its folder exists, "Path not found" when not.
FsError fileError(int err, const std::string& path) {
  if (err == ENOENT && !isDir(parentOf(path))) return FileSystem::error(fserr::PathNotFound);
  return FileSystem::fromErrno(err);
}

// ENOENT on a folder operation: the path is not there.
FsError dirError(int err) {
  if (err == ENOENT) return FileSystem::error(fserr::PathNotFound);
  return FileSystem::fromErrno(err);
}

int closeKeepErrno(int fd) {
  int saved = errno;
  int r = ::close(fd);
  errno = saved;
  return r;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool lessNoCase(const std::string& a, const std::string& b) {
  auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // same letters: a stable order by exact case
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool allOf(const std::string& s, std::size_t from, std::size_t to, bool hex) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The process id in the name of a temporary file of writeFileAtomic (".<name>.<pid>.<count>.<hex>.tmp"),
// or 0 when the name is not one of them.
pid_t tempFilePid(const std::string& name) {
  constexpr std::size_t suffix = 4;  // ".tmp"
  if (name.size() < 2 + 7 + suffix || name[0] != '.' || name.compare(name.size() - suffix, suffix, ".tmp") != 0)
    return 0;
  const std::size_t end = name.size() - suffix;
  const std::size_t hexDot = name.rfind('.', end - 1);
  if (hexDot == std::string::npos || hexDot < 2 || !allOf(name, hexDot + 1, end, true) || end - hexDot - 1 > 6)
    return 0;
  const std::size_t countDot = name.rfind('.', hexDot - 1);
  if (countDot == std::string::npos || countDot < 2 || !allOf(name, countDot + 1, hexDot, false)) return 0;
  const std::size_t pidDot = name.rfind('.', countDot - 1);
  if (pidDot == std::string::npos || pidDot < 2 || countDot - pidDot - 1 > 9 || !allOf(name, pidDot + 1, countDot, false))
    return 0;
  const long pid = std::strtol(name.c_str() + pidDot + 1, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A temporary file that a save killed before its rename left behind: our own kind of name, a
// regular file of this user, and its process is gone.
bool staleTempFile(int dirFd, const std::string& name) {
  const pid_t pid = tempFilePid(name);
  if (pid == 0 || pid == ::getpid()) return false;
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the stale temporary files of `folder` (see staleTempFile); nothing else is touched.
void removeStaleTempFiles(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int saved = errno;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (staleTempFile(::dirfd(d), name)) (void)::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
  errno = saved;
}

// Entries of a folder, without "." and "..", hidden (dot) entries left out like a file dialog does.
FsError readDir(const std::string& path, std::vector<std::string>& dirs, std::vector<std::string>& files) {
  if (badName(path)) return FileSystem::error(fserr::BadFileName);
  DIR* d = ::opendir(path.c_str());
  if (!d) return dirError(errno);
  std::string base = path;
  if (base.back() != '/') base += '/';
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!name.empty() && name[0] == '.' && staleTempFile(::dirfd(d), name)) (void)::unlinkat(::dirfd(d), name.c_str(), 0);
    errno = 0;
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    if (::stat((base + name).c_str(), &st) != 0) {
      errno = 0;  // a dangling link or a vanished entry: skipped, not an error of the listing
      continue;
    }
    if (S_ISDIR(st.st_mode))
      dirs.push_back(name);
    else if (S_ISREG(st.st_mode))
      files.push_back(name);
  }
  int err = errno;
  ::closedir(d);
  if (err) return FileSystem::fromErrno(err);
  return {};
}

// One field of /proc/self/mounts with its octal escapes (\040 for a blank) decoded.
std::string unescapeMountField(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool pseudoFileSystem(const std::string& type) {
  static const char* const kinds[] = {
      "proc",      "sysfs",     "devtmpfs",  "devpts",     "tmpfs",     "ramfs",      "cgroup",
      "cgroup2",   "securityfs", "debugfs",  "tracefs",    "pstore",    "bpf",        "mqueue",
      "hugetlbfs", "configfs",  "fusectl",   "autofs",     "binfmt_misc", "efivarfs", "overlay",
      "squashfs",  "nsfs",      "rpc_pipefs", "fuse.gvfsd-fuse", "fuse.portal", "selinuxfs"};
  for (const char* k : kinds)
    if (type == k) return true;
  return false;
}

bool under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative matching with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PosixFileSystem::fileExists(const std::string& path) {
  if (badName(path)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::dirExists(const std::string& path) { return !badName(path) && isDir(path); }

FileInfo PosixFileSystem::fileInfo(const std::string& path) {
  FileInfo info;
  if (badName(path)) {
    info.error = error(fserr::BadFileName);
    return info;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A folder part that is a file ("a.syx/b") means the path is not there, as a missing one does.
    info.error = errno == ENOTDIR ? error(fserr::PathNotFound) : fileError(errno, path);
    return info;
  }
  info.isFile = S_ISREG(st.st_mode);
  info.isDir = S_ISDIR(st.st_mode);
  if (info.isFile && st.st_size > 0) info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}

ReadResult PosixFileSystem::readFile(const std::string& path) {
  ReadResult r;
  if (badName(path)) {
    r.error = error(fserr::BadFileName);
    return r;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.error = fileError(errno, path);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = fromErrno(errno);
    ::close(fd);
    return r;
  }
  if (S_ISDIR(st.st_mode)) {
    r.error = error(fserr::PathFileAccess);
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {  // a device or a pipe is no file to load
    r.error = error(fserr::DeviceUnavailable);
    ::close(fd);
    return r;
  }
  try {
    if (st.st_size > 0) r.data.reserve(static_cast<std::size_t>(st.st_size));
    // The file as it was when opened: one that grows meanwhile (written to as it is read) is not
    // followed. A file that reports no size (as some kernel files do) is read up to 1 MiB.
    const std::size_t limit = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{1} << 20;
    std::uint8_t chunk[65536];
    while (r.data.size() < limit) {
      ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - r.data.size()));
      if (got < 0) {
        if (errno == EINTR) continue;
        r.error = fromErrno(errno);
        r.data.clear();
        break;
      }
      if (got == 0) break;
      r.data.insert(r.data.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    r.data.clear();
    r.data.shrink_to_fit();
    r.error = error(fserr::OutOfMemory);
  }
  ::close(fd);
  return r;
}

FsError PosixFileSystem::writeFileAtomic(const std::string& path, const Bytes& data) {
  if (badName(path) || baseOf(path).empty() || path.back() == '/') return error(fserr::BadFileName);

  // Write through a symbolic link to the file it names, so the link survives.
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return error(fserr::PathFileAccess);
  if (exists && !S_ISREG(st.st_mode)) return error(fserr::DeviceUnavailable);
  // The rename below would replace a file that its owner made read-only (the folder's write
  // permission is all a rename needs): such a file is refused as an open for writing would be.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fileError(errno, target);

  const std::string folder = parentOf(target);
  if (!isDir(folder)) {
    struct stat fst {};
    return ::stat(folder.c_str(), &fst) == 0 ? error(fserr::PathFileAccess) : error(fserr::PathNotFound);
  }

  // What a save that was killed before its rename left in this folder goes now.
  removeStaleTempFiles(folder);

  // A unique temporary name in the same folder, so the rename cannot cross file systems. The pid
  // in the name tells a later save whether the file's process is gone.
  static std::atomic<unsigned> counter{0};
  auto freshName = [&] {
    auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx.tmp", static_cast<int>(::getpid()), counter++, stamp & 0xffffff);
    std::string name = folder + "/." + baseOf(target) + suffix;
    if (name.size() - folder.size() > 255) name = folder + "/.zephyra" + suffix;  // keep the name short enough
    return name;
  };

  // The data goes into an unnamed file first where the file system has them (O_TMPFILE): a save
  // killed before the file is complete leaves nothing behind. It gets its temporary name only when
  // it is complete and synced, just before the rename.
  std::string temp;  // the temporary file's name, once it has one
  int fd = unnamedTempFiles ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  bool unnamed = fd >= 0;
  auto openNamed = [&]() -> FsError {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = freshName();
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) {
        const FsError e = fileError(errno, temp);
        temp.clear();
        return e;
      }
    }
    if (fd < 0) {
      temp.clear();
      return error(fserr::PathFileAccess);
    }
    return {};
  };
  if (!unnamed)
    if (FsError e = openNamed()) return e;

  auto fail = [&](int err) {
    if (fd >= 0) closeKeepErrno(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return fromErrno(err);
  };

  for (;;) {
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // keep the old file's permissions

    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      if (n == 0) return fail(ENOSPC);
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
    if (!unnamed) break;

    // Name the unnamed file: through /proc (what any user may do), else through the descriptor
    // itself (which needs the privilege to do so).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      temp = freshName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)
        err = 0;
      else
        err = errno;
    }
    if (err == 0) break;
    // It cannot be named here: write it again, through a named temporary file.
    temp.clear();
    ::close(fd);
    fd = -1;
    unnamed = false;
    if (FsError e = openNamed()) return e;
  }
  int c = ::close(fd);
  fd = -1;
  if (c != 0 && errno != EINTR) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; a folder that cannot be synced is no reason to fail now that
  // the new file is in place.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

FsError PosixFileSystem::deleteFile(const std::string& path) {
  if (badName(path)) return error(fserr::BadFileName);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return error(fserr::PathFileAccess);
  if (::unlink(path.c_str()) != 0) return fileError(errno, path);
  return {};
}

FsError PosixFileSystem::makeDir(const std::string& path) {
  if (badName(path)) return error(fserr::BadFileName);
  if (::mkdir(path.c_str(), 0777) != 0) return dirError(errno);
  return {};
}

FsError PosixFileSystem::removeDir(const std::string& path) {
  if (badName(path)) return error(fserr::BadFileName);
  if (::rmdir(path.c_str()) != 0) return dirError(errno);
  return {};
}

std::vector<std::string> PosixFileSystem::drives() {
  std::vector<std::string> out{"/"};
  std::vector<std::string> found;
  std::string home;
  if (const char* h = std::getenv("HOME")) home = h;
  std::string homeMount;  // the deepest mount point holding the home folder

  if (FILE* f = std::fopen("/proc/self/mounts", "re")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      char dev[1024], dir[1024], type[256];
      if (std::sscanf(line, "%1023s %1023s %255s", dev, dir, type) != 3) continue;
      std::string mountPoint = unescapeMountField(dir);
      std::string kind = type;
      if (mountPoint.empty() || mountPoint == "/" || pseudoFileSystem(kind)) continue;
      if (under(mountPoint, "/media") || under(mountPoint, "/mnt") || under(mountPoint, "/run/media")) {
        found.push_back(mountPoint);
      } else if (!home.empty() && (home == mountPoint || under(home, mountPoint))) {
        if (mountPoint.size() > homeMount.size()) homeMount = mountPoint;
      }
    }
    std::fclose(f);
  }
  if (!homeMount.empty()) found.push_back(homeMount);
  std::sort(found.begin(), found.end(), lessNoCase);
  for (auto& m : found)
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

ListResult PosixFileSystem::listDirs(const std::string& path) {
  ListResult r;
  std::vector<std::string> files;
  r.error = readDir(path, r.names, files);
  if (r.error) r.names.clear();
  std::sort(r.names.begin(), r.names.end(), lessNoCase);
  return r;
}

ListResult PosixFileSystem::listFiles(const std::string& path, const std::string& pattern) {
  ListResult r;
  std::vector<std::string> dirs, files;
  r.error = readDir(path, dirs, files);
  if (r.error) return r;

  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    auto semi = pattern.find(';', start);
    std::string one = trim(pattern.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (!one.empty()) patterns.push_back(one == "*.*" ? "*" : one);  // "*.*" also takes names without a dot
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (patterns.empty()) patterns.push_back("*");

  for (auto& f : files) {
    for (auto& pat : patterns) {
      if (wildcardMatch(pat, f)) {
        r.names.push_back(f);
        break;
      }
    }
  }
  std::sort(r.names.begin(), r.names.end(), lessNoCase);
  return r;
}

std::string PosixFileSystem::currentDir() {
  std::vector<char> buf(4096);
  for (int i = 0; i < 8; ++i) {
    if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) break;
    buf.resize(buf.size() * 2);
  }
  return "/";
}

FsError PosixFileSystem::setCurrentDir(const std::string& path) {
  if (badName(path)) return error(fserr::BadFileName);
  if (::chdir(path.c_str()) != 0) return dirError(errno);
  return {};
}

}  // namespace zephyra::platform
