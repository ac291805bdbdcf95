// Mutate, breed and morph on tone values: the reach of a mutation, locked sections, parents'
// bounds, whole sections, the ends and the middle of a morph, and the same seed giving the same
// tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tone/tone_generate.h"
#include "tone/tone_params.h"
#include "tone/tone_state.h"

namespace zephyra {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A tone with every kind of value somewhere in its range, the name "PARENT", and values above
// 127 where no control edits (as real files have).
ToneArray sampleTone(int shift) {
  ToneArray t = NewToneValues;
  const char* name = "PARENT";
  for (int i = 0; name[i]; ++i) t[at(i)] = static_cast<std::uint8_t>(name[i]);
  // Shifts that differ modulo 128 give different values at each index filled here: index 35 holds
  // 15 for shift 0, 55 for 40 and 105 for 90. The breed tests need this to tell which parent a
  // value came from.
  for (int i = ToneNameLength; i < ToneSize; ++i) t[at(i)] = static_cast<std::uint8_t>((i * 37 + shift) % 128);
  // Set after the loop, which would otherwise overwrite both. These two are the same for each
  // shift.
  t[23] = 0x80;
  t[25] = 0x85;
  return t;
}

SectionSet sections(std::initializer_list<ToneSection> list) {
  SectionSet s{};
  for (ToneSection x : list) s[static_cast<std::size_t>(x)] = true;
  return s;
}

TEST(ToneSections, PanelFramesFromTheParameterTable) {
  struct Row {
    int index;
    std::optional<ToneSection> section;
  };
  const Row rows[] = {{0, std::nullopt},
                      {10, std::nullopt},
                      {11, ToneSection::Dco1},
                      {26, ToneSection::Dco1},  // DCO DYNAMICS
                      {27, ToneSection::Dco1},  // ENV MODE
                      {20, ToneSection::Dco2},
                      {18, ToneSection::Dco2},
                      {32, ToneSection::Mixer},
                      {33, ToneSection::Vcf},
                      {41, ToneSection::Vca},
                      {42, ToneSection::Vca},  // its DYNAMICS
                      {58, ToneSection::Vca},  // its ENV MODE
                      {43, ToneSection::Chorus},
                      {45, ToneSection::Lfo},
                      {51, ToneSection::Env1},
                      {56, ToneSection::Env2},
                      {57, std::nullopt}};
  // The comparison is between optionals, so a row without a section passes only when the table
  // entry is empty too.
  for (const Row& r : rows) EXPECT_EQ(ParamSections[at(r.index)], r.section) << r.index;
  for (ToneSection s : AllToneSections) EXPECT_EQ(SectionFromKey(SectionKey(s)), s);
  EXPECT_FALSE(SectionFromKey("dco3"));
}

TEST(Mutate, StaysWithinReachKeepsNameAndUneditedValues) {
  const ToneArray parent = sampleTone(0);
  for (double amount : {0.0, 0.05, 0.2, 1.0}) {
    // The largest step a level may take: amount 0.05 gives 6.35, rounded to 6; 0.2 gives 25 and
    // 1.0 the whole 127.
    const int reach = static_cast<int>(std::lround(amount * 127));
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
      ToneRng rng(seed);
      const ToneArray m = MutateTone(parent, amount, SectionSet{}, rng);
      for (int i = 0; i < ToneSize; ++i) {
        switch (GeneKindOf(i)) {
          case GeneKind::Kept: EXPECT_EQ(m[at(i)], parent[at(i)]) << i; break;
          case GeneKind::Level:
            EXPECT_LE(std::abs(m[at(i)] - parent[at(i)]), reach) << i << " amount " << amount;
            EXPECT_LE(m[at(i)], 127);
            break;
          case GeneKind::Switch:
            // Unchanged, or the lowest value of another position.
            if (m[at(i)] != parent[at(i)]) {
              // A four-way switch at 40 stands in position 2, so a change may give 0, 64 or 96. A
              // result of 32 would pass the first check but fail the second, since it is the same
              // position.
              EXPECT_EQ(m[at(i)] % 32, 0) << i;
              EXPECT_NE(SwitchPosition(ToneParamAt(i)->kind, m[at(i)]), SwitchPosition(ToneParamAt(i)->kind, parent[at(i)]));
            }
            break;
        }
      }
    }
  }
  ToneRng rng(1);
  EXPECT_EQ(MutateTone(parent, 0.0, SectionSet{}, rng), parent);
}

// Counts over 400 seeds how often a switch lands in another position. The rate matches the amount
// only if a switch that is picked really moves: were its present position among the choices, a
// four-way switch at amount 0.5 would change in about 0.375 of the cases. The seeds are fixed, so
// the outcome is the same on each run.
TEST(Mutate, SwitchesChangeWithTheAmountsProbability) {
  const ToneArray parent = sampleTone(3);
  for (double amount : {0.2, 0.5}) {
    int changed = 0, switches = 0;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
      ToneRng rng(seed);
      const ToneArray m = MutateTone(parent, amount, SectionSet{}, rng);
      for (int i = 0; i < ToneSize; ++i)
        if (GeneKindOf(i) == GeneKind::Switch) {
          ++switches;
          changed += SwitchPosition(ToneParamAt(i)->kind, m[at(i)]) != SwitchPosition(ToneParamAt(i)->kind, parent[at(i)]);
        }
    }
    EXPECT_NEAR(static_cast<double>(changed) / switches, amount, 0.03);
  }
}

TEST(Mutate, LockedSectionsStayAndTheRestIsAsWithoutLocks) {
  const ToneArray parent = sampleTone(5);
  const SectionSet locked = sections({ToneSection::Dco1, ToneSection::Vca, ToneSection::Env2});
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    // Two generators with the same seed. The unlocked values agree only if a locked parameter uses
    // up as many random numbers as an unlocked one; skipping its draws would shift the numbers for
    // the parameters after it.
    ToneRng a(seed), b(seed);
    const ToneArray free = MutateTone(parent, 0.6, SectionSet{}, a);
    const ToneArray kept = MutateTone(parent, 0.6, locked, b);
    for (int i = 0; i < ToneSize; ++i) {
      const auto s = ParamSections[at(i)];
      if (s && Contains(locked, *s))
        EXPECT_EQ(kept[at(i)], parent[at(i)]) << i;
      else
        EXPECT_EQ(kept[at(i)], free[at(i)]) << i;
    }
  }
}

TEST(Mutate, SameSeedSameToneOtherSeedOtherTone) {
  const ToneArray parent = sampleTone(7);
  ToneRng a(42), b(42), c(43);
  const ToneArray ma = MutateTone(parent, 0.3, SectionSet{}, a);
  EXPECT_EQ(ma, MutateTone(parent, 0.3, SectionSet{}, b));
  EXPECT_NE(ma, MutateTone(parent, 0.3, SectionSet{}, c));
  // The generator's numbers are fixed by its definition, not by the platform's library.
  ToneRng r(0);
  // Read from a fresh generator, since each draw moves the state on. A different number here means
  // that a given seed now leads to other tones.
  EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFull);
}

TEST(Breed, LevelsBetweenParentsSwitchesFromOneParent) {
  const std::vector<ToneArray> parents{sampleTone(0), sampleTone(40), sampleTone(90)};
  std::set<int> sourcesSeen;
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    ToneRng rng(seed);
    const ToneArray child = BreedTones(parents, SectionSet{}, rng);
    for (int i = 0; i < ToneSize; ++i) {
      const auto kind = GeneKindOf(i);
      if (kind == GeneKind::Kept) {
        EXPECT_EQ(child[at(i)], parents[0][at(i)]) << i;  // the name and the unedited values
      } else if (kind == GeneKind::Level) {
        int lo = 127, hi = 0;
        for (const auto& p : parents) lo = std::min<int>(lo, p[at(i)]), hi = std::max<int>(hi, p[at(i)]);
        EXPECT_GE(child[at(i)], lo) << i;
        EXPECT_LE(child[at(i)], hi) << i;
      } else {
        // A switch takes a parent's raw value as it stands, not the lowest value of the position
        // as a mutation does. The parents differ at each switch, so a match points to one of them.
        bool fromOne = false;
        for (std::size_t k = 0; k < parents.size(); ++k)
          if (child[at(i)] == parents[k][at(i)]) fromOne = true, sourcesSeen.insert(static_cast<int>(k));
        EXPECT_TRUE(fromOne) << i;
      }
    }
  }
  EXPECT_EQ(sourcesSeen.size(), 3u);
}

TEST(Breed, WholeSectionsComeFromOneParent) {
  const std::vector<ToneArray> parents{sampleTone(0), sampleTone(50)};
  const SectionSet whole = sections({ToneSection::Vcf, ToneSection::Env1});
  std::set<int> vcfFrom;
  for (std::uint64_t seed = 0; seed < 30; ++seed) {
    ToneRng rng(seed);
    const ToneArray child = BreedTones(parents, whole, rng);
    for (ToneSection s : {ToneSection::Vcf, ToneSection::Env1}) {
      // Stays -1 when the section mixes both parents. Shifts 0 and 50 give the parents different
      // values throughout both sections, so at most one parent can match in full.
      int from = -1;
      for (int k = 0; k < 2 && from < 0; ++k) {
        bool all = true;
        for (int i = 0; i < ToneSize; ++i)
          if (ParamSections[at(i)] == s && child[at(i)] != parents[at(k)][at(i)]) all = false;
        if (all) from = k;
      }
      EXPECT_GE(from, 0) << SectionCaption(s) << " seed " << seed;
      if (s == ToneSection::Vcf) vcfFrom.insert(from);
    }
  }
  EXPECT_EQ(vcfFrom.size(), 2u);  // each parent's turn comes
  // A named parent gives the section.
  std::array<std::optional<int>, ToneSectionCount> from{};
  // Parents are numbered from 0, so 1 is the second. The entries left empty name no parent.
  from[static_cast<std::size_t>(ToneSection::Vcf)] = 1;
  ToneRng rng(9);
  const ToneArray child = BreedTones(parents, whole, rng, from);
  for (int i = 0; i < ToneSize; ++i) {
    if (ParamSections[at(i)] == ToneSection::Vcf) {
      EXPECT_EQ(child[at(i)], parents[1][at(i)]) << i;
    }
  }
}

TEST(Morph, EndsAreTheTonesMiddleInterpolatesSwitchesFromNearerSide) {
  const ToneArray a = sampleTone(0), b = sampleTone(64);
  EXPECT_EQ(MorphTones(a, b, 0), a);
  EXPECT_EQ(MorphTones(a, b, 1), b);
  // Positions outside 0..1 are held at the nearer end; carrying the line on could leave the range
  // of a byte.
  EXPECT_EQ(MorphTones(a, b, -3), a);
  EXPECT_EQ(MorphTones(a, b, 7), b);
  for (double x : {0.25, 0.49, 0.5, 0.8}) {
    const ToneArray m = MorphTones(a, b, x);
    // The halfway point 0.5 already belongs to the second tone.
    const ToneArray& near = x < 0.5 ? a : b;
    for (int i = 0; i < ToneSize; ++i) {
      // Levels follow a straight line, rounded to the nearest whole value: ends of 15 and 79
      // (index 35) give 31 at 0.25; ends of 106 and 42 (index 34) give 74.64, so 75, at 0.49.
      // Everything else comes over whole from the nearer tone.
      if (GeneKindOf(i) == GeneKind::Level)
        EXPECT_EQ(m[at(i)], std::lround(a[at(i)] + (b[at(i)] - a[at(i)]) * x)) << i << " at " << x;
      else
        EXPECT_EQ(m[at(i)], near[at(i)]) << i << " at " << x;
    }
  }
}

}  // namespace
}  // namespace zephyra
