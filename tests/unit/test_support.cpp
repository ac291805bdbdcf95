#include "test_support.h"

#include <atomic>
#include <random>
#include <unistd.h>

namespace zephyra::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto base = std::filesystem::temp_directory_path() /
              ("zephyra-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  path_ = base.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

ProgramTest::ProgramTest() {
  host.programDir = tmp.path();
  host.configDir = tmp.path() + "/config";
  program = std::make_unique<Program>(host);
}

ProgramTest::~ProgramTest() { program.reset(); }

}  // namespace zephyra::test
