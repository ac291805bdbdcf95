#pragma once
// The shell's part of the settings: the start-up load and shut-down save of the windows' keys
// (the main window, the remembered positions, the preview options, the recent files, the audio
// output and the Generate window's choices) and the two commands of the "&Windows" menu. The
// file and its keys: dialogs/settings_file.h.
#include "dialogs/dialog_api.h"  // AddRecentTone, AddRecentSequence, Save Positions
#include "dialogs/settings_file.h"

namespace zephyra {

class Program;
struct GenerateSettings;

// Start-up: the zoom, window geometry and state, check marks, remembered positions, preview options,
// recent files, start folders, and the recent-file menu entries.
void LoadSettings(Program& p);
// Shut-down: every key of the file, in its fixed order.
void SaveSettings(Program& p);
// [Generate]: Mutate's amount ("Amount", 0..100 per cent), the locked sections ("Lock") and
// Breed's whole sections ("Whole"), each a comma list of dco1,dco2,mixer,vcf,vca,lfo,env1,env2,
// chorus.
void ReadGenerateSettings(SettingsContext& p, GenerateSettings& settings);
void WriteGenerateSettings(SettingsContext& p, const GenerateSettings& settings);


// ("&Windows" / "&Save Positions": dialogs/dialog_api.h.)
// "&Windows" / "&Reset Settings...": after a confirmation, 100 % (less on a screen too small for
// it), the main window fitting the panel in the normal state, and no remembered window positions.
void Menu_Windows_Reset_Click(Program& p);

}  // namespace zephyra
