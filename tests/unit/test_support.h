#pragma once
// Shared test scaffolding: a fresh Program on a headless host (and test_basics.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "shell/program.h"
#include "test_basics.h"

namespace zephyra::test {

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
