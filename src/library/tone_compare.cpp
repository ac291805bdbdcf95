#include "library/tone_compare.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "tone/tone_params.h"

namespace zephyra {

// The captions and the levers' legends are the parameter table's (tone/tone_params.h).
std::string ToneParamCaption(int index) {
  if (index < 0 || index >= ToneSize) return {};
  return std::string(ToneParams[static_cast<std::size_t>(index)].caption);
}

std::string ToneParamPanelText(int index, int value) {
  const ToneParam* t = ToneParamAt(index);
  if (!t) return {};
  if (t->kind == ParamKind::NameChar) return std::string(1, static_cast<char>(value));
  if (const int pos = SwitchPosition(t->kind, value); pos > 0)
    return std::string(t->positions[static_cast<std::size_t>(pos - 1)]);
  if (auto text = ToneParamDisplayText(index, value)) return *text;
  return std::to_string(value);  // not on the panel: the stored number
}

namespace {
bool notOnThePanel(int index) {
  const ToneParam* t = ToneParamAt(index);
  return !t || t->kind == ParamKind::NotEdited;
}
}  // namespace

bool TonesDifferOutsideThePanel(const ToneValues& a, const ToneValues& b) {
  for (int i = ToneNameLength; i < ToneSize; ++i)
    if (notOnThePanel(i) && a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) return true;
  return false;
}

std::vector<ToneDifference> CompareTones(const ToneValues& a, const ToneValues& b) {
  std::vector<ToneDifference> out;
  if (!std::equal(a.begin(), a.begin() + ToneNameLength, b.begin())) {
    ToneDifference d;
    d.caption = "NAME";
    d.a = ToneNameOf(a);
    d.b = ToneNameOf(b);
    if (d.a == d.b) {  // alike but for case or blanks: show the ten characters as stored
      d.a = "\"" + std::string(a.begin(), a.begin() + ToneNameLength) + "\"";
      d.b = "\"" + std::string(b.begin(), b.begin() + ToneNameLength) + "\"";
    }
    out.push_back(std::move(d));
  }
  for (int i = ToneNameLength; i < ToneSize; ++i) {
    const int va = a[static_cast<std::size_t>(i)], vb = b[static_cast<std::size_t>(i)];
    if (va == vb) continue;
    // The values no panel element edits (10, 23, 24, 25, 57) are no difference one can hear
    // or change here: they are left out (TonesDifferOutsideThePanel tells of them).
    if (notOnThePanel(i)) continue;
    ToneDifference d;
    d.index = i;
    d.caption = ToneParamCaption(i);
    d.valueA = va;
    d.valueB = vb;
    d.a = ToneParamPanelText(i, va);
    d.b = ToneParamPanelText(i, vb);
    if (d.a == d.b) {
      d.a += " (" + std::to_string(va) + ")";
      d.b += " (" + std::to_string(vb) + ")";
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace zephyra
