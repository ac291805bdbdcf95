/*
 * Translates between RtMidi and the rest of the MIDI code: error kinds to mmsys codes, port names
 * to list numbers, status bytes to message lengths. Errors take two steps: onRtMidiError records a
 * code in the ErrorSink it was registered with, and the calling code reads it with take() after
 * the RtMidi call. To open a device, makeRtMidi finds its number through portIndex, then
 * openOnDevice opens that port and has the JackHelper settle its connections.
 */
#include "devices/rtmidi/rtmidi_support.h"

#include <algorithm>
#include <vector>

#include "devices/rtmidi/jack_ports.h"

namespace zephyra::platform::rtmidi {

bool compiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

int codeOf(RtMidiError::Type type) {
  switch (type) {
    case RtMidiError::WARNING:
    case RtMidiError::DEBUG_WARNING:
      return mmsys::NoError;
    case RtMidiError::NO_DEVICES_FOUND:
    case RtMidiError::INVALID_DEVICE:
      return mmsys::BadDeviceId;
    case RtMidiError::MEMORY_ERROR:
      return mmsys::NoMem;
    case RtMidiError::INVALID_PARAMETER:
      return mmsys::InvalParam;
    default:
      return mmsys::Error;
  }
}

void onRtMidiError(RtMidiError::Type type, const std::string&, void* user) {
  auto* sink = static_cast<ErrorSink*>(user);
  int c = codeOf(type);
  // codeOf gives 0 for a warning, so without the sending flag a message lost inside sendMessage
  // would pass as sent.
  if (c == 0 && sink->sending.load()) c = mmsys::NotReady;  // the message did not go out
  if (c == 0) {
    sink->warned.store(true);
    return;
  }
  // The exchange succeeds only while the code is still 0, so a later error cannot overwrite the
  // first one before take() clears it.
  int expected = 0;
  sink->code.compare_exchange_strong(expected, c);
}

void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ownPort(std::string_view stable) {
  const auto colon = stable.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view client = stable.substr(0, colon), port = stable.substr(colon + 1);
  if (port != kOutPortName && port != kInPortName && port != kKeyboardPortName) return false;
  const std::string_view base = kClientName;
  if (client.substr(0, base.size()) != base) return false;
  const std::string_view rest = client.substr(base.size());
  // "Zephyra-01:Zephyra In" leaves "-01" and counts as ours; "Zephyra-:Zephyra In" does not,
  // because allDigits refuses an empty string.
  return rest.empty() || (rest.front() == '-' && allDigits(rest.substr(1)));
}

std::size_t shortLength(std::uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF0:
    case 0xF7:
      return 0;
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;
  }
}

int portIndex(RtMidi& rt, const std::string& wanted, Api api) {
  const unsigned n = rt.getPortCount();
  for (unsigned i = 0; i < n; ++i)
    if (RtMidiDevices::stableName(rt.getPortName(i), api) == wanted) return static_cast<int>(i);
  return -1;
}

int openOnDevice(RtMidi& rt, ErrorSink& errors, unsigned index, bool output, const std::string& wanted,
                 const JackHelper& jack, std::string* ours, const char* portName) {
  // Must be read before openPort: connectExactly needs the list in which the port opened here is
  // still missing.
  const std::vector<std::string> before = jack.ownPorts(output);
  rt.openPort(index, portName ? portName : output ? kOutPortName : kInPortName);
  if (const int e = errors.take()) return e;
  if (!rt.isPortOpen()) return mmsys::Error;
  if (!jack.connectExactly(before, output, wanted, ours)) return mmsys::BadDeviceId;
  return mmsys::NoError;
}

}  // namespace zephyra::platform::rtmidi
