#include "patch/patch_api.h"

#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "sequencer/oscillator.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

void Patch_Refresh(Program& p) {
  ShowPatch(p);
  ShowMksPatch(p);
}

void Patch_TimerDisplay(Program& p) {
  if (p.mksPatch && p.mksPatch->isOpen()) p.mksPatch->RestorePatchName();
}

void Patch_CloseAll(Program& p) {
  if (p.patch && p.patch->isOpen()) p.ui().close(*p.patch);
  if (p.mksPatch && p.mksPatch->isOpen()) p.ui().close(*p.mksPatch);
}

void WirePatchMenus(Program& p) {
  if (!p.main) return;
  Program* pp = &p;
  p.main->Menu_Tone_Patch.onClick = [pp] { Menu_Tone_Patch_Click(*pp); };
  p.main->Menu_MIDI_Osc.onClick = [pp] { Menu_MIDI_Osc_Click(*pp); };
}

}  // namespace zephyra
