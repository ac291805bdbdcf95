#pragma once
// The JX-8P tone parameters as one plain-data table: the parameter number (index into ToneData,
// also the number sent in single-parameter messages), the panel control that edits it, the
// label under which it is offered elsewhere (oscillator targets, help) and its value encoding.
// The Editor, the oscillator and the help all read this table; nothing else defines it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tone/jx8p_protocol.h"

namespace zephyra {

// How a value is encoded and shown.
enum class ParamKind {
  NameChar,   // 0..9: one character of the tone name
  NotEdited,  // 10, 23, 24, 25, 57: carried through files, dumps and sends unchanged
  Level,      // 0..127 continuous, shown as value * 99 / 127 (0..99)
  Switch4,    // four lever positions: 0..31, 32..63, 64..95, 96..127
  Switch3,    // three lever positions: 0..31, 32..63, 64..127
  Toggle2,    // two positions: 0..63 (lower), 64..127 (upper)
  Tune,       // semitone offset -12..+12 (TuneToSemitones)
  FineTune,   // -50..+50 cents (FineTuneToCents)
  Lamps,      // a row of lamps, one lit: the lamp's value (the patch's key mode, after touch)
  SplitPoint, // a note number, 21 = A0 .. 108 = C8 (the MKS-70's split points)
  ToneNumber, // 0..99, shown "1".."100" (the MKS-70's tone numbers)
};

struct ToneParam {
  int index;
  std::string_view control;  // Editor control name; empty when no control edits it
  std::string_view label;    // offered-as name; empty when the parameter has none
  ParamKind kind;
};

namespace detail {
using K = ParamKind;
}

// Index = position in the table.
inline constexpr std::array<ToneParam, ToneSize> ToneParams{{
    {0, "Tone_Name", "", detail::K::NameChar},
    {1, "Tone_Name", "", detail::K::NameChar},
    {2, "Tone_Name", "", detail::K::NameChar},
    {3, "Tone_Name", "", detail::K::NameChar},
    {4, "Tone_Name", "", detail::K::NameChar},
    {5, "Tone_Name", "", detail::K::NameChar},
    {6, "Tone_Name", "", detail::K::NameChar},
    {7, "Tone_Name", "", detail::K::NameChar},
    {8, "Tone_Name", "", detail::K::NameChar},
    {9, "Tone_Name", "", detail::K::NameChar},
    {10, "", "", detail::K::NotEdited},
    {11, "DCO1_Range", "", detail::K::Switch4},
    {12, "DCO1_Waveform", "", detail::K::Switch4},
    {13, "DCO1_Tune", "", detail::K::Tune},
    {14, "DCO1_LFO", "DCO1 LFO Mod Depth", detail::K::Level},
    {15, "DCO1_ENV", "DCO1 ENV Mod Depth", detail::K::Level},
    {16, "DCO2_Range", "", detail::K::Switch4},
    {17, "DCO2_Waveform", "", detail::K::Switch4},
    {18, "DCO2_Crossmod", "", detail::K::Switch4},
    {19, "DCO2_Tune", "", detail::K::Tune},
    {20, "DCO2_FTune", "DCO2 Fine Tune", detail::K::FineTune},
    {21, "DCO2_LFO", "DCO2 LFO Mod Depth", detail::K::Level},
    {22, "DCO2_ENV", "DCO2 ENV Mod Depth", detail::K::Level},
    {23, "", "", detail::K::NotEdited},
    {24, "", "", detail::K::NotEdited},
    {25, "", "", detail::K::NotEdited},
    {26, "DCO_Dynamics", "", detail::K::Switch4},
    {27, "DCO_Mode", "", detail::K::Switch4},
    {28, "Mixer_DCO1", "Mixer DCO1", detail::K::Level},
    {29, "Mixer_DCO2", "Mixer DCO2", detail::K::Level},
    {30, "Mixer_ENV", "Mixer ENV Mod Depth", detail::K::Level},
    {31, "Mixer_Dynamics", "", detail::K::Switch4},
    {32, "Mixer_Mode", "", detail::K::Switch4},
    {33, "VCF_HPF", "", detail::K::Switch4},
    {34, "VCF_CutoffF", "VCF Cutoff", detail::K::Level},
    {35, "VCF_Res", "VCF Resonance", detail::K::Level},
    {36, "VCF_LFO", "VCF LFO Mod Depth", detail::K::Level},
    {37, "VCF_ENV", "VCF ENV Mod Depth", detail::K::Level},
    {38, "VCF_Keyfollow", "VCF Key Follow", detail::K::Level},
    {39, "VCF_Dynamics", "", detail::K::Switch4},
    {40, "VCF_Mode", "", detail::K::Switch4},
    {41, "VCA_Level", "VCA Level", detail::K::Level},
    {42, "VCA_Dynamics", "", detail::K::Switch4},
    {43, "Chorus_Mode", "", detail::K::Switch3},
    {44, "LFO_Waveform", "", detail::K::Switch3},
    {45, "LFO_DelayT", "", detail::K::Level},
    {46, "LFO_Rate", "LFO Rate", detail::K::Level},
    {47, "ENV1_Attack", "ENV1 Attack Time", detail::K::Level},
    {48, "ENV1_Decay", "ENV1 Decay Time", detail::K::Level},
    {49, "ENV1_Sustain", "ENV1 Sustain Level", detail::K::Level},
    {50, "ENV1_Release", "ENV1 Release Time", detail::K::Level},
    {51, "ENV1_Keyfollow", "", detail::K::Switch4},
    {52, "ENV2_Attack", "ENV2 Attack Time", detail::K::Level},
    {53, "ENV2_Decay", "ENV2 Decay Time", detail::K::Level},
    {54, "ENV2_Sustain", "ENV2 Sustain Level", detail::K::Level},
    {55, "ENV2_Release", "ENV2 Release Time", detail::K::Level},
    {56, "ENV2_Keyfollow", "", detail::K::Switch4},
    {57, "", "", detail::K::NotEdited},
    {58, "VCA_Mode", "", detail::K::Toggle2},
}};

// The row of a parameter number; nullptr outside 0..58.
const ToneParam* ToneParamAt(int index);
// The parameter edited by a panel control (the name characters share "Tone_Name": index 0).
const ToneParam* FindToneParam(std::string_view control);
// The parameter offered under a label; nullptr when none has it.
const ToneParam* FindToneParamByLabel(std::string_view label);

// The lever position (1 = lowest) of a switch kind for a value; 0 for kinds without positions.
// Values above 127 (as read from a file) sit in the top position.
int SwitchPosition(ParamKind kind, int value);

// value * 99 / 127 with integer division: the 0..99 display of level values.
int LevelDisplay(int value);

// The text shown in the name display while a value is edited: the 0..99 level, the semitone
// offset of the tunes, the cents of the fine tune (decimal, minus sign, no blanks); nullopt for
// parameters that show no text.
std::optional<std::string> ToneParamDisplayText(int index, int value);
// The same text for a kind of value (patch values too): levels, tunes and fine tunes show text.
std::optional<std::string> ParamDisplayText(ParamKind kind, int value);

}  // namespace zephyra
