// Fuzzes the reader of received dumps, ParseToneDump, with any bytes, in receive mode and out of
// it. A JX-8P's whole tone (F0 41 35 0n 21 20 01, 59 values, F7) becomes tone values 0..58 and
// ends receive mode (closing the input); other exclusive data changes nothing and lets the wait
// go on; data that is no exclusive message changes nothing and ends the wait. It never starts
// receive mode and sends nothing back.
#include <cstdint>
#include <cstdlib>

#include "midi/midi_in.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/tone_menus.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

using namespace zephyra;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool receiving = data[0] & 1;
  const Bytes dump(data + 1, data + size);

  platform::HeadlessHost host;
  host.setFileSystem(std::make_unique<platform::MemoryFileSystem>());
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  NewTone(p);
  p.midi.AutoSend = 1;
  if (receiving) {
    MIDI_ReceiveToggle(p);
    check(p.midi.ReceiveMode == 1 && p.midi.AutoSend == 0);
    host.runPosted();
  }
  const auto before = p.tone.ToneData;
  ParseToneDump(p, dump);
  host.runPosted();

  const bool whole = dump.size() == 67 && dump[0] == 0xF0 && dump[1] == 0x41 && dump[2] == 0x35 && dump[3] <= 0x0F &&
                     dump[4] == 0x21 && dump[5] == 0x20 && dump[6] == 0x01 && dump[66] == 0xF7;
  const bool exclusive = dump[0] == 0xF0;
  for (std::size_t i = 0; i < before.size(); ++i) check(p.tone.ToneData[i] == (whole ? dump[7 + i] : before[i]));
  check(p.midi.ReceiveMode == (receiving && exclusive && !whole ? 1 : 0));
  if (p.midi.ReceiveMode == 1) {
    MIDI_ReceiveToggle(p);
    host.runPosted();
  }
  check(p.midi.ReceiveMode == 0 && p.midi.hMidiIn < 0 && !host.loopback().inputOpen());
  check(p.midi.AutoSend == 1);
  check(host.loopback().wire().empty());
  check(host.boxes.empty());
  return 0;
}
