#include "patch/patch_api.h"

#include "shell/program.h"

// Placeholder until the patch windows land.
namespace zephyra {

void Patch_Refresh(Program&) {}

}  // namespace zephyra
