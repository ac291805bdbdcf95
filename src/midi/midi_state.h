#pragma once
// MIDI settings and device state (owned by the MIDI subsystem).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace zephyra {

struct MidiState {
  // settings
  int MidiEnabled = 1;  // 1 = MIDI functions on
  std::string SynthType = "Roland JX-8P";
  int MidiChannel = 1;  // 1..16
  int ChannelA = 1, ChannelB = 2;
  int AutoSend = 1, AutoPlay = 1;
  int StartMidiSetup = 0;
  // Set while the start-up's device part waits for the MIDI system (a JACK server still
  // answering): an open of the output or the input calls it first, which finishes that part.
  std::function<void()> awaitDevices;

  // The output's device, handle and running status are the MidiOut's (midi/midi_out.h).

  // input
  int hMidiIn = -1;
  int MidiInDevice = 0;  // the first device until the settings name another
  // The built-in JX-8P was chosen by the start-up itself (no port, none configured), not by the
  // user: MIDI Setup shows no selection for it, so that closing it does not write the choice.
  bool InDeviceAutomatic = false, OutDeviceAutomatic = false;
  std::array<platform::MidiInBuffer, 4> InBuffers{};
  std::string ShortInText, LongInText;
  // Where the system-exclusive bytes received into LongInText stand: outside a message, inside
  // one, or after the end of the one that LongInText holds (the rest waits for no reader).
  enum class SysExPhase { Outside, Inside, Complete };
  SysExPhase LongInPhase = SysExPhase::Outside;
  int ReceiveMode = 0;
  std::string ReceiveSavedName;  // ToneName when receive mode started ("Waiting..." is shown)
  int ReceiveSavedAutoSend = 0;  // AutoSend when receive mode started (0 while waiting)

  // device tables (names as the platform gives them)
  std::vector<std::string> OutDevices, InDevices;
};

}  // namespace zephyra
