// Fuzzes the Standard MIDI File reader and the collection's file reader with any bytes: the SysEx
// found is a row of whole F0 ... F7 messages, and written into a file of its own and read back it
// is the same.
#include <cstdint>
#include <cstdlib>

#include "collection/tone_key.h"
#include "tone/smf.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes d(data, data + size);
  if (const auto sysex = SysexOfSmf(d)) {
    bool inside = false;
    for (std::uint8_t b : *sysex) {
      if (!inside) check(b == 0xF0);
      inside = b != 0xF7;
    }
    check(!inside);
    check(SysexOfSmf(ComposeSmf(*sysex)) == *sysex);
  }
  const collection::FileTones t = collection::ReadCollectionFile(d);
  check(!t.tones.empty() || !t.error.empty());
  return 0;
}
