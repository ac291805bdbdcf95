#pragma once
// zephyra-library's collection commands: index, similar, duplicates, search.
#include "command.h"

namespace zephyra::library_cli {

extern const Command IndexCommand;
extern const Command SimilarCommand;
extern const Command DuplicatesCommand;
extern const Command SearchCommand;

}  // namespace zephyra::library_cli
