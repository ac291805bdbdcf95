#pragma once
// The patch values as plain-data tables, like the tone parameters (tone/tone_params.h): the
// JX-8P patch values that travel with a tone (PatchData) and the MKS-70 patch (MksPatchData).
// Each row gives the element number (index into the data, also the number sent in the patch
// parameter message), the window control that edits it, the label under which it is offered
// elsewhere (the oscillator) and its value encoding.
#include <array>
#include <string_view>

#include "tone/jx8p_protocol.h"
#include "tone/tone_params.h"

namespace zephyra {

struct PatchParam {
  int index;
  std::string_view control;  // the patch window's control; empty when no control edits it
  std::string_view label;    // offered-as name; empty when the value has none
  ParamKind kind;
};

// ---- the JX-8P patch values ------------------------------------------------------------------

namespace patchparam {
inline constexpr int BendRange = 0;    // four-position lever
inline constexpr int PortaTime = 1;    // slider
inline constexpr int PortaSwitch = 2;  // two positions
inline constexpr int KeyMode = 3;      // six lamps
inline constexpr int AfterTouch = 4;   // four lamps
inline constexpr int BendLfo = 5;      // slider
inline constexpr int UdTune = 6;       // knob, centre 63
}  // namespace patchparam

// Index = position in the table; 7 and 8 are only carried along.
inline constexpr std::array<PatchParam, PatchSize> PatchParams{{
    {patchparam::BendRange, "Pitch_Bend_Range", "", ParamKind::Switch4},
    {patchparam::PortaTime, "Portamento_Time", "Portamento Time", ParamKind::Level},
    {patchparam::PortaSwitch, "Portamento_Switch", "", ParamKind::Toggle2},
    {patchparam::KeyMode, "Key_Mode", "", ParamKind::Lamps},
    {patchparam::AfterTouch, "After_Touch", "", ParamKind::Lamps},
    {patchparam::BendLfo, "Pitch_Bend_LFO", "Bend LFO Depth", ParamKind::Level},
    {patchparam::UdTune, "UDTune", "", ParamKind::FineTune},
    {7, "", "", ParamKind::NotEdited},
    {8, "", "", ParamKind::NotEdited},
}};

// ---- the MKS-70 patch ------------------------------------------------------------------------

namespace mkspatch {
inline constexpr int NameLength = 18;  // elements 0..17
inline constexpr int SplitPointA = 20, SplitPointB = 21;
inline constexpr int LowestSplitNote = 21;  // A0: the first split point
inline constexpr int ToneNumberA = 29, ToneNumberB = 38;
inline constexpr int UdTuneA = 32, UdTuneB = 41;
}  // namespace mkspatch

// Index = position in the table. The elements the MKS-70 patch window does not use are carried
// along unchanged.
inline constexpr std::array<PatchParam, MksPatchSize> MksPatchParams = [] {
  std::array<PatchParam, MksPatchSize> t{};
  for (int i = 0; i < MksPatchSize; ++i) t[static_cast<std::size_t>(i)] = {i, "", "", ParamKind::NotEdited};
  for (int i = 0; i < mkspatch::NameLength; ++i) t[static_cast<std::size_t>(i)] = {i, "Patch_Name", "", ParamKind::NameChar};
  t[mkspatch::SplitPointA] = {mkspatch::SplitPointA, "Split_Point", "Tone A", ParamKind::SplitPoint};
  t[mkspatch::SplitPointB] = {mkspatch::SplitPointB, "Split_Point", "Tone B", ParamKind::SplitPoint};
  t[mkspatch::ToneNumberA] = {mkspatch::ToneNumberA, "Tone_Number", "Tone A", ParamKind::ToneNumber};
  t[mkspatch::ToneNumberB] = {mkspatch::ToneNumberB, "Tone_Number", "Tone B", ParamKind::ToneNumber};
  t[mkspatch::UdTuneA] = {mkspatch::UdTuneA, "UDTune", "Tone A", ParamKind::FineTune};
  t[mkspatch::UdTuneB] = {mkspatch::UdTuneB, "UDTune", "Tone B", ParamKind::FineTune};
  return t;
}();

}  // namespace zephyra
