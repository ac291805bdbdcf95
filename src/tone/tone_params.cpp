/*
 * Checks the ToneParams table at compile time, then looks up its rows and turns stored values into
 * lever positions and display text. The checks let the lookups rely on the table's order and let
 * users of the tab and destination lists count on places without gaps or duplicates. Lookups
 * return pointers into the constant table, which callers do not own.
 */
#include "tone/tone_params.h"

#include "tone/tone_model.h"

namespace zephyra {

// ToneParamAt takes the row by position, so a row out of order would describe the wrong parameter.
static_assert([] {
  for (int i = 0; i < ToneSize; ++i)
    if (ToneParams[static_cast<std::size_t>(i)].index != i) return false;
  return true;
}(), "the parameter table is indexed by parameter number");

// The two 23s are different sets: LFO_DelayT is a level without a label, while DCO2_FTune has a
// label but is a fine tune.
static_assert([] {
  int levels = 0, switch4 = 0, labels = 0;
  for (const ToneParam& t : ToneParams) {
    if (t.kind == ParamKind::Level) ++levels;
    if (t.kind == ParamKind::Switch4) ++switch4;
    if (!t.label.empty()) ++labels;
  }
  return levels == 23 && switch4 == 15 && labels == LabelledParamCount;
}(), "23 level and 15 four-position parameters; 23 of them offered under a label");

static_assert([] {
  // The labelled parameters, and only they, each have their own place in the list 0..22.
  std::array<int, LabelledParamCount> seen{};
  for (const ToneParam& t : ToneParams) {
    if (t.label.empty() != (t.offerAt < 0)) return false;
    // The upper bound is tested before seen is indexed. The post-increment yields the old count,
    // so a second use of a place fails.
    if (t.offerAt >= LabelledParamCount || (t.offerAt >= 0 && seen[static_cast<std::size_t>(t.offerAt)]++)) return false;
  }
  return true;
}(), "every labelled parameter has its own place in the list of destinations");

static_assert([] {
  // Every panel element has its own place in the tab order 0..43.
  std::array<int, PanelElementCount> seen{};
  int elements = 0;
  for (const ToneParam& t : ToneParams) {
    if (t.panel.look == PanelLook::None) continue;
    ++elements;
    if (t.panel.tab < 0 || t.panel.tab >= PanelElementCount || seen[static_cast<std::size_t>(t.panel.tab)]++) return false;
  }
  return elements == PanelElementCount;
}(), "44 panel elements, each with its own tab position");

// Tries each look's own tag, so a new PanelLook must join this list to be found.
PanelLook LookOfTag(std::string_view tag) {
  for (PanelLook look : {PanelLook::LeverLeft, PanelLook::LeverRight, PanelLook::Slider, PanelLook::TuneKnob1,
                         PanelLook::TuneKnob2, PanelLook::FineKnob, PanelLook::PatchFineKnob, PanelLook::HelpKnob,
                         PanelLook::Lamp})
    if (LookTag(look) == tag) return look;
  return PanelLook::None;
}

const ToneParam* ToneParamAt(int index) {
  if (index < 0 || index >= ToneSize) return nullptr;
  return &ToneParams[static_cast<std::size_t>(index)];
}

const ToneParam* FindToneParam(std::string_view control) {
  // Rows that no control edits have an empty name, so "" would otherwise match parameter 10.
  if (control.empty()) return nullptr;
  for (const ToneParam& t : ToneParams)
    if (t.control == control) return &t;
  return nullptr;
}

const ToneParam* FindToneParamByLabel(std::string_view label) {
  if (label.empty()) return nullptr;
  for (const ToneParam& t : ToneParams)
    if (t.label == label) return &t;
  return nullptr;
}

// The top position is tested first because its range is open or wider: for Switch3, 100 / 32 + 1
// would give 4. A Switch4 value of 40 gives 2.
int SwitchPosition(ParamKind kind, int value) {
  if (value < 0) value = 0;
  switch (kind) {
    case ParamKind::Switch4:
      return value >= 96 ? 4 : value / 32 + 1;
    case ParamKind::Switch3:
      return value >= 64 ? 3 : value / 32 + 1;
    case ParamKind::Toggle2:
      return value >= 64 ? 2 : 1;
    default:
      return 0;
  }
}

// Multiplying first keeps the precision: 64 gives 6336 / 127 = 49, and within 0..127 only 127
// reaches 99.
int LevelDisplay(int value) { return value * 99 / 127; }

std::optional<std::string> ToneParamDisplayText(int index, int value) {
  const ToneParam* t = ToneParamAt(index);
  if (!t) return std::nullopt;
  return ParamDisplayText(t->kind, value);
}

std::optional<std::string> ParamDisplayText(ParamKind kind, int value) {
  switch (kind) {
    case ParamKind::Level:
      return std::to_string(LevelDisplay(value));
    case ParamKind::Tune:
      return std::to_string(TuneToSemitones(value));
    case ParamKind::FineTune:
      return std::to_string(FineTuneToCents(value));
    default:
      return std::nullopt;
  }
}

}  // namespace zephyra
