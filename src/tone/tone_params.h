#pragma once
// The JX-8P tone parameters as one plain-data table: the parameter number (index into ToneData,
// also the number sent in single-parameter messages), the panel control that edits it, the
// label under which it is offered elsewhere (oscillator targets, help) and its value encoding.
// The Editor, the oscillator and the help all read this table; nothing else defines it.
#include <array>
#include <cstddef>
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

// How an element looks on a panel: which picture it shows and so which tag its control
// carries (in brackets; the blink and the help tell elements apart by it).
enum class PanelLook {
  None,
  LeverLeft,      // "bl": a lever with its grip on the left
  LeverRight,     // "br": a lever with its grip on the right
  Slider,         // "bm": a slider cap
  TuneKnob1,      // "kn1": the tune knob of DCO-1
  TuneKnob2,      // "kn2": the tune knob of DCO-2
  FineKnob,       // "kn2f": the fine tune knob
  PatchFineKnob,  // "kn2fp": the UD tune knobs of the patch windows
  HelpKnob,       // "knh": the help window's demonstration knob
  Lamp,           // "led": a lamp of a lamp row
};

// The tag of a look ("" for None).
constexpr std::string_view LookTag(PanelLook look) {
  switch (look) {
    case PanelLook::None: return "";
    case PanelLook::LeverLeft: return "bl";
    case PanelLook::LeverRight: return "br";
    case PanelLook::Slider: return "bm";
    case PanelLook::TuneKnob1: return "kn1";
    case PanelLook::TuneKnob2: return "kn2";
    case PanelLook::FineKnob: return "kn2f";
    case PanelLook::PatchFineKnob: return "kn2fp";
    case PanelLook::HelpKnob: return "knh";
    case PanelLook::Lamp: return "led";
  }
  return "";
}
// The look of a tag; None for any other text.
PanelLook LookOfTag(std::string_view tag);
constexpr bool IsKnob(PanelLook look) {
  return look == PanelLook::TuneKnob1 || look == PanelLook::TuneKnob2 || look == PanelLook::FineKnob ||
         look == PanelLook::PatchFineKnob || look == PanelLook::HelpKnob;
}

// Where a parameter's element sits on the Editor's panel.
struct PanelPlace {
  PanelLook look = PanelLook::None;  // None: the parameter has no panel element
  int left = 0, top = 0;             // at value 0; knobs: the top left of the 24 x 24 knob
  int tab = -1;                      // the tab order on the panel
  // Knobs: the top of the pointer inside the knob before the first value is shown (the
  // pointer of DCO-1's tune knob starts one pixel lower).
  int pointerTop = 5;
};

struct ToneParam {
  int index;
  std::string_view control;  // Editor control name; empty when no control edits it
  std::string_view label;    // offered-as name; empty when the parameter has none
  ParamKind kind;
  PanelPlace panel{};
  int offerAt = -1;  // labelled parameters: their place in the oscillator's list of destinations
  // The caption under which Compare and the History name it: the panel's section and element
  // legends ("DCO-1 RANGE"); and for levers the legend of each position, bottom to top.
  std::string_view caption{};
  std::array<std::string_view, 4> positions{};
  // Where the panel prints a lever's positions shorter than Compare names them (the VCA's
  // "ENV2"); empty: the panel prints `positions`.
  std::array<std::string_view, 4> panelPositions{};
};

// The caption the panel prints at an element: the caption without the name of the section,
// which the panel prints once over it ("RANGE" for "DCO-1 RANGE", "DCO-1" for "MIXER DCO-1").
constexpr std::string_view PanelCaption(const ToneParam& t) {
  constexpr std::array<std::string_view, 9> sections{"DCO-1", "DCO-2", "DCO", "MIXER", "VCF",
                                                     "VCA",   "LFO",   "ENV-1", "ENV-2"};
  const std::string_view c = t.caption;
  const std::size_t space = c.find(' ');
  if (space == std::string_view::npos) return c;
  for (std::string_view section : sections)
    if (c.substr(0, space) == section) return c.substr(space + 1);
  return c;
}

// The legend the panel prints at a lever's position (0 = the lowest).
constexpr std::string_view PanelPositionLegend(const ToneParam& t, std::size_t position) {
  return t.panelPositions[position].empty() ? t.positions[position] : t.panelPositions[position];
}

// The number of parameters with an element on the Editor's panel.
inline constexpr int PanelElementCount = 44;
// The number of parameters offered under a label.
inline constexpr int LabelledParamCount = 23;

namespace detail {
using K = ParamKind;
using L = PanelLook;
// The panel's position legends of the levers, bottom to top.
inline constexpr std::array<std::string_view, 4> Range{"16'", "8'", "4'", "2'"};
inline constexpr std::array<std::string_view, 4> Wave{"NOISE", "SQUARE", "PULSE", "SAWTOOTH"};
inline constexpr std::array<std::string_view, 4> CrossMod{"OFF", "SYNC 1", "SYNC 2", "X-MOD"};
inline constexpr std::array<std::string_view, 4> Steps{"OFF", "1", "2", "3"};  // dynamics, key follow
inline constexpr std::array<std::string_view, 4> EnvMode{"ENV-2 INVERTED", "ENV-2 NORMAL", "ENV-1 INVERTED", "ENV-1 NORMAL"};
inline constexpr std::array<std::string_view, 4> Hpf{"0", "1", "2", "3"};
inline constexpr std::array<std::string_view, 4> Chorus{"OFF", "I", "II", ""};
inline constexpr std::array<std::string_view, 4> LfoWave{"RANDOM", "SQUARE", "TRIANGLE", ""};
inline constexpr std::array<std::string_view, 4> VcaEnvMode{"GATE", "ENV-2", "", ""};
inline constexpr std::array<std::string_view, 4> VcaEnvModePanel{"GATE", "ENV2", "", ""};
}  // namespace detail

// Index = position in the table.
inline constexpr std::array<ToneParam, ToneSize> ToneParams = [] {
  using namespace detail;
  std::array<ToneParam, ToneSize> t{{
    {0, "Tone_Name", "", K::NameChar},
    {1, "Tone_Name", "", K::NameChar},
    {2, "Tone_Name", "", K::NameChar},
    {3, "Tone_Name", "", K::NameChar},
    {4, "Tone_Name", "", K::NameChar},
    {5, "Tone_Name", "", K::NameChar},
    {6, "Tone_Name", "", K::NameChar},
    {7, "Tone_Name", "", K::NameChar},
    {8, "Tone_Name", "", K::NameChar},
    {9, "Tone_Name", "", K::NameChar},
    {10, "", "", K::NotEdited},
    {11, "DCO1_Range", "", K::Switch4, {L::LeverLeft, 19, 62, 0}},
    {12, "DCO1_Waveform", "", K::Switch4, {L::LeverLeft, 59, 62, 1}},
    {13, "DCO1_Tune", "", K::Tune, {L::TuneKnob1, 34, 102, 2, 6}},
    {14, "DCO1_LFO", "DCO1 LFO Mod Depth", K::Level, {L::Slider, 19, 232, 3}, 0},
    {15, "DCO1_ENV", "DCO1 ENV Mod Depth", K::Level, {L::Slider, 58, 232, 4}, 1},
    {16, "DCO2_Range", "", K::Switch4, {L::LeverLeft, 119, 62, 5}},
    {17, "DCO2_Waveform", "", K::Switch4, {L::LeverLeft, 159, 62, 6}},
    {18, "DCO2_Crossmod", "", K::Switch4, {L::LeverRight, 189, 62, 7}},
    {19, "DCO2_Tune", "", K::Tune, {L::TuneKnob2, 124, 102, 8}},
    {20, "DCO2_FTune", "DCO2 Fine Tune", K::FineTune, {L::FineKnob, 184, 102, 9}, 2},
    {21, "DCO2_LFO", "DCO2 LFO Mod Depth", K::Level, {L::Slider, 119, 232, 10}, 3},
    {22, "DCO2_ENV", "DCO2 ENV Mod Depth", K::Level, {L::Slider, 158, 232, 11}, 4},
    {23, "", "", K::NotEdited},
    {24, "", "", K::NotEdited},
    {25, "", "", K::NotEdited},
    {26, "DCO_Dynamics", "", K::Switch4, {L::LeverLeft, 19, 308, 12}},
    {27, "DCO_Mode", "", K::Switch4, {L::LeverLeft, 59, 308, 13}},
    {28, "Mixer_DCO1", "Mixer DCO1", K::Level, {L::Slider, 259, 112, 14}, 14},
    {29, "Mixer_DCO2", "Mixer DCO2", K::Level, {L::Slider, 298, 112, 15}, 15},
    {30, "Mixer_ENV", "Mixer ENV Mod Depth", K::Level, {L::Slider, 299, 232, 16}, 16},
    {31, "Mixer_Dynamics", "", K::Switch4, {L::LeverLeft, 259, 308, 17}},
    {32, "Mixer_Mode", "", K::Switch4, {L::LeverLeft, 299, 308, 18}},
    {33, "VCF_HPF", "", K::Switch4, {L::LeverLeft, 359, 62, 19}},
    {34, "VCF_CutoffF", "VCF Cutoff", K::Level, {L::Slider, 399, 112, 20}, 17},
    {35, "VCF_Res", "VCF Resonance", K::Level, {L::Slider, 438, 112, 21}, 18},
    {36, "VCF_LFO", "VCF LFO Mod Depth", K::Level, {L::Slider, 360, 232, 22}, 19},
    {37, "VCF_ENV", "VCF ENV Mod Depth", K::Level, {L::Slider, 399, 232, 23}, 20},
    {38, "VCF_Keyfollow", "VCF Key Follow", K::Level, {L::Slider, 438, 232, 24}, 21},
    {39, "VCF_Dynamics", "", K::Switch4, {L::LeverLeft, 359, 308, 25}},
    {40, "VCF_Mode", "", K::Switch4, {L::LeverLeft, 399, 308, 26}},
    {41, "VCA_Level", "VCA Level", K::Level, {L::Slider, 489, 112, 27}, 22},
    {42, "VCA_Dynamics", "", K::Switch4, {L::LeverLeft, 489, 308, 29}},
    {43, "Chorus_Mode", "", K::Switch3, {L::LeverRight, 488, 418, 43}},
    {44, "LFO_Waveform", "", K::Switch3, {L::LeverLeft, 18, 397, 30}},
    {45, "LFO_DelayT", "", K::Level, {L::Slider, 45, 437, 31}},
    {46, "LFO_Rate", "LFO Rate", K::Level, {L::Slider, 84, 437, 32}, 13},
    {47, "ENV1_Attack", "ENV1 Attack Time", K::Level, {L::Slider, 135, 437, 33}, 5},
    {48, "ENV1_Decay", "ENV1 Decay Time", K::Level, {L::Slider, 165, 437, 34}, 6},
    {49, "ENV1_Sustain", "ENV1 Sustain Level", K::Level, {L::Slider, 195, 437, 35}, 7},
    {50, "ENV1_Release", "ENV1 Release Time", K::Level, {L::Slider, 225, 437, 36}, 8},
    {51, "ENV1_Keyfollow", "", K::Switch4, {L::LeverRight, 265, 418, 37}},
    {52, "ENV2_Attack", "ENV2 Attack Time", K::Level, {L::Slider, 315, 437, 38}, 9},
    {53, "ENV2_Decay", "ENV2 Decay Time", K::Level, {L::Slider, 345, 437, 39}, 10},
    {54, "ENV2_Sustain", "ENV2 Sustain Level", K::Level, {L::Slider, 375, 437, 40}, 11},
    {55, "ENV2_Release", "ENV2 Release Time", K::Level, {L::Slider, 405, 437, 41}, 12},
    {56, "ENV2_Keyfollow", "", K::Switch4, {L::LeverRight, 445, 418, 42}},
    {57, "", "", K::NotEdited},
    {58, "VCA_Mode", "", K::Toggle2, {L::LeverRight, 489, 162, 28}},
  }};
  // The captions and the levers' position legends.
  auto name = [&t](int index, std::string_view caption, std::array<std::string_view, 4> positions = {},
                   std::array<std::string_view, 4> panelPositions = {}) {
    t[static_cast<std::size_t>(index)].caption = caption;
    t[static_cast<std::size_t>(index)].positions = positions;
    t[static_cast<std::size_t>(index)].panelPositions = panelPositions;
  };
  name(0, "NAME");
  name(1, "NAME");
  name(2, "NAME");
  name(3, "NAME");
  name(4, "NAME");
  name(5, "NAME");
  name(6, "NAME");
  name(7, "NAME");
  name(8, "NAME");
  name(9, "NAME");
  name(10, "PARAMETER 10");
  name(11, "DCO-1 RANGE", Range);
  name(12, "DCO-1 WAVEFORM", Wave);
  name(13, "DCO-1 TUNE");
  name(14, "DCO-1 LFO");
  name(15, "DCO-1 ENV");
  name(16, "DCO-2 RANGE", Range);
  name(17, "DCO-2 WAVEFORM", Wave);
  name(18, "DCO-2 CROSS MOD", CrossMod);
  name(19, "DCO-2 TUNE");
  name(20, "DCO-2 FINE TUNE");
  name(21, "DCO-2 LFO");
  name(22, "DCO-2 ENV");
  name(23, "PARAMETER 23");
  name(24, "PARAMETER 24");
  name(25, "PARAMETER 25");
  name(26, "DCO DYNAMICS", Steps);
  name(27, "DCO ENV MODE", EnvMode);
  name(28, "MIXER DCO-1");
  name(29, "MIXER DCO-2");
  name(30, "MIXER ENV");
  name(31, "MIXER DYNAMICS", Steps);
  name(32, "MIXER ENV MODE", EnvMode);
  name(33, "VCF HPF", Hpf);
  name(34, "VCF CUTOFF FREQ");
  name(35, "VCF RES");
  name(36, "VCF LFO");
  name(37, "VCF ENV");
  name(38, "VCF KEY FOLLOW");
  name(39, "VCF DYNAMICS", Steps);
  name(40, "VCF ENV MODE", EnvMode);
  name(41, "VCA LEVEL");
  name(42, "VCA DYNAMICS", Steps);
  name(43, "CHORUS", Chorus);
  name(44, "LFO WAVEFORM", LfoWave);
  name(45, "LFO DELAY TIME");
  name(46, "LFO RATE");
  name(47, "ENV-1 ATTACK");
  name(48, "ENV-1 DECAY");
  name(49, "ENV-1 SUSTAIN");
  name(50, "ENV-1 RELEASE");
  name(51, "ENV-1 KEY FOLLOW", Steps);
  name(52, "ENV-2 ATTACK");
  name(53, "ENV-2 DECAY");
  name(54, "ENV-2 SUSTAIN");
  name(55, "ENV-2 RELEASE");
  name(56, "ENV-2 KEY FOLLOW", Steps);
  name(57, "PARAMETER 57");
  name(58, "VCA ENV MODE", VcaEnvMode, VcaEnvModePanel);
  return t;
}();

namespace detail {
// Every lever has a legend for each of its positions, nothing else has legends, and every
// parameter has a caption.
constexpr bool legendsFitKinds() {
  for (const ToneParam& t : ToneParams) {
    if (t.caption.empty()) return false;
    int n = 0;
    while (n < 4 && !t.positions[static_cast<std::size_t>(n)].empty()) ++n;
    const int want = t.kind == ParamKind::Switch4 ? 4 : t.kind == ParamKind::Switch3 ? 3 : t.kind == ParamKind::Toggle2 ? 2 : 0;
    if (n != want) return false;
    for (std::size_t k = 0; k < 4; ++k)
      if (!t.panelPositions[k].empty() && t.positions[k].empty()) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::legendsFitKinds(), "a caption for each parameter, a legend for each lever position");
static_assert(PanelCaption(ToneParams[34]) == "CUTOFF FREQ" && PanelCaption(ToneParams[28]) == "DCO-1" &&
                  PanelCaption(ToneParams[43]) == "CHORUS",
              "the panel's captions are the table's without the section");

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
