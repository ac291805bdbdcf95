#pragma once
// The program's command line before anything starts (no display, no window, no MIDI): --help and
// --version answer at once, and an option that is neither the program's nor one of Qt's own is
// refused here, so that Qt never sees it (Qt would need a display before it could complain).
#include <optional>
#include <string>
#include <vector>

namespace zephyra::platform {

enum class InfoOption { None, Help, Version };

// The first --help / -h or --version before "--".
InfoOption FindInfoOption(const std::vector<std::string>& args);

// The first argument (args[0] is the program) that looks like an option and is not one that the
// program or Qt takes; nullopt when there is none. Qt's options may have one dash or two, and
// those that take a value take the next argument (or "=value").
std::optional<std::string> UnknownOption(const std::vector<std::string>& args);

}  // namespace zephyra::platform
