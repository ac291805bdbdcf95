/*
 * Turns controller values from the keyboard input into tone parameter edits and keeps the list
 * that says which controller drives which parameter. Arming parks a parameter in
 * p.play.learnArmed; the next learnable controller passed to Learn_Controller uses it up and
 * becomes a binding, and later values of that controller run through LearnedValue into
 * SetToneParam. Learning and parsing both leave the list sorted by controller, with no controller
 * or parameter in it twice. The panel, display and settings are told through p.playLinks, where a
 * link may be empty.
 */
#include "play/midi_learn.h"

#include <algorithm>
#include <charconv>

#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {

namespace {

void bindingsChanged(PlayContext& p) {
  if (p.playLinks.bindingsChanged) p.playLinks.bindingsChanged();
}
void show(PlayContext& p, const std::string& text) {
  if (p.playLinks.showText) p.playLinks.showText(text);
}

// The whole text between the outer spaces must be a number that fits an int: " 74 " gives 74,
// while "74x" and "" give nullopt.
std::optional<int> number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

bool LearnableParam(int param) {
  const ToneParam* t = ToneParamAt(param);
  return t && t->panel.look != PanelLook::None;
}

// Controller numbers 120..127 are MIDI's channel mode messages (all sound off, all notes off and
// the like), so they are not offered for learning.
bool LearnableController(int cc) { return cc >= 0 && cc < 120 && cc != 64; }

int LearnedValue(int param, int ccValue) {
  const int v = std::clamp(ccValue, 0, 127);
  const ToneParam* t = ToneParamAt(param);
  if (!t) return v;
  const int quarter = v / 32;  // 0..3
  switch (t->kind) {
    case ParamKind::Switch4: return quarter * 32;
    // The top two quarters share the last position: 70 and 100 both give 64.
    case ParamKind::Switch3: return std::min(quarter, 2) * 32;
    case ParamKind::Toggle2: return quarter >= 2 ? 64 : 0;
    // Adding 63 before the division rounds to the nearest of 25 steps: 0 gives -12, 64 gives 1599
    // / 127 = 12 and so 0 semitones, 127 gives +12.
    case ParamKind::Tune: return SemitonesToTune((v * 24 + 63) / 127 - 12);
    default: return v;  // levels and the fine knob: 0..127 as they stand
  }
}

std::string LearnParamName(int param) {
  const ToneParam* t = ToneParamAt(param);
  if (!t) return "Parameter " + std::to_string(param);
  if (!t->label.empty()) return std::string(t->label);
  std::string name(t->control);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::string LearnBindingText(const LearnBinding& b) { return "CC " + std::to_string(b.cc) + " - " + LearnParamName(b.param); }

void Learn_Arm(PlayContext& p, int param) {
  if (!LearnableParam(param)) return;
  if (p.play.learnArmed == param) {
    Learn_Disarm(p);
    return;
  }
  p.play.learnArmed = param;
  show(p, "MIDI LEARN");
}

void Learn_Disarm(PlayContext& p) {
  if (p.play.learnArmed < 0) return;
  p.play.learnArmed = -1;
  show(p, "LEARN OFF");
}

bool Learn_Controller(PlayContext& p, int cc, int value) {
  // This test precedes the armed one, so pressing the sustain pedal while a parameter waits leaves
  // it armed and the pedal is played on.
  if (!LearnableController(cc)) return false;
  auto& list = p.play.bindings;
  if (p.play.learnArmed >= 0) {
    const int param = p.play.learnArmed;
    // Cleared here and not through Learn_Disarm, which would show "LEARN OFF" before the
    // controller's number.
    p.play.learnArmed = -1;
    // Either side may already be bound elsewhere: with 71 on parameter A and 74 on B, learning 74
    // for A drops both entries and leaves only 74 on A.
    std::erase_if(list, [&](const LearnBinding& b) { return b.cc == cc || b.param == param; });
    list.push_back({cc, param});
    std::sort(list.begin(), list.end(), [](const LearnBinding& a, const LearnBinding& b) { return a.cc < b.cc; });
    bindingsChanged(p);
    show(p, "CC " + std::to_string(cc));
    return true;  // the move that taught it edits nothing yet
  }
  const auto it = std::find_if(list.begin(), list.end(), [cc](const LearnBinding& b) { return b.cc == cc; });
  if (it == list.end()) return false;
  const int param = it->param;
  const int v = LearnedValue(param, value);
  const int old = p.tone.ToneData[static_cast<std::size_t>(param)];
  // The lookup is used without a null test, and param indexes ToneData just above; both rely on
  // bindings having passed LearnableParam, as Learn_Arm and ParseLearnSetting require.
  const ParamKind kind = ToneParamAt(param)->kind;
  // Stepped kinds compare what the values mean, not the bytes: a toggle stored as 100 stays 100
  // when the controller asks for 64, since both are on, and no edit is sent.
  const bool same = kind == ParamKind::Switch4 || kind == ParamKind::Switch3 ? SwitchPosition(kind, old) == SwitchPosition(kind, v)
                    : kind == ParamKind::Toggle2                             ? (old >= 64) == (v >= 64)
                    : kind == ParamKind::Tune                                ? TuneToSemitones(old) == TuneToSemitones(v)
                                                                             : old == v;
  if (same) return true;  // the lever, the knob or the slider is where the controller puts it
  SetToneParam(p, v, param);
  if (p.playLinks.showParam) p.playLinks.showParam(param);
  return true;
}

void Learn_Remove(PlayContext& p, int cc) {
  const auto n = std::erase_if(p.play.bindings, [cc](const LearnBinding& b) { return b.cc == cc; });
  if (n) bindingsChanged(p);
}

std::string LearnSettingText(const std::vector<LearnBinding>& bindings) {
  std::string s;
  for (const LearnBinding& b : bindings) {
    const ToneParam* t = ToneParamAt(b.param);
    if (!t || !LearnableParam(b.param)) continue;
    if (!s.empty()) s += ',';
    // The control's name is written, not the index, because ParseLearnSetting looks the parameter
    // up by that name.
    s += std::to_string(b.cc) + "=" + std::string(t->control);
  }
  return s;
}

std::vector<LearnBinding> ParseLearnSetting(const std::string& text) {
  std::vector<LearnBinding> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // Without a comma, find gives npos and substr takes all that remains, so the last item needs
    // no terminator.
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const auto cc = number(item.substr(0, eq));
    const ToneParam* t = FindToneParam(trimmed(item.substr(eq + 1)));
    if (!cc || !LearnableController(*cc) || !t || !LearnableParam(t->index)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const LearnBinding& b) { return b.cc == *cc || b.param == t->index; }))
      continue;  // the first binding of a controller or a parameter counts
    out.push_back({*cc, t->index});
  }
  // Sorting comes after the duplicate test, so the order of the text decides which binding wins,
  // not the controller number.
  std::sort(out.begin(), out.end(), [](const LearnBinding& a, const LearnBinding& b) { return a.cc < b.cc; });
  return out;
}

}  // namespace zephyra
