/*
 * Picks the settings file and carries out a termination request: the first one sets a flag, closes
 * open boxes, then runs the hook.
 */
#include "platform/host.h"

#include "platform/fs.h"

namespace zephyra::platform {

std::string Host::settingsPath() {
  const std::string portable = programDirectory() + "/ZEPHYRA.INI";
  if (fs().fileExists(portable)) return portable;
  return configDirectory() + "/ZEPHYRA.INI";
}

void Host::requestTerminate() {
  if (terminating_) return;
  // Set first, because runTerminateHook() returns at once while this is false.
  terminating_ = true;
  closeBoxes();
  runTerminateHook();
}

void Host::runTerminateHook() {
  if (!terminating_ || inTerminateHook_ || !onTerminate) return;
  // Clears the flag even if the hook throws; left set, it would block later runs.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{inTerminateHook_};
  inTerminateHook_ = true;
  std::function<void()> hook = onTerminate;  // the hook may replace itself
  hook();
}

MsgAnswer Host::terminateAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK: return MsgAnswer::OK;
    default: return MsgAnswer::Cancel;
  }
}

}  // namespace zephyra::platform
