// Fuzzes the sequence file reader with any bytes. Beyond "no crash, no out-of-bounds read" it
// checks what the reader promises: a file it takes has a tempo of 1..120 and writes back to the
// same 110 bytes (apart from the free fourth signature byte and a tempo above 120), and the range
// derived from its base note is one of the five.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "sequencer/seq_file.h"

using namespace zephyra;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes in(data, data + size);
  const SeqFileResult r = DecodeSequenceFile(in);
  if (r.status != SeqFileStatus::Ok) {
    check(size < SeqFileSize || in[0] != 'S' || in[1] != 'E' || in[2] != 'Q' || in[4] == 0);
    return 0;
  }
  check(size >= SeqFileSize);
  check(r.contents.tempo >= 1 && r.contents.tempo <= 120);
  const int range = RangeIndexForBaseNote(r.contents.baseNote);
  check(range >= 0 && range <= 4);

  const Bytes out = EncodeSequenceFile(r.contents.tempo, r.contents.baseNote, r.contents.cells);
  check(out.size() == SeqFileSize);
  check(out[3] == '1');
  check(out[4] == std::min<int>(in[4], 120));
  check(std::equal(out.begin() + 5, out.end(), in.begin() + 5));
  const SeqFileResult again = DecodeSequenceFile(out);
  check(again.status == SeqFileStatus::Ok && again.contents.cells == r.contents.cells &&
        again.contents.tempo == r.contents.tempo && again.contents.baseNote == r.contents.baseNote);
  return 0;
}
