#pragma once
// The one current tone and its companions (owned by the tone subsystem).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tone/jx8p_protocol.h"

namespace zephyra {

using ToneValues = std::array<std::uint8_t, ToneSize>;  // ToneData 0..58, exactly as stored

// A new tone: a blank name, every parameter 0 but both tunes at 0 semitones (56) and the fine
// tune at 0 cents (64); its patch values all 0 but element 6 at 64.
inline constexpr std::array<std::uint8_t, ToneSize> NewToneValues = [] {
  std::array<std::uint8_t, ToneSize> t{};
  for (std::size_t i = 0; i < ToneNameLength; ++i) t[i] = 32;
  t[13] = 56;
  t[19] = 56;
  t[20] = 64;
  return t;
}();
inline constexpr std::array<std::uint8_t, PatchSize> NewPatchValues{0, 0, 0, 0, 0, 0, 64, 0, 0};

struct ToneState {
  std::array<std::uint8_t, ToneSize> ToneData{};     // index = JX-8P tone parameter number
  std::string ToneName;                        // trimmed, upper case
  std::array<std::uint8_t, PatchSize> PatchData{};     // JX-8P patch values 0..6 (7, 8 only copied)
  std::array<std::uint8_t, MksPatchSize> MksPatchData{};  // the MKS-70 patch
  // Until a first backup is taken the backup is the new tone the program starts with, so that
  // Undo after the first Random of a run gives that tone back rather than one of all zeros.
  std::array<std::uint8_t, ToneSize> BackupTone = NewToneValues;
  std::array<std::uint8_t, PatchSize> BackupPatch = NewPatchValues;
  bool ToneSaved = true;
  bool LoadingTone = false;
  std::string CurrentToneFile;  // "" for a new tone
  bool ToneFound = false;       // the last LoadToneFile took a tone

  // The SysEx headers' bytes, built by SetupHeaders (a new tone's: the JX-8P on channel 1).
  jx8p::Header ToneAprHeader = jx8p::MakeHeader(jx8p::OpAllParams, 0, jx8p::FormatJx8p, jx8p::LevelTone, jx8p::Group);
  jx8p::Header ToneIprHeader = jx8p::MakeHeader(jx8p::OpIndividual, 0, jx8p::FormatJx8p, jx8p::LevelTone, jx8p::Group);
  jx8p::Header PatchIprHeader = jx8p::MakeHeader(jx8p::OpIndividual, 0, jx8p::FormatJx8p, jx8p::LevelPatch, jx8p::Group);
  std::string MksTone = "Tone A";  // which MKS-70 tone tone messages address
};

}  // namespace zephyra
