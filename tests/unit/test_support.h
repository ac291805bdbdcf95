#pragma once
// Shared test scaffolding: a fresh Program on a headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "shell/program.h"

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

// A Program on a headless host. The host's boxes fail the test when they come unannounced.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;
  platform::HeadlessHost host;
  std::unique_ptr<Program> program;
  Program& p() { return *program; }
  platform::LoopbackMidi& midi() { return host.loopback(); }
  TempDir tmp;
};

}  // namespace zephyra::test
