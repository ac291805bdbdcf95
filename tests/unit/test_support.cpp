/*
 * Gives tests a folder of their own, a way to run code without root rights, and a ready Program.
 * The fixture points the host into its folder before it builds the Program. The Program is dropped
 * before the host and the folder go.
 */
#include "test_support.h"

#include <atomic>
#include <random>
#include <sys/wait.h>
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

int AsOtherUser(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user has changed, the process may no longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
    int result = 254;
    try {
      result = body();
    } catch (...) {  // a failed expectation of the headless host, for one
    }
    ::_exit(result);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

ProgramTest::ProgramTest() {
  host.programDir = tmp.path();
  host.configDir = tmp.path() + "/config";
  program = std::make_unique<Program>(host);
}

// Members go in reverse order, so without this the folder would vanish before the Program.
ProgramTest::~ProgramTest() { program.reset(); }

}  // namespace zephyra::test
