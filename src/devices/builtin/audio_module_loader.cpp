#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "devices/builtin/audio_module.h"

namespace zephyra::platform {

namespace {

std::string selfPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// Where the module is: in the build tree for a program of the build tree, else in the installed
// library folder, found from the program's own folder (the package installs under another prefix
// than the build was configured with).
std::string modulePath() {
  const std::string self = selfPath();
  const std::string build = ZEPHYRA_BUILD_DIR;
  if (!build.empty() && self.rfind(build + "/", 0) == 0) return ZEPHYRA_AUDIO_MODULE_BUILD_PATH;
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return ZEPHYRA_AUDIO_MODULE_INSTALL_PATH;
  return self.substr(0, slash + 1) + ZEPHYRA_AUDIO_MODULE_FROM_BINDIR;
}

}  // namespace

AudioModule* LoadAudioModule(std::string* why) {
  static std::mutex m;
  static AudioModule* module = nullptr;
  static std::string error;
  static bool tried = false;
  std::lock_guard lock(m);
  if (!tried) {
    tried = true;
    const std::string path = modulePath();
    // Kept for the rest of the process: its threads and libraries may still be in use at the end.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* e = ::dlerror();
      error = "the audio module could not be loaded (" + std::string(e ? e : path) + ")";
    } else if (auto entry = reinterpret_cast<AudioModuleEntry>(::dlsym(handle, AudioModuleEntryName))) {
      module = entry();
    } else {
      error = "the audio module " + path + " is not this program's";
    }
  }
  if (!module && why) *why = error;
  return module;
}

}  // namespace zephyra::platform
