#pragma once
// zephyra-library index, similar, duplicates and search: the collection database
// (collection/collection.h). Each takes "--db FILE" (main.cpp hands on the one given before
// the command) and "--help".
#include "library_cli.h"

namespace zephyra::cli {

int RunIndex(const Args& args);
int RunSimilar(const Args& args);
int RunDuplicates(const Args& args);
int RunSearch(const Args& args);

}  // namespace zephyra::cli
