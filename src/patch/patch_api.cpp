/*
 * Callers need not know which patch window exists: closing tries both and the timer only the
 * MKS-70 one, testing each pointer before isOpen() is called.
 */
#include "patch/patch_api.h"

#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "patch/patch_context.h"

namespace zephyra {

void Patch_Refresh(PatchContext& p) {
  ShowPatch(p);
  ShowMksPatch(p);
}

void Patch_TimerDisplay(PatchContext& p) {
  if (p.mksPatch && p.mksPatch->isOpen()) p.mksPatch->RestorePatchName();
}

void Patch_CloseAll(PatchContext& p) {
  if (p.patch && p.patch->isOpen()) p.ui().close(*p.patch);
  if (p.mksPatch && p.mksPatch->isOpen()) p.ui().close(*p.mksPatch);
}

}  // namespace zephyra
