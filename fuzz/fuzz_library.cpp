// Fuzzes the Library's reader with any bytes as a file: the slots it finds (at most 256, each a
// tone of the file), an open that fails leaves the library as it was, and a file read "in its own
// form" (exactForm) is written back by Save byte for byte. Through the in-memory file system, the
// first input byte also chooses a reported size (the size check comes before the read).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosts/headless/memory_fs.h"
#include "library/library.h"
#include "library/library_codec.h"
#include "platform/fs.h"
#include "tone/smf.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const Bytes file(data + 1, data + size);

  const LibraryRead read = ReadLibraryBytes(file, "IN.SYX");
  check(read.slots.size() <= LibraryMaxSlots);
  if (read.status) check(read.slots.empty() || read.status.error == LibraryError::TooManyTones);
  check(read.channel >= 0 && read.channel <= 0x7F);

  platform::MemoryFileSystem fs;
  platform::MemoryFileSystem::File& f = fs.addFile("/in.syx", file);
  const bool huge = (control & 0x0F) == 0x0F;
  if (huge) f.size = platform::MaxLoadFileSize + 1 + control;
  Library lib;
  const LibraryStatus st = lib.openFile(fs, "/in.syx");
  if (st) {
    check(lib.size() == 0 && lib.path().empty());  // the library stays as it was (new)
    return 0;
  }
  check(!huge);
  check(lib.size() == read.slots.size() && lib.size() <= LibraryMaxSlots);
  for (std::size_t i = 0; i < lib.size(); ++i) check(lib.name(i).size() <= 10);
  if (lib.exactForm() && lib.ownFormat() && !LooksLikeSmf(file)) {
    check(!lib.save(fs, "/out.syx", *lib.ownFormat()));
    const platform::ReadResult back = fs.readFile("/out.syx");
    check(!back.error && back.data == file);
  }
  return 0;
}
