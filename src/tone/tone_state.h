#pragma once
// The one current tone and its companions (owned by the tone subsystem).
#include <array>
#include <cstdint>
#include <string>

namespace zephyra {

struct ToneState {
  std::array<std::uint8_t, 59> ToneData{};     // index = JX-8P tone parameter number
  std::string ToneName;                        // trimmed, upper case
  std::array<std::uint8_t, 9> PatchData{};     // JX-8P patch values 0..6 (7, 8 only copied)
  std::array<std::uint8_t, 52> MksPatchData{};  // the MKS-70 patch
  std::array<std::uint8_t, 59> BackupTone{};
  std::array<std::uint8_t, 9> BackupPatch{};
  bool ToneSaved = true;
  bool LoadingTone = false;
  std::string CurrentToneFile;  // "" for a new tone
  bool ToneFound = false;       // the last LoadToneFile took a tone

  // SysEx header texts (hex text, each ending with one blank), built by SetupHeaders.
  std::string ToneAprHeader, ToneIprHeader, PatchIprHeader;
  std::string MksTone = "Tone A";  // which MKS-70 tone tone messages address
};

}  // namespace zephyra
