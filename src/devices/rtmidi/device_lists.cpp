/*
 * Each count chooses a MIDI system, reads the port names of one direction from it and stores them.
 * A device id is a position in that stored list, so it keeps its meaning until the same direction
 * is read again. JACK names come from the kept client, ALSA names from an RtMidi probe that lives
 * only for the enumeration; our own ports are left out of both.
 */
#include "devices/rtmidi/device_lists.h"

#include <unistd.h>

#include <memory>

#include "devices/rtmidi/jack_ports.h"

namespace zephyra::platform::rtmidi {

namespace {

bool alsaSequencerPresent() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

}  // namespace

int DeviceLists::count(bool output, bool portsOpen) {
  list(output) = enumerate(output, portsOpen);
  return static_cast<int>(list(output).size());
}

int DeviceLists::name(bool output, int id, std::string& name) const {
  const std::vector<std::string>& names = list(output);
  if (id < 0 || id >= static_cast<int>(names.size())) return mmsys::BadDeviceId;
  name = names[static_cast<std::size_t>(id)];
  return mmsys::NoError;
}

int DeviceLists::wanted(bool output, int id, bool portsOpen, std::string& name) {
  // An empty list is read again on each call, whether it was never read or came out empty last
  // time; a filled one is left alone, so the id still fits what the caller was shown.
  if (list(output).empty()) list(output) = enumerate(output, portsOpen);
  if (current_ == Api::None) return mmsys::BadDeviceId;
  return this->name(output, id, name);
}

constexpr const char* kWatchClientName = JackHelper::KeptClientName;

void DeviceLists::openEarly(Api requested) {
  // Follows the order of chooseApi: Auto turns to JACK only when ALSA is not compiled in or its
  // sequencer device cannot be read and written.
  const bool jack = requested == Api::Jack || (requested == Api::Auto && !(compiled(RtMidi::LINUX_ALSA) && alsaSequencerPresent()));
  if (jack && compiled(RtMidi::UNIX_JACK)) JackHelper::openEarly(kWatchClientName);
}

bool DeviceLists::jackAnswers() {
  // Closing first lets the test below open a new client instead of keeping one tied to the dead
  // server.
  if (jack_.serverGone()) jack_.close();
  if (!jack_.isOpen()) jack_.open(kWatchClientName);
  return jack_.isOpen();
}

void DeviceLists::forgetGoneServer() {
  if (jack_.serverGone()) jack_.close();
}

Api DeviceLists::chooseApi(bool portsOpen) {
  if (portsOpen && current_ != Api::None) return current_;  // keep the system of the open ports
  switch (requested_) {
    case Api::Alsa:
      return compiled(RtMidi::LINUX_ALSA) ? Api::Alsa : Api::None;
    case Api::Jack:
      return compiled(RtMidi::UNIX_JACK) && jackAnswers() ? Api::Jack : Api::None;
    case Api::None:
      return Api::None;
    case Api::Auto:
      break;
  }
  if (compiled(RtMidi::LINUX_ALSA) && alsaSequencerPresent()) return Api::Alsa;
  if (compiled(RtMidi::UNIX_JACK) && jackAnswers()) return Api::Jack;
  return Api::None;
}

std::vector<std::string> DeviceLists::enumerate(bool output, bool portsOpen) {
  current_ = chooseApi(portsOpen);
  std::vector<std::string> names;
  if (current_ != Api::Jack) jack_.close();  // the open ports keep theirs
  if (current_ == Api::None) return names;
  if (current_ == Api::Jack) {
    // Ports open keep the system; a server that went away meanwhile may be back.
    if (!jackAnswers()) return names;
    for (const std::string& port : jack_.midiPorts(output))
      if (!ownPort(port)) names.push_back(port);
    return names;
  }
  try {
    std::unique_ptr<RtMidiOut> outProbe;  // RtMidi itself cannot be destroyed through its base
    std::unique_ptr<RtMidiIn> inProbe;
    RtMidi* probe;
    if (output)
      probe = (outProbe = std::make_unique<RtMidiOut>(rtApi(current_), kClientName)).get();
    else
      probe = (inProbe = std::make_unique<RtMidiIn>(rtApi(current_), kClientName)).get();
    // From here on RtMidi reports errors to this callback instead of throwing; the constructors
    // above run before it is set and can still throw.
    probe->setErrorCallback(ignoreRtMidiError, nullptr);
    const unsigned n = probe->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
      const std::string stable = RtMidiDevices::stableName(probe->getPortName(i), current_);
      // A port that vanished after getPortCount gives an empty name. Skipped ports shift the
      // positions, so an id is not RtMidi's port number.
      if (stable.empty() || ownPort(stable)) continue;
      names.push_back(stable);
    }
  } catch (const RtMidiError&) {
    names.clear();
  }
  return names;
}

}  // namespace zephyra::platform::rtmidi

namespace zephyra::platform {

std::string RtMidiDevices::stableName(const std::string& name, Api api) {
  if (api != Api::Alsa) return name;
  // RtMidi appends the sequencer address: "client name:port name 128:0".
  const auto blank = name.rfind(' ');
  if (blank == std::string::npos) return name;
  // With "Synth:Port 1 128:0" the last blank is at 12, the address is "128:0" and "Synth:Port 1"
  // is returned. Without an address the last word "1" has no colon, and the name stays whole.
  const std::string_view address = std::string_view(name).substr(blank + 1);
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !rtmidi::allDigits(address.substr(0, colon)) ||
      !rtmidi::allDigits(address.substr(colon + 1)))
    return name;
  return name.substr(0, blank);
}

}  // namespace zephyra::platform
