#include "platform/host.h"

#include "platform/fs.h"

namespace zephyra::platform {

std::string Host::settingsPath() {
  const std::string portable = programDirectory() + "/ZEPHYRA.INI";
  if (fs().fileExists(portable)) return portable;
  return configDirectory() + "/ZEPHYRA.INI";
}

}  // namespace zephyra::platform
