#pragma once
// Enumeration: which system is in use, and the lists of the devices in each direction by their
// stable names, read afresh by each count and kept until the next one. Under JACK the lists come
// from our one kept client (jack()), which the open ports share.
#include <string>
#include <vector>

#include "devices/rtmidi/jack_ports.h"
#include "devices/rtmidi/rtmidi_support.h"

namespace zephyra::platform::rtmidi {

class DeviceLists {
 public:
  explicit DeviceLists(Api requested) : requested_(requested) {}

  // The system in use since the last enumeration (None before the first one).
  Api current() const { return current_; }

  // When the first count will look for a JACK server (the system requested is JACK, or Auto
  // without an ALSA sequencer), starts opening our kept client now on a thread of its own
  // (JackHelper::openEarly); the first count takes it.
  static void openEarly(Api requested);

  // Reads the list of one direction afresh and counts it. The system is chosen again unless
  // ports are open (they keep theirs).
  int count(bool output, bool portsOpen);
  // The name of device id in the list of the last count: 0 or BadDeviceId.
  int name(bool output, int id, std::string& name) const;
  // The name to open for device id (a list not read yet is read first): 0 or BadDeviceId (also
  // without a system).
  int wanted(bool output, int id, bool portsOpen, std::string& name);

  // Our JACK client (not open when JACK is not in use or no server answered).
  const JackHelper& jack() const { return jack_; }
  // Lets go of a client whose server has gone (it closes once no port shares it any more), so
  // that none of ours is left on a server that starts again under the same name.
  void forgetGoneServer();

 private:
  Api chooseApi(bool portsOpen);
  // Whether a JACK server answers, through the kept client (opened, or opened again after its
  // server went away, as needed).
  bool jackAnswers();
  std::vector<std::string> enumerate(bool output, bool portsOpen);
  std::vector<std::string>& list(bool output) { return output ? outNames_ : inNames_; }
  const std::vector<std::string>& list(bool output) const { return output ? outNames_ : inNames_; }

  Api requested_;
  Api current_ = Api::None;
  std::vector<std::string> outNames_, inNames_;  // the lists of the last count
  JackHelper jack_;
};

}  // namespace zephyra::platform::rtmidi
