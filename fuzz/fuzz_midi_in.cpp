// Fuzzes the MIDI input's buffer assembly with received byte streams split at any buffer
// boundaries, delivered through the loopback device during receive mode, with short messages
// and hand-overs in between when the input asks for them. Beyond "no crash, no out-of-bounds
// read" it checks what the input promises:
// - a tone value that changes comes from the data of a message (below 0x80, or its F7): a
//   real-time or status byte never becomes a value;
// - the received text never passes its limit;
// - with the pieces handed over together, the tone is the first message of the stream as an
//   independent reading of it finds it (real-time bytes dropped, a new F0 starts again, F7 or a
//   status ends it) when that is a JX-8P's whole tone, and nothing (the wait goes on) otherwise;
// - nothing is sent back and no box is shown.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "midi/midi_in.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/tone_menus.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint8_t Old = 0xA5;  // no value a received message can give

// The first message of `stream` as an independent reading finds it (real-time bytes dropped, a
// new F0 starts again, F7 or a status byte ends it), and whether it ended within the stream.
struct First {
  Bytes msg;
  bool ended = false;
};
First firstMessage(const Bytes& stream) {
  First f;
  bool inside = false;
  for (std::uint8_t b : stream) {
    if (b >= 0xF8) continue;
    if (b == 0xF0) {
      f.msg.assign(1, 0xF0);
      inside = true;
    } else if (inside) {
      if (b < 0x80) {
        f.msg.push_back(b);
      } else {
        if (b == 0xF7) f.msg.push_back(b);
        f.ended = true;
        break;
      }
    }
  }
  return f;
}

// A JX-8P's whole tone, read byte by byte: F0 41 35 0n 21 20 01, 59 values, F7.
bool wholeTone(const Bytes& m) {
  return m.size() == 67 && m[0] == 0xF0 && m[1] == 0x41 && m[2] == 0x35 && m[3] <= 0x0F && m[4] == 0x21 &&
         m[5] == 0x20 && m[6] == 0x01 && m[66] == 0xF7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool handOverBetween = in.ConsumeBool();
  const bool shortsBetween = in.ConsumeBool();

  platform::HeadlessHost host;
  host.setFileSystem(std::make_unique<platform::MemoryFileSystem>());
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  p.tone.ToneData.fill(Old);
  MIDI_ReceiveToggle(p);
  check(p.midi.ReceiveMode == 1);
  host.runPosted();
  platform::LoopbackMidi& dev = host.loopback();

  Bytes taken;                 // what the device put into buffers, in order
  std::size_t freeBuffers = 4;  // the buffers queued while no hand-over runs
  const bool oracle = !handOverBetween && !shortsBetween;
  while (in.remaining_bytes() > 0) {
    if (shortsBetween && in.ConsumeBool()) {
      dev.deliverShort(in.ConsumeIntegral<std::uint32_t>());
      host.runPosted();  // each short message handed over on its own
      check(p.midi.LongInText.size() <= MidiInTextLimit);
      continue;
    }
    const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 3 * MidiInBufferSize / 2);
    const Bytes piece = in.ConsumeBytes<std::uint8_t>(n);
    if (oracle) {
      for (std::size_t pos = 0; pos < piece.size() && freeBuffers > 0; --freeBuffers) {
        const std::size_t k = std::min(MidiInBufferSize, piece.size() - pos);
        taken.insert(taken.end(), piece.begin() + static_cast<std::ptrdiff_t>(pos),
                     piece.begin() + static_cast<std::ptrdiff_t>(pos + k));
        pos += k;
      }
    }
    dev.deliverSysEx(piece);
    if (handOverBetween) host.runPosted();
    check(p.midi.LongInText.size() <= MidiInTextLimit);
  }
  host.runPosted();

  for (std::uint8_t v : p.tone.ToneData) check(v == Old || v < 0x80 || v == 0xF7);
  if (oracle) {
    // Only a first message that ended within what the buffers took (bytes that found no buffer
    // are lost, and a message that lost bytes is dropped) and is a whole tone becomes the tone.
    const First first = firstMessage(taken);
    const bool tone = first.ended && wholeTone(first.msg);
    check(p.midi.ReceiveMode == (tone ? 0 : 1));
    for (std::size_t i = 0; i < p.tone.ToneData.size(); ++i)
      check(p.tone.ToneData[i] == (tone ? first.msg[7 + i] : Old));
  }
  if (p.midi.ReceiveMode == 1) {
    for (std::uint8_t v : p.tone.ToneData) check(v == Old);
    MIDI_ReceiveToggle(p);
    host.runPosted();
  }
  check(p.midi.ReceiveMode == 0 && p.midi.hMidiIn < 0 && !dev.inputOpen());
  check(p.midi.LongInText.empty() && p.midi.ShortInText.empty());
  check(dev.wire().empty());
  check(host.boxes.empty());
  return 0;
}
