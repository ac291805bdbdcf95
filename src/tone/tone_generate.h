#pragma once
// New tones made from tones: mutate one, breed several, morph between two. Pure functions over
// the tone values (no model, no output): the program's windows and zephyra-library both call
// them. The random source is seeded and fully specified here, so the same seed gives the same
// tone on every machine and compiler.
//
// The parameters fall into the panel's sections; a section's parameters are those printed in
// its frame on the panel (DCO-1 holds DCO DYNAMICS and ENV MODE, VCA its ENV MODE and DYNAMICS).
// What a parameter is (a level, a switch) comes from the parameter table (tone/tone_params.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tone/jx8p_protocol.h"
#include "tone/tone_params.h"

namespace zephyra {

using ToneArray = std::array<std::uint8_t, ToneSize>;

enum class ToneSection { Dco1, Dco2, Mixer, Vcf, Vca, Lfo, Env1, Env2, Chorus };
inline constexpr int ToneSectionCount = 9;
inline constexpr std::array<ToneSection, ToneSectionCount> AllToneSections{
    ToneSection::Dco1, ToneSection::Dco2, ToneSection::Mixer, ToneSection::Vcf,  ToneSection::Vca,
    ToneSection::Lfo,  ToneSection::Env1, ToneSection::Env2,  ToneSection::Chorus};

// The panel's caption of a section ("DCO-1", "ENV-2") and its short name on the command line
// ("dco1", "env2").
std::string_view SectionCaption(ToneSection s);
std::string_view SectionKey(ToneSection s);
std::optional<ToneSection> SectionFromKey(std::string_view key);

namespace detail {
constexpr bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
constexpr std::optional<ToneSection> sectionOfControl(std::string_view c) {
  if (startsWith(c, "DCO1_") || startsWith(c, "DCO_")) return ToneSection::Dco1;
  if (startsWith(c, "DCO2_")) return ToneSection::Dco2;
  if (startsWith(c, "Mixer_")) return ToneSection::Mixer;
  if (startsWith(c, "VCF_")) return ToneSection::Vcf;
  if (startsWith(c, "VCA_")) return ToneSection::Vca;
  if (startsWith(c, "LFO_")) return ToneSection::Lfo;
  if (startsWith(c, "ENV1_")) return ToneSection::Env1;
  if (startsWith(c, "ENV2_")) return ToneSection::Env2;
  if (startsWith(c, "Chorus_")) return ToneSection::Chorus;
  return std::nullopt;
}
}  // namespace detail

// The section of each parameter, from the panel control that edits it; none for the name and
// the values no control edits.
inline constexpr std::array<std::optional<ToneSection>, ToneSize> ParamSections = [] {
  std::array<std::optional<ToneSection>, ToneSize> s{};
  for (const ToneParam& p : ToneParams) s[static_cast<std::size_t>(p.index)] = detail::sectionOfControl(p.control);
  return s;
}();

// How the operations treat a parameter: levels (the sliders, the tune and fine-tune knobs) move
// continuously; switches (levers, the toggle) take one of their positions; the rest is kept.
enum class GeneKind { Level, Switch, Kept };
GeneKind GeneKindOf(int index);
// The positions of a switch (4, 3 or 2) and the value each stands for (the lowest of its range,
// as the panel's lever writes it): position 1..n.
int SwitchPositions(int index);
int SwitchPositionValue(int index, int position);

// Sections the operations leave alone (mutate) or take whole from one parent (breed).
using SectionSet = std::array<bool, ToneSectionCount>;
constexpr bool Contains(const SectionSet& s, ToneSection sec) { return s[static_cast<std::size_t>(sec)]; }

// A small seeded random source (SplitMix64): the same numbers for the same seed everywhere.
class ToneRng {
 public:
  explicit ToneRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A whole number lo..hi (both included; lo <= hi), without modulo bias.
  int between(int lo, int hi);
  // True with probability p (0..1).
  bool chance(double p);

 private:
  std::uint64_t state_;
};

// Mutate: each level of an unlocked section moves by at most amount x 127, uniformly within
// that reach (and within 0..127); each switch of an unlocked section changes to another position
// with probability amount. The name and the values no control edits stay. amount is kept in 0..1.
ToneArray MutateTone(const ToneArray& tone, double amount, const SectionSet& locked, ToneRng& rng);

// Breed: each level a random value between the parents' lowest and highest, each switch the
// value of a randomly chosen parent. A section in `whole` comes entirely from one parent, drawn
// for that section (or the one `wholeFrom` names for it, 0-based, when given). The name and the
// values no control edits are the first parent's. At least one parent; one gives itself.
ToneArray BreedTones(const std::vector<ToneArray>& parents, const SectionSet& whole, ToneRng& rng,
                     const std::array<std::optional<int>, ToneSectionCount>& wholeFrom = {});

// Morph: at 0 exactly A, at 1 exactly B; levels interpolated (rounded), switches, the name and
// the unedited values from the nearer side (B from 0.5 on). at is kept in 0..1.
ToneArray MorphTones(const ToneArray& a, const ToneArray& b, double at);

// The parameters whose values differ between two tones, ascending.
std::vector<int> ChangedParams(const ToneArray& from, const ToneArray& to);

// A tone's name (values 0..9) as text to show: a character that is no printable ASCII as '?',
// without blanks at both ends (empty for a blank name).
std::string PrintableToneName(const ToneArray& tone);

}  // namespace zephyra
