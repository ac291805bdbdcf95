/*
 * Makes new tones from given ones by a pass over the parameter indices. ParamSections says which
 * panel section an index belongs to and GeneKindOf how it may change: levels are drawn or
 * interpolated as numbers, switches move between positions, the rest is carried over. MutateTone
 * and BreedTones draw from the caller's ToneRng, whose state is all that is shared, so the order
 * and number of draws are part of the result: adding, dropping or moving one gives other tones for
 * the same seed. MorphTones draws nothing.
 */
#include "tone/tone_generate.h"

#include <algorithm>
#include <cmath>

namespace zephyra {

namespace {

// Counts at compile time for the checks below. A parameter without a section holds an empty
// optional, which equals no section, so it is not counted.
constexpr int sectionSize(ToneSection s) {
  int n = 0;
  for (const auto& p : ParamSections)
    if (p == s) ++n;
  return n;
}
// The panel's frames: DCO-1 with DCO DYNAMICS and ENV MODE, VCA with its ENV MODE and DYNAMICS.
static_assert(sectionSize(ToneSection::Dco1) == 7);
// Sections come from control name prefixes, so renaming a control could silently move its
// parameter to another section; these counts stop the build instead.
static_assert(sectionSize(ToneSection::Dco2) == 7);
static_assert(sectionSize(ToneSection::Mixer) == 5);
static_assert(sectionSize(ToneSection::Vcf) == 8);
static_assert(sectionSize(ToneSection::Vca) == 3);
static_assert(sectionSize(ToneSection::Lfo) == 3);
static_assert(sectionSize(ToneSection::Env1) == 5);
static_assert(sectionSize(ToneSection::Env2) == 5);
static_assert(sectionSize(ToneSection::Chorus) == 1);
static_assert(ParamSections[26] == ToneSection::Dco1 && ParamSections[27] == ToneSection::Dco1);
static_assert(ParamSections[42] == ToneSection::Vca && ParamSections[58] == ToneSection::Vca);

struct SectionName {
  std::string_view caption, key;
};
// Indexed by the enum's value, so the rows must stay in the order of ToneSection.
constexpr std::array<SectionName, ToneSectionCount> SectionNames{{{"DCO-1", "dco1"},
                                                                  {"DCO-2", "dco2"},
                                                                  {"MIXER", "mixer"},
                                                                  {"VCF", "vcf"},
                                                                  {"VCA", "vca"},
                                                                  {"LFO", "lfo"},
                                                                  {"ENV-1", "env1"},
                                                                  {"ENV-2", "env2"},
                                                                  {"CHORUS", "chorus"}}};

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A parameter without a section counts as unlocked; the name is protected by GeneKind::Kept, not
// by this.
bool inLockedSection(int index, const SectionSet& set) {
  const auto s = ParamSections[at(index)];
  return s && Contains(set, *s);
}

// Stored bytes may exceed 127; as a level such a byte counts as 127, so 200 gives 127.
int levelOf(std::uint8_t v) { return std::min<int>(v, 127); }

}  // namespace

std::string_view SectionCaption(ToneSection s) { return SectionNames[static_cast<std::size_t>(s)].caption; }
std::string_view SectionKey(ToneSection s) { return SectionNames[static_cast<std::size_t>(s)].key; }
std::optional<ToneSection> SectionFromKey(std::string_view key) {
  for (ToneSection s : AllToneSections)
    if (SectionKey(s) == key) return s;
  return std::nullopt;
}

GeneKind GeneKindOf(int index) {
  const ToneParam* p = ToneParamAt(index);
  if (!p) return GeneKind::Kept;
  switch (p->kind) {
    case ParamKind::Level:
    case ParamKind::Tune:
    case ParamKind::FineTune: return GeneKind::Level;
    case ParamKind::Switch4:
    case ParamKind::Switch3:
    case ParamKind::Toggle2: return GeneKind::Switch;
    default: return GeneKind::Kept;
  }
}

int SwitchPositions(int index) {
  const ToneParam* p = ToneParamAt(index);
  if (!p) return 0;
  switch (p->kind) {
    case ParamKind::Switch4: return 4;
    case ParamKind::Switch3: return 3;
    case ParamKind::Toggle2: return 2;
    default: return 0;
  }
}

int SwitchPositionValue(int index, int position) {
  const int n = SwitchPositions(index);
  if (n == 0) return 0;
  position = std::clamp(position, 1, n);
  // Two positions lie 64 apart (0, 64), three or four 32 apart (0, 32, 64, 96).
  return n == 2 ? (position - 1) * 64 : (position - 1) * 32;
}

std::uint64_t ToneRng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A range of one value returns without using a number from the sequence. Otherwise limit is a
// multiple of span, so the remainders are equally likely: for span 3 just the topmost 64-bit value
// is drawn again.
int ToneRng::between(int lo, int hi) {
  if (hi <= lo) return lo;
  const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
  // Reject the top part that does not divide evenly.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % span);
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return lo + static_cast<int>(r % span);
}

// Probabilities of 0 or less, NaN and 1 or more are decided without a draw.
bool ToneRng::chance(double p) {
  if (!(p > 0)) return false;
  if (p >= 1) return true;
  // 53 random bits as a number in [0, 1).
  const double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
  return u < p;
}

ToneArray MutateTone(const ToneArray& tone, double amount, const SectionSet& locked, ToneRng& rng) {
  // Written as a negation so that NaN becomes 0 as well.
  if (!(amount >= 0)) amount = 0;
  amount = std::min(amount, 1.0);
  // For example, amount 0.1 gives a reach of 13, and a level of 120 is then drawn from 107..127.
  const int reach = static_cast<int>(std::lround(amount * 127));
  ToneArray out = tone;
  // One pass in parameter order. A locked parameter draws as an unlocked one would and keeps
  // its value, so that locking a section changes nothing outside it for the same seed.
  for (int i = 0; i < ToneSize; ++i) {
    const bool keep = inLockedSection(i, locked);
    switch (GeneKindOf(i)) {
      case GeneKind::Level: {
        const int v = levelOf(tone[at(i)]);
        const int drawn = rng.between(std::max(0, v - reach), std::min(127, v + reach));
        // With a reach of 0 the stored byte must stay: writing drawn would turn a stored 200 into
        // 127.
        if (!keep && reach > 0) out[at(i)] = static_cast<std::uint8_t>(drawn);
        break;
      }
      case GeneKind::Switch: {
        if (!rng.chance(amount)) break;
        const int n = SwitchPositions(i);
        const int now = SwitchPosition(ToneParamAt(i)->kind, tone[at(i)]);
        // Draws from one position fewer and steps over the current one. With four positions and
        // now = 2, the draws 1, 2, 3 become 1, 3, 4, so the others are equally likely.
        int pos = rng.between(1, n - 1);  // one of the other positions
        if (pos >= now) ++pos;
        if (!keep) out[at(i)] = static_cast<std::uint8_t>(SwitchPositionValue(i, pos));
        break;
      }
      case GeneKind::Kept: break;
    }
  }
  return out;
}

ToneArray BreedTones(const std::vector<ToneArray>& parents, const SectionSet& whole, ToneRng& rng,
                     const std::array<std::optional<int>, ToneSectionCount>& wholeFrom) {
  // No parents give a tone of zeros; a single parent is returned byte for byte without a draw.
  if (parents.empty()) return ToneArray{};
  ToneArray out = parents.front();
  if (parents.size() == 1) return out;
  const int last = static_cast<int>(parents.size()) - 1;
  // The parent of each whole section, drawn first (in section order).
  std::array<int, ToneSectionCount> from{};
  for (ToneSection s : AllToneSections) {
    const auto k = static_cast<std::size_t>(s);
    if (!whole[k]) continue;
    // A parent named in wholeFrom uses no draw, so naming one shifts the numbers that later
    // parameters get. An index out of range is clamped: 7 with three parents means the last, 2.
    from[k] = wholeFrom[k] ? std::clamp(*wholeFrom[k], 0, last) : rng.between(0, last);
  }
  for (int i = 0; i < ToneSize; ++i) {
    const GeneKind kind = GeneKindOf(i);
    if (kind == GeneKind::Kept) continue;
    const auto sec = ParamSections[at(i)];
    if (sec && whole[static_cast<std::size_t>(*sec)]) {
      // Copied as stored, so bytes above 127 survive here, while a level bred below is limited to
      // 127.
      out[at(i)] = parents[static_cast<std::size_t>(from[static_cast<std::size_t>(*sec)])][at(i)];
      continue;
    }
    if (kind == GeneKind::Switch) {
      out[at(i)] = parents[static_cast<std::size_t>(rng.between(0, last))][at(i)];
      continue;
    }
    // Starts inverted so that the first parent sets both ends; levels 40, 90 and 70 give a draw
    // from 40..90.
    int lo = 127, hi = 0;
    for (const ToneArray& p : parents) {
      lo = std::min(lo, levelOf(p[at(i)]));
      hi = std::max(hi, levelOf(p[at(i)]));
    }
    out[at(i)] = static_cast<std::uint8_t>(rng.between(lo, hi));
  }
  return out;
}

ToneArray MorphTones(const ToneArray& a, const ToneArray& b, double at_) {
  if (!(at_ >= 0)) at_ = 0;
  at_ = std::min(at_, 1.0);
  // The ends return early to keep stored bytes above 127, which the interpolation would limit.
  if (at_ == 0) return a;
  if (at_ == 1) return b;
  const bool nearB = at_ >= 0.5;
  ToneArray out = nearB ? b : a;
  for (int i = 0; i < ToneSize; ++i) {
    if (GeneKindOf(i) != GeneKind::Level) continue;
    const double va = levelOf(a[at(i)]), vb = levelOf(b[at(i)]);
    // From 100 to 50 at 0.25 gives 87.5, stored as 88, since lround rounds halves away from zero.
    out[at(i)] = static_cast<std::uint8_t>(std::lround(va + (vb - va) * at_));
  }
  return out;
}

// Compares stored bytes, so 127 and 200 differ here although both count as level 127.
std::vector<int> ChangedParams(const ToneArray& from, const ToneArray& to) {
  std::vector<int> changed;
  for (int i = 0; i < ToneSize; ++i)
    if (from[at(i)] != to[at(i)]) changed.push_back(i);
  return changed;
}

// Replacement comes before trimming, so a control character at either end stays visible as '?' and
// just real blanks are cut.
std::string PrintableToneName(const ToneArray& tone) {
  std::string s(tone.begin(), tone.begin() + ToneNameLength);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  const auto e = s.find_last_not_of(' ');
  s = e == std::string::npos ? std::string() : s.substr(0, e + 1);
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace zephyra
