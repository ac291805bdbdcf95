// zephyra-library: the collection from the command line, for scripts and tests.
#include <cstdio>
#include <string>
#include <vector>

#include "collection_commands.h"
#include "command.h"

namespace zephyra::library_cli {

namespace {

// The subcommands, in the order --help lists them.
const Command* const Commands[] = {
    &IndexCommand,
    &SimilarCommand,
    &DuplicatesCommand,
    &SearchCommand,
};

void printHelp() {
  std::printf(
      "Usage: zephyra-library [--db FILE] COMMAND [ARGS...]\n"
      "\n"
      "The Zephyra collection from the command line: the tones of your folders in one\n"
      "database, searched and compared by sound.\n"
      "\n"
      "Commands:\n");
  for (const Command* c : Commands) std::printf("  %-34s %s\n", c->synopsis, c->summary);
  std::printf(
      "\n"
      "Options:\n"
      "  --db FILE    the collection database (default $XDG_DATA_HOME/zephyra/collection.db)\n"
      "  -h, --help   this text\n"
      "  --version    the version\n"
      "\n"
      "Exit status: 0 done, 1 a file or the database could not be used, 2 wrong arguments.\n");
}

}  // namespace

int UsageError(const std::string& what) {
  std::fprintf(stderr, "zephyra-library: %s\nTry 'zephyra-library --help'.\n", what.c_str());
  return ExitUsage;
}

int FileProblem(const std::string& what) {
  std::fprintf(stderr, "zephyra-library: %s\n", what.c_str());
  return ExitFileProblem;
}

}  // namespace zephyra::library_cli

int main(int argc, char** argv) {
  using namespace zephyra::library_cli;
  Global global;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      printHelp();
      return ExitOk;
    }
    if (a == "--version") {
      std::printf("zephyra-library %s\n", ZEPHYRA_VERSION);
      return ExitOk;
    }
    if (a == "--db") {
      if (i + 1 >= argc) return UsageError("--db needs a file");
      global.db = argv[++i];
      continue;
    }
    if (a.rfind("--db=", 0) == 0) {
      global.db = a.substr(5);
      continue;
    }
    if (!a.empty() && a[0] == '-') return UsageError("unknown option " + a);
    break;
  }
  if (i >= argc) return UsageError("no command given");
  const std::string name = argv[i];
  std::vector<std::string> args(argv + i + 1, argv + argc);
  for (const Command* c : Commands)
    if (name == c->name) return c->run(global, args);
  return UsageError("unknown command " + name);
}
