// Comparing two tones: what differs, in the panel's terms.
#include "library/tone_compare.h"
#include "library_fixture.h"

namespace zephyra::library_test {
namespace {

TEST(ToneCompare, DifferencesAsThePanelShowsThem) {
  struct Case {
    int index, a, b;
    std::string caption, textA, textB;
  };
  // Level texts are the stored byte scaled to 0..99 with the fraction dropped. For VCF CUTOFF
  // FREQ, 127 gives 99, and 64 gives 64 * 99 / 127 = 49.9, shown as 49.
  const Case cases[] = {
      {11, 0, 32, "DCO-1 RANGE", "16'", "8'"},
      {17, 96, 64, "DCO-2 WAVEFORM", "SAWTOOTH", "PULSE"},
      {18, 127, 40, "DCO-2 CROSS MOD", "X-MOD", "SYNC 1"},
      {27, 0, 100, "DCO ENV MODE", "ENV-2 INVERTED", "ENV-1 NORMAL"},
      {33, 64, 10, "VCF HPF", "2", "0"},
      {34, 127, 64, "VCF CUTOFF FREQ", "99", "49"},
      {13, 56, 84, "DCO-1 TUNE", "0", "4"},
      {19, 0, 127, "DCO-2 TUNE", "-12", "12"},
      {20, 64, 0, "DCO-2 FINE TUNE", "0", "-50"},
      {43, 0, 127, "CHORUS", "OFF", "II"},
      {44, 40, 70, "LFO WAVEFORM", "SQUARE", "TRIANGLE"},
      {58, 0, 64, "VCA ENV MODE", "GATE", "ENV-2"},
      {56, 32, 127, "ENV-2 KEY FOLLOW", "1", "3"},
      // Alike on the panel, different bytes: the stored values tell them apart.
      {42, 0, 10, "VCA DYNAMICS", "OFF (0)", "OFF (10)"},
      {41, 126, 127, "VCA LEVEL", "98", "99"},
      {41, 0, 1, "VCA LEVEL", "0 (0)", "0 (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Both tones start from the same values, so the byte set below is the sole difference and must
    // give a single entry.
    ToneValues a = NewToneValues, b = NewToneValues;
    a[static_cast<std::size_t>(c.index)] = static_cast<std::uint8_t>(c.a);
    b[static_cast<std::size_t>(c.index)] = static_cast<std::uint8_t>(c.b);
    const auto d = CompareTones(a, b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].index, c.index);
    EXPECT_EQ(d[0].caption, c.caption);
    EXPECT_EQ(d[0].a, c.textA);
    EXPECT_EQ(d[0].b, c.textB);
    EXPECT_EQ(d[0].valueA, c.a);
    EXPECT_EQ(d[0].valueB, c.b);
  }
}

TEST(ToneCompare, ValuesNoPanelElementEditsAreLeftOut) {
  for (int index : {10, 23, 24, 25, 57}) {
    SCOPED_TRACE(index);
    ToneValues a = NewToneValues, b = NewToneValues;
    // 99 has to differ from the new tone's byte at these indices, or the second check could not
    // see a difference.
    b[static_cast<std::size_t>(index)] = 99;
    EXPECT_TRUE(CompareTones(a, b).empty());
    EXPECT_TRUE(TonesDifferOutsideThePanel(a, b));
    EXPECT_FALSE(TonesDifferOutsideThePanel(a, a));
  }
}

TEST(ToneCompare, WholeTonesListEveryDifferenceOnceInParameterOrder) {
  Library bank;
  // A result that tests false means the bank was read. ASSERT stops the test before the slots are
  // used.
  ASSERT_FALSE(bank.openBytes(readFixture("bank-rom0.syx"), "BANK.SYX"));
  const ToneValues& cathedral = bank.slots()[0].tone;
  EXPECT_TRUE(CompareTones(cathedral, cathedral).empty());

  const ToneValues& bright = bank.slots()[27].tone;
  const auto d = CompareTones(cathedral, bright);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].caption, "NAME");
  EXPECT_EQ(d[0].a, "CATHEDRAL");
  EXPECT_EQ(d[0].b, "BRIGHT");
  // Counts the differing bytes from 10 to 58 without the five that have no panel element. Bytes 0
  // to 9 are the name and give one entry together, however many letters differ, hence the + 1
  // below.
  int differing = 0;
  for (std::size_t i = 10; i < 59; ++i)
    differing += cathedral[i] != bright[i] && i != 10 && i != 23 && i != 24 && i != 25 && i != 57;
  EXPECT_EQ(d.size(), static_cast<std::size_t>(differing) + 1);
  // Starts with d[1] against d[2], as d[0] is the name checked above. Strictly rising indices also
  // rule out a parameter listed twice.
  for (std::size_t k = 2; k < d.size(); ++k) EXPECT_LT(d[k - 1].index, d[k].index);

  // Names alike but for case or blanks show the ten stored characters.
  ToneValues lower = cathedral;
  lower[0] = 'c';
  const auto n = CompareTones(cathedral, lower);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].a, "\"CATHEDRAL \"");
  EXPECT_EQ(n[0].b, "\"cATHEDRAL \"");
}

TEST(ToneCompare, OutsideTheTable) {
  // Indices run from 0 to 58, and one step outside on either side gives an empty text. Index 3
  // lies in the name, so its byte is shown as a character.
  EXPECT_EQ(ToneParamCaption(-1), "");
  EXPECT_EQ(ToneParamCaption(59), "");
  EXPECT_EQ(ToneParamPanelText(59, 3), "");
  EXPECT_EQ(ToneParamPanelText(3, 'Q'), "Q");
}

}  // namespace
}  // namespace zephyra::library_test
