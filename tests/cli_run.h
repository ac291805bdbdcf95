#pragma once
// A command-line tool run as a script runs it (through the shell), with what it wrote and its
// exit status.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zephyra::test {

struct CliRun {
  int status = -1;  // the exit status; -1 when it could not start or did not exit by itself
  std::string out;  // what it wrote: its standard output, with its error output unless kept apart
  std::string err;  // its error output, when kept apart
};

enum class ErrorOutput { WithOutput, Apart };

inline CliRun runCommand(const std::string& command, ErrorOutput errors = ErrorOutput::WithOutput) {
  CliRun r;
  std::string errFile;
  if (errors == ErrorOutput::Apart) {
    errFile = (std::filesystem::temp_directory_path() / "zephyra-cli-err-XXXXXX").string();
    const int fd = ::mkstemp(errFile.data());
    if (fd < 0) return r;
    ::close(fd);
  }
  const std::string cmd = command + (errFile.empty() ? " 2>&1" : " 2>'" + errFile + "'");
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  if (!errFile.empty()) {
    if (std::FILE* e = std::fopen(errFile.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, e)) > 0;) r.err.append(buf, n);
      std::fclose(e);
    }
    std::filesystem::remove(errFile);
  }
  return r;
}

}  // namespace zephyra::test
