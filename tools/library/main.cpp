// zephyra-library: the JX-8P tone collection on the command line, for scripts and tests. This
// file is only the table of subcommands; each lives with its group (generate_commands.cpp).
#include <array>
#include <cstdio>
#include <string>

#include "generate_commands.h"
#include "library_cli.h"

namespace {

using zephyra::cli::Subcommand;

constexpr std::array<Subcommand, 3> Subcommands{{
    {"mutate", "a tone changed by an amount, some sections locked", zephyra::cli::RunMutate},
    {"breed", "a tone bred from two or more tones", zephyra::cli::RunBreed},
    {"morph", "a tone between two tones", zephyra::cli::RunMorph},
}};

void overview(std::FILE* to) {
  std::fputs("Usage: zephyra-library COMMAND [ARGUMENTS]\n\nCommands:\n", to);
  for (const Subcommand& c : Subcommands)
    std::fprintf(to, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.synopsis.size()), c.synopsis.data());
  std::fputs("\n'zephyra-library COMMAND --help' describes a command.\n"
             "Exit status: 0 done, 1 a file could not be read or written, 2 wrong arguments.\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    overview(stderr);
    return zephyra::cli::ExitUsage;
  }
  const std::string cmd = argv[1];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    overview(stdout);
    return zephyra::cli::ExitOk;
  }
  for (const Subcommand& c : Subcommands)
    if (c.name == cmd) return c.run(zephyra::cli::Args(argv + 2, argv + argc));
  std::fprintf(stderr, "zephyra-library: unknown command '%s'\n\n", cmd.c_str());
  overview(stderr);
  return zephyra::cli::ExitUsage;
}
