#pragma once
// Test scaffolding that needs nothing of the program: the fixtures' folder, a temporary folder,
// a body run as another user; and the tone and MIDI layers on a headless host (ToneLayerTest),
// the fixture of those layers' tests. The Program's fixture is test_support.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "hosts/headless/headless_host.h"
#include "tone/sysex.h"
#include "tone/tone_context.h"

namespace zephyra::test {

inline std::string fixture(const std::string& rel) { return std::string(ZEPHYRA_FIXTURES) + "/" + rel; }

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
