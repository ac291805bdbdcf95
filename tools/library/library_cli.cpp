/*
 * Gives the subcommands their error messages, file access and number parsing. The two message
 * functions return the exit code, so a caller can print and leave in one statement; the file
 * functions print nothing and hand the reason back in error.
 */
#include "library_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zephyra::cli {

int usageError(std::string_view cmd, const std::string& what) {
  // A string_view need not end in a zero byte, so its length is passed along as the precision.
  std::fprintf(stderr, "zephyra-library %.*s: %s\nTry 'zephyra-library %.*s --help'.\n", static_cast<int>(cmd.size()),
               cmd.data(), what.c_str(), static_cast<int>(cmd.size()), cmd.data());
  return ExitUsage;
}

int fileError(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "zephyra-library: %s: %s\n", file.c_str(), what.c_str());
  return ExitFile;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  out.clear();
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the call before any data arrived; the read is simply repeated.
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    // Tone files are small; a file of many megabytes is not one.
    if (out.size() > (64u << 20)) {
      error = "file too large for a tone file";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The name stays in the target's folder because rename() cannot cross file systems: "out/a.syx"
  // in process 1234 gives "out/.a.syx.1234.tmp".
  const std::string tmp = (slash == std::string::npos ? std::string() : dir) + "." + base + "." +
                          std::to_string(::getpid()) + ".tmp";
  // O_EXCL makes the call fail when the temporary name exists, instead of writing into that file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    // write() may accept fewer bytes than asked for; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  // The data has to reach the disk before the rename makes it visible under the target's name.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::optional<double> parseNumber(std::string_view text, double lo, double hi) {
  const std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (end == s.c_str() || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> parseSeed(std::string_view text) {
  const std::string s(text);
  // strtoull accepts a minus sign and wraps the value, so "-1" would become 2^64-1.
  if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: "0x10" gives 16.
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (end == s.c_str() || *end != '\0' || errno != 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

}  // namespace zephyra::cli
