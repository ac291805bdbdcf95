#pragma once
// Test scaffolding that needs nothing of the program: the fixtures' folder, a temporary folder,
// a body run as another user; and the tone and MIDI layers on a headless host (ToneLayerTest),
// the fixture of those layers' tests. The Program's fixture is test_support.h.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>

#include "hosts/headless/headless_host.h"
#include "tone/sysex.h"
#include "tone/tone_context.h"

namespace zephyra::test {

inline std::string fixture(const std::string& rel) { return std::string(ZEPHYRA_FIXTURES) + "/" + rel; }

// "F0 41 05" -> bytes, written independently of the code under test.
inline Bytes bytes(const std::string& hex) {
  std::istringstream in(hex);
  Bytes out;
  std::string tok;
  while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

// A file's bytes (none when it cannot be read).
inline Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A whole-tone message built by hand: header with the given channel byte and format, 59 values
// derived from `seed` (name "TONE<seed>"), F7.
inline std::array<std::uint8_t, 59> toneValues(int seed) {
  std::array<std::uint8_t, 59> v{};
  const std::string name = "TONE" + std::to_string(seed) + "          ";
  for (int i = 0; i < 10; ++i) v[i] = static_cast<std::uint8_t>(name[i]);
  for (int i = 10; i < 59; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + seed) % 128);
  return v;
}
inline Bytes toneMessage(int seed, std::uint8_t ch = 0, std::uint8_t format = 0x21) {
  Bytes b{0xF0, 0x41, 0x35, ch, format, 0x20, 0x01};
  auto v = toneValues(seed);
  b.insert(b.end(), v.begin(), v.end());
  b.push_back(0xF7);
  return b;
}

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `body` in a child process as the user "nobody" (when the tests run as root), so that file
// permissions apply. The child's exit code is the result (255 when it did not exit normally).
int AsOtherUser(const std::function<int()>& body);

// The tone model and the MIDI output and input on a headless host, with nothing of the program
// around them: what arrives on the input is read as a tone dump, as the program reads it.
class ToneLayerTest : public ::testing::Test {
 protected:
  ToneLayerTest() : context(host) {
    context.onMidiReceived = [this](const Bytes& bytes) { ParseToneDump(context, bytes); };
  }
  platform::HeadlessHost host;
  ToneContext context;
  ToneContext& p() { return context; }
  platform::LoopbackMidi& midi() { return host.loopback(); }
};

}  // namespace zephyra::test
