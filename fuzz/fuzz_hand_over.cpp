// Fuzzes the hand-over frame that a later start sends to the running Zephyra over its socket:
// any bytes are Incomplete, Complete or Invalid; a complete frame uses no byte past the input and
// holds no empty file; what it decodes to encodes to a frame that decodes to the same; and a
// frame is never complete before its last byte (a prefix of it is Incomplete).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/hand_over.h"

using namespace zephyra::platform;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HandOver h;
  std::size_t used = 0;
  const HandOverFrame r = DecodeHandOver(bytes, h, &used);
  if (r != HandOverFrame::Complete) return 0;
  check(used >= HandOverHeaderSize && used <= size);
  for (const std::string& f : h.files) check(!f.empty() && f.find('\0') == std::string::npos);
  if (used > 0) {
    HandOver part;
    check(DecodeHandOver(bytes.substr(0, used - 1), part) == HandOverFrame::Incomplete);
  }
  const std::string again = EncodeHandOver(h);
  HandOver h2;
  std::size_t used2 = 0;
  check(DecodeHandOver(again, h2, &used2) == HandOverFrame::Complete && h2 == h && used2 == again.size());
  return 0;
}
