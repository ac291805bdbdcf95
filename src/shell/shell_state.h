#pragma once
// Program-wide window state and the remembered settings (owned by the shell).
#include <array>
#include <string>

namespace zephyra {

struct ShellState {
  int ScreenPpi = 96;
  double FontScale = 1.0;
  std::string ActiveDialog;  // the dialog holding dialog mode; empty when none
  bool PatchOpen = false;

  // settings file
  std::string SettingsPath;
  // remembered positions, twips (0 = not remembered)
  int FileDialogLeft = 0, FileDialogTop = 0;
  int PatchLeft = 0, PatchTop = 0;
  int SequencerLeft = 0, SequencerTop = 0;
  // preview options of the file dialogs
  int Soundcheck = 0;  // 0 = check note, 1 = sequence
  int SoundcheckNote = 24;
  int SoundcheckVelocity = 80;
  std::array<std::string, 4> RecentTones{}, RecentSequences{};
  // folders the tone and sequence file dialogs start in
  std::string ToneDir, SequenceDir;
};

}  // namespace zephyra
