#pragma once
// zephyra-library mutate, breed and morph: new tones from tone files (tone/tone_generate.h).
#include "library_cli.h"

namespace zephyra::cli {

int RunMutate(const Args& args);
int RunBreed(const Args& args);
int RunMorph(const Args& args);

}  // namespace zephyra::cli
