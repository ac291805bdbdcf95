#include "library/tone_compare.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "tone/tone_params.h"

namespace zephyra {

namespace {

struct PanelElement {
  std::string_view caption;
  std::array<std::string_view, 4> legends{};  // bottom to top, for levers
};

constexpr std::array<std::string_view, 4> Range{"16'", "8'", "4'", "2'"};
constexpr std::array<std::string_view, 4> Wave{"NOISE", "SQUARE", "PULSE", "SAWTOOTH"};
constexpr std::array<std::string_view, 4> CrossMod{"OFF", "SYNC 1", "SYNC 2", "X-MOD"};
constexpr std::array<std::string_view, 4> Steps{"OFF", "1", "2", "3"};  // dynamics, key follow
constexpr std::array<std::string_view, 4> EnvMode{"ENV-2 INVERTED", "ENV-2 NORMAL", "ENV-1 INVERTED", "ENV-1 NORMAL"};
constexpr std::array<std::string_view, 4> Hpf{"0", "1", "2", "3"};
constexpr std::array<std::string_view, 4> Chorus{"OFF", "I", "II", ""};
constexpr std::array<std::string_view, 4> LfoWave{"RANDOM", "SQUARE", "TRIANGLE", ""};
constexpr std::array<std::string_view, 4> VcaEnvMode{"GATE", "ENV-2", "", ""};
constexpr std::array<std::string_view, 4> None{};

// Index = parameter number; the captions are the panel's section and element legends.
constexpr std::array<PanelElement, 59> Panel{{
    {"NAME", None}, {"NAME", None}, {"NAME", None}, {"NAME", None}, {"NAME", None},
    {"NAME", None}, {"NAME", None}, {"NAME", None}, {"NAME", None}, {"NAME", None},
    {"PARAMETER 10", None},
    {"DCO-1 RANGE", Range},
    {"DCO-1 WAVEFORM", Wave},
    {"DCO-1 TUNE", None},
    {"DCO-1 LFO", None},
    {"DCO-1 ENV", None},
    {"DCO-2 RANGE", Range},
    {"DCO-2 WAVEFORM", Wave},
    {"DCO-2 CROSS MOD", CrossMod},
    {"DCO-2 TUNE", None},
    {"DCO-2 FINE TUNE", None},
    {"DCO-2 LFO", None},
    {"DCO-2 ENV", None},
    {"PARAMETER 23", None},
    {"PARAMETER 24", None},
    {"PARAMETER 25", None},
    {"DCO DYNAMICS", Steps},
    {"DCO ENV MODE", EnvMode},
    {"MIXER DCO-1", None},
    {"MIXER DCO-2", None},
    {"MIXER ENV", None},
    {"MIXER DYNAMICS", Steps},
    {"MIXER ENV MODE", EnvMode},
    {"VCF HPF", Hpf},
    {"VCF CUTOFF FREQ", None},
    {"VCF RES", None},
    {"VCF LFO", None},
    {"VCF ENV", None},
    {"VCF KEY FOLLOW", None},
    {"VCF DYNAMICS", Steps},
    {"VCF ENV MODE", EnvMode},
    {"VCA LEVEL", None},
    {"VCA DYNAMICS", Steps},
    {"CHORUS", Chorus},
    {"LFO WAVEFORM", LfoWave},
    {"LFO DELAY TIME", None},
    {"LFO RATE", None},
    {"ENV-1 ATTACK", None},
    {"ENV-1 DECAY", None},
    {"ENV-1 SUSTAIN", None},
    {"ENV-1 RELEASE", None},
    {"ENV-1 KEY FOLLOW", Steps},
    {"ENV-2 ATTACK", None},
    {"ENV-2 DECAY", None},
    {"ENV-2 SUSTAIN", None},
    {"ENV-2 RELEASE", None},
    {"ENV-2 KEY FOLLOW", Steps},
    {"PARAMETER 57", None},
    {"VCA ENV MODE", VcaEnvMode},
}};

// Every lever has a legend for each of its positions, and nothing else has legends.
constexpr bool legendsFitKinds() {
  for (const ToneParam& t : ToneParams) {
    const auto& l = Panel[static_cast<std::size_t>(t.index)].legends;
    int n = 0;
    while (n < 4 && !l[static_cast<std::size_t>(n)].empty()) ++n;
    const int want = t.kind == ParamKind::Switch4 ? 4 : t.kind == ParamKind::Switch3 ? 3 : t.kind == ParamKind::Toggle2 ? 2 : 0;
    if (n != want) return false;
  }
  return true;
}
static_assert(legendsFitKinds(), "a legend for each lever position");

}  // namespace

std::string ToneParamCaption(int index) {
  if (index < 0 || index >= ToneSize) return {};
  return std::string(Panel[static_cast<std::size_t>(index)].caption);
}

std::string ToneParamPanelText(int index, int value) {
  const ToneParam* t = ToneParamAt(index);
  if (!t) return {};
  if (t->kind == ParamKind::NameChar) return std::string(1, static_cast<char>(value));
  if (const int pos = SwitchPosition(t->kind, value); pos > 0)
    return std::string(Panel[static_cast<std::size_t>(index)].legends[static_cast<std::size_t>(pos - 1)]);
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
