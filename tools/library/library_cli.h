#pragma once
// What the subcommands of zephyra-library share: the table row, the exit codes, the messages
// and reading and writing tone files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephyra::cli {

using Args = std::vector<std::string>;  // the words after the subcommand's name

struct Subcommand {
  std::string_view name;
  std::string_view synopsis;  // one line for the overview
  int (*run)(const Args& args);
};

// Exit codes of every subcommand.
inline constexpr int ExitOk = 0, ExitFile = 1, ExitUsage = 2;

// "zephyra-library CMD: what" on stderr, the hint to --help; returns ExitUsage.
int usageError(std::string_view cmd, const std::string& what);
// "zephyra-library: FILE: what" on stderr; returns ExitFile.
int fileError(const std::string& file, const std::string& what);

// The whole file; false with the system's reason.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);
// Writes into a temporary file beside the target, then renames it over the target, so an
// existing file is never left half written.
bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error);

// A number in lo..hi written whole ("0.25", "1e-1"); nullopt for anything else.
std::optional<double> parseNumber(std::string_view text, double lo, double hi);
// A whole number 0..2^64-1 (decimal, or hex with 0x).
std::optional<std::uint64_t> parseSeed(std::string_view text);

}  // namespace zephyra::cli
