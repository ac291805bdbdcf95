// Fuzzes the INI reader and writer with any bytes as file contents, names and values. Beyond
// "no crash, no out-of-bounds read" it checks that an accepted write reads back, leaves the
// other keys alone and is idempotent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile.h"

using zephyra::platform::Profile;

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(32);
  const std::string key = in.ConsumeRandomLengthString(32);
  const std::string value = in.ConsumeRandomLengthString(64);
  const std::string otherSection = in.ConsumeRandomLengthString(32);
  const std::string otherKey = in.ConsumeRandomLengthString(32);
  const std::string contents = in.ConsumeRemainingBytesAsString();

  const std::string dflt = "\x01<default>";
  (void)Profile::readFrom(contents, section, key, dflt);
  const std::string before = Profile::readFrom(contents, otherSection, otherKey, dflt);

  const std::string out = Profile::writeInto(contents, section, key, value);
  if (out == contents) return 0;  // refused, or the value was already there

  check(Profile::readFrom(out, section, key, dflt) == trim(value));
  check(Profile::writeInto(out, section, key, value) == out);
  const bool sameKey = fold(trim(section)) == fold(trim(otherSection)) && fold(trim(key)) == fold(trim(otherKey));
  if (!sameKey) check(Profile::readFrom(out, otherSection, otherKey, dflt) == before);
  return 0;
}
