// zephyra-library: the JX-8P tone collection on the command line, for scripts and tests. This
// file is only the table of subcommands and the options before them; each subcommand lives with
// its group (collection_commands.cpp: index, similar, duplicates, search; generate_commands.cpp:
// mutate, breed, morph).
#include <array>
#include <cstdio>
#include <string>

#include "collection_commands.h"
#include "generate_commands.h"
#include "library_cli.h"

namespace {

using zephyra::cli::Subcommand;

// main() looks up the typed word here and overview() prints the rows in this order. The size has
// to follow the number of rows: with more rows it does not compile, with fewer the spare ones have
// a null run.
constexpr std::array<Subcommand, 7> Subcommands{{
    {"index", "index DIR...: add or update folders of tone files", zephyra::cli::RunIndex},
    {"similar", "similar TONE.syx[:SLOT] [-n N]: the N nearest tones by sound", zephyra::cli::RunSimilar},
    {"duplicates", "duplicates: groups of the same tone, name ignored", zephyra::cli::RunDuplicates},
    {"search", "search QUERY: the tones the Library's search finds", zephyra::cli::RunSearch},
    {"mutate", "mutate IN.syx -o OUT.syx --amount A: a tone changed, sections locked", zephyra::cli::RunMutate},
    {"breed", "breed A.syx B.syx... -o OUT.syx: a child of two or more tones", zephyra::cli::RunBreed},
    {"morph", "morph A.syx B.syx --at X -o OUT.syx: the tone between two", zephyra::cli::RunMorph},
}};

// The name column is 10 wide, the length of "duplicates"; a longer name would push its synopsis
// out of line. Help that was asked for goes to stdout, the text after an error to stderr.
void overview(std::FILE* to) {
  std::fputs("Usage: zephyra-library [--db FILE] COMMAND [ARGUMENTS]\n\nCommands:\n", to);
  for (const Subcommand& c : Subcommands)
    std::fprintf(to, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.synopsis.size()), c.synopsis.data());
  std::fputs("\nOptions:\n"
             "  --db FILE   the collection database (default $XDG_DATA_HOME/zephyra/collection.db)\n"
             "  --help      this text\n"
             "  --version   the program's version\n"
             "\n'zephyra-library COMMAND --help' describes a command.\n"
             "Exit status: 0 done, 1 a file or the database could not be used, 2 wrong arguments.\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  zephyra::cli::Args global;  // options before the command, handed to it (--db FILE)
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help" || a == "help") {
      overview(stdout);
      return zephyra::cli::ExitOk;
    }
    if (a == "--version") {
      std::printf("zephyra-library %s\n", ZEPHYRA_VERSION);
      return zephyra::cli::ExitOk;
    }
    if (a == "--db") {
      if (i + 1 >= argc) {
        std::fputs("zephyra-library: --db needs a file\n\n", stderr);
        overview(stderr);
        return zephyra::cli::ExitUsage;
      }
      // Both words are kept, so the command receives the option in the form in which it was typed.
      global.insert(global.end(), {a, argv[++i]});
      continue;
    }
    // The first word that is not a global option is taken as the command, even if it begins with a
    // dash.
    break;
  }
  if (i >= argc) {
    overview(stderr);
    return zephyra::cli::ExitUsage;
  }
  const std::string cmd = argv[i];
  for (const Subcommand& c : Subcommands) {
    if (c.name != cmd) continue;
    zephyra::cli::Args args = global;
    // The global options come first: "--db c.db index DIR" calls RunIndex with --db, c.db and DIR.
    args.insert(args.end(), argv + i + 1, argv + argc);
    return c.run(args);
  }
  std::fprintf(stderr, "zephyra-library: unknown command '%s'\n\n", cmd.c_str());
  overview(stderr);
  return zephyra::cli::ExitUsage;
}
