#pragma once
// What the RtMidi output port, input port and enumeration share: our port names, RtMidi's
// systems and errors as the classic result codes, and opening a port on the chosen device.
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/midi_device.h"
#include "devices/rtmidi/rtmidi_devices.h"

namespace zephyra::platform::rtmidi {

using Api = RtMidiDevices::Api;
using Clock = std::chrono::steady_clock;

inline std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

constexpr const char* kClientName = "Zephyra";
constexpr const char* kOutPortName = "Zephyra Out";
constexpr const char* kInPortName = "Zephyra In";
constexpr const char* kKeyboardPortName = "Zephyra Keyboard In";

inline RtMidi::Api rtApi(Api api) { return api == Api::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }

// Whether this RtMidi was built with the system.
bool compiled(RtMidi::Api api);

// RtMidi's error kinds as the classic result codes; 0 for warnings.
int codeOf(RtMidiError::Type type);

// Collects the errors RtMidi reports through its callback (which replaces its exceptions).
struct ErrorSink {
  std::atomic<int> code{0};          // first error since the last take()
  std::atomic<bool> sending{false};  // set around sendMessage: RtMidi reports lost messages as warnings
  std::atomic<bool> warned{false};
  int take() { return code.exchange(0); }
};

void onRtMidiError(RtMidiError::Type type, const std::string& text, void* sink);
void ignoreRtMidiError(RtMidiError::Type type, const std::string& text, void* unused);

bool allDigits(std::string_view s);

// Our own ports ("Zephyra:Zephyra Out", "Zephyra-01:Zephyra Keyboard In"; JACK numbers a second
// client "Zephyra-01") are no devices.
bool ownPort(std::string_view stable);

// Bytes of a short message by its status (0: not a short message).
std::size_t shortLength(std::uint8_t status);

// The port's number in RtMidi's list now (-1: not there): the list may have changed since the
// program counted it.
int portIndex(RtMidi& rt, const std::string& wanted, Api api);

// Makes the RtMidi object of one direction, reporting to `errors`, and finds the wanted device in
// its list: 0 or the error code.
template <class Rt>
int makeRtMidi(Api api, const std::string& wanted, ErrorSink& errors, std::unique_ptr<Rt>& rt, unsigned& index) {
  try {
    rt = std::make_unique<Rt>(rtApi(api), kClientName);
  } catch (const RtMidiError& e) {
    return codeOf(e.getType()) ? codeOf(e.getType()) : mmsys::Error;
  }
  rt->setErrorCallback(onRtMidiError, &errors);
  const int i = portIndex(*rt, wanted, api);
  errors.take();
  if (i < 0) return mmsys::BadDeviceId;
  index = static_cast<unsigned>(i);
  return mmsys::NoError;
}

class JackHelper;

// Opens RtMidi's port `index` as our port `portName` and, under JACK (jack open), makes it connect
// to the wanted device and nothing else (ours: our port's full name, when it could be told apart).
// 0 or the error code; the caller cleans up. portName: another name for our port.
int openOnDevice(RtMidi& rt, ErrorSink& errors, unsigned index, bool output, const std::string& wanted,
                 const JackHelper& jack, std::string* ours = nullptr, const char* portName = nullptr);

}  // namespace zephyra::platform::rtmidi
