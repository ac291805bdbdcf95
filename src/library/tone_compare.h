#pragma once
// Comparing two tones: the parameters whose stored values differ, each with both values in the
// panel's own terms (the lever legends, the 0..99 of sliders, semitones and cents of the tune
// knobs), in parameter order. The name counts as one parameter.
#include <string>
#include <vector>

#include "library/library_codec.h"

namespace zephyra {

struct ToneDifference {
  int index = 0;        // the parameter number (0 for the name)
  std::string caption;  // "DCO-1 RANGE", "VCF CUTOFF FREQ", "NAME"
  std::string a, b;     // "16'" / "8'", "63" / "99", "CATHEDRAL" / "BRIGHT"
  int valueA = 0, valueB = 0;  // the stored values (0 for the name)
};

// Both texts of a row carry the stored value in parentheses, "OFF (0)" / "OFF (10)", when the
// panel would show the two alike although the stored values differ (such tones are not
// byte-identical, so they are listed). The values no panel element edits (10, 23, 24, 25, 57)
// are not listed.
std::vector<ToneDifference> CompareTones(const ToneValues& a, const ToneValues& b);
// Whether the two differ in those values.
bool TonesDifferOutsideThePanel(const ToneValues& a, const ToneValues& b);

// A parameter's caption and its value as the panel shows it (index 0..58; "" outside). The name
// characters 0..9 give the caption "NAME" and the character.
std::string ToneParamCaption(int index);
std::string ToneParamPanelText(int index, int value);

}  // namespace zephyra
