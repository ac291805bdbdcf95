#pragma once
// zephyra-library's subcommands: main.cpp holds the table of them and the global options; each
// command lives with its subject (collection_commands.h, ...).
#include <string>
#include <vector>

namespace zephyra::library_cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFileProblem = 1;  // a file or the database could not be used
inline constexpr int ExitUsage = 2;        // wrong arguments

struct Global {
  std::string db;  // --db FILE, else the collection's default place
};

struct Command {
  const char* name;      // "index"
  const char* synopsis;  // "index [DIR...]"
  const char* summary;   // one line for --help
  int (*run)(const Global& global, const std::vector<std::string>& args);
};

// "zephyra-library: WHAT" and the hint to --help on stderr; returns ExitUsage.
int UsageError(const std::string& what);
// "zephyra-library: WHAT" on stderr; returns ExitFileProblem.
int FileProblem(const std::string& what);

}  // namespace zephyra::library_cli
