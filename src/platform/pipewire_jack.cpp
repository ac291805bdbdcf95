#include "platform/pipewire_jack.h"

#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zephyra::platform {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool isSocket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket that a server listens on (a stale one left by a killed server refuses the connect).
bool answers(const std::string& path) {
  if (!isSocket(path)) return false;
  sockaddr_un addr{};
  // The path and its terminating null must both fit in sun_path, hence >= and the + 1 in the copy.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

bool onPath(const std::string& path, const std::string& dir) {
  std::stringstream s(path);
  std::string part;
  while (std::getline(s, part, ':'))
    if (part == dir || part == dir + "/") return true;
  return false;
}

}  // namespace

JackLibraryFacts currentJackLibraryFacts() {
  JackLibraryFacts f;
  f.alsaSequencer = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
  // jackd listens on /dev/shm/jack_<server>_<uid>_0 (the server named by JACK_DEFAULT_SERVER, else
  // "default").
  std::string server = env("JACK_DEFAULT_SERVER");
  if (server.empty()) server = "default";
  f.jackdRunning = answers("/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0");
  std::string runtime = env("PIPEWIRE_RUNTIME_DIR");
  if (runtime.empty()) runtime = env("XDG_RUNTIME_DIR");
  std::string remote = env("PIPEWIRE_REMOTE");
  if (remote.empty()) remote = "pipewire-0";
  // An absolute remote name is taken as it is; otherwise "pipewire-0" under /run/user/1000 becomes
  // /run/user/1000/pipewire-0.
  f.pipewireRunning = !runtime.empty() && isSocket(remote.front() == '/' ? remote : runtime + "/" + remote);
  glob_t g{};
  if (::glob("/usr/lib/*/pipewire-0.3/jack/libjack.so.0", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    const std::string lib = g.gl_pathv[0];
    // Cuts the file name off the first match, since the search path takes folders.
    f.pipewireJackDir = lib.substr(0, lib.rfind('/'));
  } else if (::access("/usr/lib/pipewire-0.3/jack/libjack.so.0", R_OK) == 0) {
    f.pipewireJackDir = "/usr/lib/pipewire-0.3/jack";
  }
  ::globfree(&g);
  f.libraryPath = env("LD_LIBRARY_PATH");
  f.alreadyRestarted = !env(kPipeWireRestartMarker).empty();
  return f;
}

std::string pipewireLibraryPath(const JackLibraryFacts& f) {
  if (f.alreadyRestarted || f.alsaSequencer || f.jackdRunning || !f.pipewireRunning || f.pipewireJackDir.empty())
    return {};
  if (onPath(f.libraryPath, f.pipewireJackDir)) return {};  // started through pw-jack
  // Existing entries stay behind the new folder, so other libraries found through them still load.
  return f.libraryPath.empty() ? f.pipewireJackDir : f.pipewireJackDir + ":" + f.libraryPath;
}

std::string ThisExecutable() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

void restartOnPipeWireJackIfNeeded(char** argv) {
  const std::string path = pipewireLibraryPath(currentJackLibraryFacts());
  if (path.empty() || !argv || !argv[0]) return;
  // The file itself, not /proc/self/exe: the process is named after the file it runs, and
  // `pgrep -x zephyra` must still find it.
  const std::string self = ThisExecutable();
  if (self.empty()) return;
  ::setenv("LD_LIBRARY_PATH", path.c_str(), 1);
  ::setenv(kPipeWireRestartMarker, "1", 1);
  ::execv(self.c_str(), argv);
  // The restart failed: go on with the system's libjack.
  ::unsetenv(kPipeWireRestartMarker);
}

}  // namespace zephyra::platform
