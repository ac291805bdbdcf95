// Fuzzes the reader of received dumps, ParseToneDump, with any bytes, in receive mode and out of
// it. It must take bytes 8..66 (counting from 1) as tone values 0..58 as far as they reach, leave
// the other values alone, end receive mode when it was on (closing the input), never start it,
// and send nothing back.
#include <cstdint>
#include <cstdlib>

#include "midi/midi_in.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/tone_menus.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

using namespace zephyra;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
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

  for (std::size_t i = 0; i < before.size(); ++i)
    check(p.tone.ToneData[i] == (7 + i < dump.size() ? dump[7 + i] : before[i]));
  check(p.midi.ReceiveMode == 0 && p.midi.hMidiIn < 0 && !host.loopback().inputOpen());
  check(p.midi.AutoSend == 1);
  check(host.loopback().wire().empty());
  check(host.boxes.empty());
  return 0;
}
