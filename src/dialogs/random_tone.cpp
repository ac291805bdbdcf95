#include "dialogs/random_tone.h"

#include <algorithm>
#include <array>

#include "dialogs/dialog_context.h"
#include "platform/host.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

void Menu_Tone_Random_Click(DialogContext& p) {
  p.host.seedRandomFromClock();
  if (!p.tone.ToneSaved) TakeBackup(p);  // the changed tone can come back with Undo

  // One draw per parameter, in ascending order; never 127.
  ToneValues tone = p.tone.ToneData;
  for (std::size_t i = 10; i < tone.size(); ++i) {
    int v = static_cast<int>(p.host.random() * 127.0);
    tone[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 126));
  }
  std::array<std::uint8_t, PatchSize> patch{};
  patch[6] = 64;
  tone = WithToneName(tone, "RANDOM");

  ApplyWholeTone(p, &tone, patch, {.send = true, .history = "Random"});
  p.tone.ToneSaved = false;
  if (p.main) p.main->Menu_Edit_Undo.enabled = true;
}

}  // namespace zephyra
