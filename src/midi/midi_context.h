#pragma once
// What the MIDI layer works on: the host, the MIDI settings and input state, the output, and the
// hook through which received bytes go up. The shell's Program is one; a test may build one
// on a headless host alone.
#include <functional>

#include "midi/midi_out.h"
#include "midi/midi_state.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/midi_device.h"
#include "platform/types.h"
#include "platform/ui.h"

namespace zephyra {

class MidiContext {
 public:
  explicit MidiContext(platform::Host& h) : host(h), midiOut(midi, h) {}
  MidiContext(const MidiContext&) = delete;
  MidiContext& operator=(const MidiContext&) = delete;

  platform::Host& host;
  platform::FileSystem& fs() { return host.fs(); }
  ui::Ui& ui() { return host.ui(); }
  platform::MidiDevices& devices() { return host.midi(); }

  MidiState midi;
  MidiOut midiOut;
  // Bytes received on the input (short messages first, then system exclusive), delivered on the
  // UI thread. The shell installs the tone dump reader here.
  std::function<void(const Bytes&)> onMidiReceived;
};

}  // namespace zephyra
