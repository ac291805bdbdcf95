#pragma once
// Enumeration: which system is in use, and the lists of the devices in each direction by their
// stable names, read afresh by each count and kept until the next one.
#include <string>
#include <vector>

#include "platform/rtmidi/rtmidi_support.h"

namespace zephyra::platform::rtmidi {

class DeviceLists {
 public:
  explicit DeviceLists(Api requested) : requested_(requested) {}

  // The system in use since the last enumeration (None before the first one).
  Api current() const { return current_; }

  // Reads the list of one direction afresh and counts it. The system is chosen again unless
  // ports are open (they keep theirs).
  int count(bool output, bool portsOpen);
  // The name of device id in the list of the last count: 0 or BadDeviceId.
  int name(bool output, int id, std::string& name) const;
  // The name to open for device id (a list not read yet is read first): 0 or BadDeviceId (also
  // without a system).
  int wanted(bool output, int id, bool portsOpen, std::string& name);

 private:
  Api chooseApi(bool portsOpen) const;
  std::vector<std::string> enumerate(bool output, bool portsOpen);
  std::vector<std::string>& list(bool output) { return output ? outNames_ : inNames_; }
  const std::vector<std::string>& list(bool output) const { return output ? outNames_ : inNames_; }

  Api requested_;
  Api current_ = Api::None;
  std::vector<std::string> outNames_, inNames_;  // the lists of the last count
};

}  // namespace zephyra::platform::rtmidi
