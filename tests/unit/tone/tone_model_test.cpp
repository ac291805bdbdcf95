// The tone model on its own: edits, the name, a new tone, Undo, a whole tone applied and the tune
// tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "tone/tone_context.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra::test {
namespace {

// The tone layer alone: a ToneContext on a headless host (what the windows make of the model's
// announcements is tested with the shell, tests/unit/shell/tone_hooks_test.cpp).
class ToneModelTest : public ::testing::Test {
 protected:
  // Both settings are on so that an edit goes out at once. SetupHeaders must run before the first
  // send, because the messages start with the headers it builds from the synthesizer and channel
  // settings.
  ToneModelTest() {
    c.midi.MidiEnabled = 1;
    c.midi.AutoSend = 1;
    SetupHeaders(c);
  }
  ToneContext& p() { return c; }
  platform::LoopbackMidi& midi() { return host.loopback(); }
  // Declared before the context, which is built on it: members are set up in this order and torn
  // down in reverse.
  platform::HeadlessHost host;
  ToneContext c{host};
};

// ---- the tune tables --------------------------------------------------------------------------

struct TuneRange {
  int lo, hi, semitones;
};
// Both bounds belong to a range, and the 25 ranges cover 0..127 without gap or overlap. Most are 4
// values wide; those for -12, -7, 7 and 12 take 8 and the one for 0 takes 16.
const std::vector<TuneRange> kTuneRanges{
    {0, 7, -12},   {8, 11, -11},  {12, 15, -10}, {16, 19, -9},  {20, 23, -8},   {24, 31, -7},   {32, 35, -6},
    {36, 39, -5},  {40, 43, -4},  {44, 47, -3},  {48, 51, -2},  {52, 55, -1},   {56, 71, 0},    {72, 75, 1},
    {76, 79, 2},   {80, 83, 3},   {84, 87, 4},   {88, 91, 5},   {92, 95, 6},    {96, 103, 7},   {104, 107, 8},
    {108, 111, 9}, {112, 115, 10}, {116, 119, 11}, {120, 127, 12}};

TEST(ToneTables, TuneRangesMapAtBothEndsAndBack) {
  for (const TuneRange& r : kTuneRanges) {
    SCOPED_TRACE("range " + std::to_string(r.lo) + ".." + std::to_string(r.hi));
    EXPECT_EQ(TuneToSemitones(r.lo), r.semitones);
    EXPECT_EQ(TuneToSemitones(r.hi), r.semitones);
    // The way back gives the lowest value of the range, so a round trip may change the stored
    // value: 71 means 0 semitones, which comes back as 56.
    EXPECT_EQ(SemitonesToTune(r.semitones), r.lo);
  }
}

TEST(ToneTables, FineTuneSharesExactlyTheListedPairs) {
  // The values whose cents equal those of the value before. The 127 steps from value 0 to 127
  // climb just 100 cents, from -50 to 50, so 27 of them must stand still.
  const std::vector<int> sharedWithPrevious{5,  9,  14, 19, 24, 28, 33, 38, 42, 46, 51, 56, 60, 64,
                                            68, 72, 77, 82, 86, 90, 95, 100, 104, 109, 114, 119, 123};
  EXPECT_EQ(FineTuneToCents(0), -50);
  for (int v = 1; v <= 127; ++v) {
    const bool shared = std::find(sharedWithPrevious.begin(), sharedWithPrevious.end(), v) != sharedWithPrevious.end();
    EXPECT_EQ(FineTuneToCents(v) - FineTuneToCents(v - 1), shared ? 0 : 1) << "value " << v;
  }
  struct Case {
    int value, cents;
  };
  for (Case c : {Case{4, -46}, Case{5, -46}, Case{63, 0}, Case{64, 0}, Case{65, 1}, Case{126, 49}, Case{127, 50}})
    EXPECT_EQ(FineTuneToCents(c.value), c.cents) << "value " << c.value;
}

// ---- the parameter table ---------------------------------------------------------------------

TEST(ToneParamTable, DisplayTextsByKind) {
  struct Case {
    int index, value;
    std::optional<std::string> text;
  };
  // Levels are cut, not rounded: 64 * 99 / 127 is 49.9 and shows 49. A missing text differs from
  // "0": it stands for switches, values without a control, name bytes and indices outside the
  // table.
  const std::vector<Case> cases{
      {35, 127, "99"},  {35, 64, "49"}, {35, 0, "0"},        // level: value * 99 \ 127
      {41, 1, "0"},     {41, 2, "1"},                         // integer division
      {13, 0, "-12"},   {19, 96, "7"}, {13, 56, "0"},         // tunes
      {20, 0, "-50"},   {20, 127, "50"},                      // fine tune
      {11, 100, std::nullopt}, {43, 64, std::nullopt},        // switches
      {58, 64, std::nullopt},  {10, 5, std::nullopt},         // toggle, not edited
      {3, 65, std::nullopt},   {59, 5, std::nullopt}, {-1, 5, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ToneParamDisplayText(c.index, c.value), c.text) << "index " << c.index;
}

TEST(ToneParamTable, LooksUpControlsAndLabels) {
  // Stops the test here, as the next line would dereference a null pointer. Unknown and empty
  // names give null.
  ASSERT_NE(FindToneParam("VCF_Res"), nullptr);
  EXPECT_EQ(FindToneParam("VCF_Res")->index, 35);
  EXPECT_EQ(FindToneParam("VCA_Mode")->kind, ParamKind::Toggle2);
  EXPECT_EQ(FindToneParam("DCO2_FTune")->label, "DCO2 Fine Tune");
  EXPECT_EQ(FindToneParamByLabel("ENV2 Release Time")->control, "ENV2_Release");
  EXPECT_EQ(FindToneParam("Nothing"), nullptr);
  EXPECT_EQ(FindToneParam(""), nullptr);
  for (int i : {10, 23, 24, 25, 57}) EXPECT_EQ(ToneParamAt(i)->kind, ParamKind::NotEdited) << i;
}

TEST(ToneParamTable, SwitchPositions) {
  struct Case {
    ParamKind kind;
    int value, position;
  };
  // Positions count from 1; 0 means that the kind has none. A four-way switch steps every 32
  // values and stays at 4 beyond 127, where 200 / 32 + 1 would be 7.
  for (Case c : {Case{ParamKind::Switch4, 31, 1}, Case{ParamKind::Switch4, 32, 2}, Case{ParamKind::Switch4, 95, 3},
                 Case{ParamKind::Switch4, 96, 4}, Case{ParamKind::Switch4, 200, 4}, Case{ParamKind::Switch3, 63, 2},
                 Case{ParamKind::Switch3, 64, 3}, Case{ParamKind::Switch3, 127, 3}, Case{ParamKind::Toggle2, 63, 1},
                 Case{ParamKind::Toggle2, 64, 2}, Case{ParamKind::Level, 64, 0}})
    EXPECT_EQ(SwitchPosition(c.kind, c.value), c.position) << static_cast<int>(c.kind) << " " << c.value;
}

// ---- edits ------------------------------------------------------------------------------------

TEST_F(ToneModelTest, EditStoresSendsAndMarksChanged) {
  SetToneParam(p(), 5, 35);
  EXPECT_EQ(p().tone.ToneData[35], 5);
  EXPECT_FALSE(p().tone.ToneSaved);
  ASSERT_EQ(midi().messages().size(), 1u);
  EXPECT_EQ(midi().messages()[0], HexToBytes("F0 41 36 00 21 20 01 23 05 F7"));
}

TEST_F(ToneModelTest, EditKeepsValuesInsideTheSynthesizersRange) {
  // Out-of-range values are limited, not masked: 200 becomes 127, while its low seven bits would
  // be 72.
  SetToneParam(p(), 200, 35);
  SetToneParam(p(), -3, 36);
  EXPECT_EQ(p().tone.ToneData[35], 127);
  EXPECT_EQ(p().tone.ToneData[36], 0);
  ASSERT_EQ(midi().messages().size(), 2u);
  // Seven header bytes and the index come first, so the value is byte 8.
  EXPECT_EQ(midi().messages()[0][8], 0x7F);
}

TEST_F(ToneModelTest, EditOfAnUnknownIndexIsIgnored) {
  // Valid indices run from 0 to 58. An edit just outside either end must leave the data, the saved
  // mark and the MIDI output alone; storing it would write outside the array.
  const auto before = p().tone.ToneData;
  SetToneParam(p(), 5, 59);
  SetToneParam(p(), 5, -1);
  EXPECT_EQ(p().tone.ToneData, before);
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(ToneModelTest, EditIsStoredButNotSentWithoutAutoSendOrMidi) {
  // Sending needs both settings, so each round leaves one of them off. The edit itself stands, and
  // no box reports the silence.
  for (auto [enabled, autoSend] : {std::pair{1, 0}, std::pair{0, 1}}) {
    p().midi.MidiEnabled = enabled;
    p().midi.AutoSend = autoSend;
    SetToneParam(p(), 77, 34);
    EXPECT_EQ(p().tone.ToneData[34], 77);
  }
  EXPECT_TRUE(midi().events.empty());
  EXPECT_TRUE(host.boxes.empty());
}


// ---- the name ---------------------------------------------------------------------------------

TEST_F(ToneModelTest, StoredNamesAreTrimmedUpperCaseAndPadded) {
  struct Case {
    std::string typed, data, name;
  };
  // The rounds share one tone, so the blank names also show that padding clears an earlier name.
  // Replacement comes before the cut to ten: ß becomes SS, so "GRUSSE" takes six places and three
  // digits fit after the blank. A character without a counterpart gives one "?", however many
  // bytes it has, and so does a byte that is not valid UTF-8.
  const std::vector<Case> cases{{"  bright", "BRIGHT    ", "BRIGHT"},
                                {"good bass ", "GOOD BASS ", "GOOD BASS"},
                                {"abcdefghijklm", "ABCDEFGHIJ", "ABCDEFGHIJ"},
                                {"", "          ", ""},
                                {"   ", "          ", ""},
                                // The JX-8P's 7-bit characters, counted as characters.
                                {"Grüße 12345678", "GRUSSE 123", "GRUSSE 123"},
                                {"my päd", "MY PAD    ", "MY PAD"},
                                {"Æon–Œuvre", "AEON-OEUVR", "AEON-OEUVR"},
                                {"Łódź ☃ \xff", "LODZ ? ?  ", "LODZ ? ?"},
                                {"\xc3", "?         ", "?"}};
  for (const Case& c : cases) {
    StoreToneName(p(), c.typed);
    EXPECT_EQ(std::string(p().tone.ToneData.begin(), p().tone.ToneData.begin() + 10), c.data) << c.typed;
    EXPECT_EQ(p().tone.ToneName, c.name) << c.typed;
  }
  // Renaming is no edit.
  EXPECT_TRUE(p().tone.ToneSaved);
}

TEST_F(ToneModelTest, ShowToneDerivesTheNameFromTheData) {
  // Exactly ten characters, the length of the name field; a longer text would run into the
  // parameter at index 10.
  const std::string raw = " sTab orc ";
  std::copy(raw.begin(), raw.end(), p().tone.ToneData.begin());
  ShowTone(p());
  EXPECT_EQ(p().tone.ToneName, "STAB ORC");
}

// ---- a new tone -------------------------------------------------------------------------------


// ---- backup and Undo --------------------------------------------------------------------------


TEST_F(ToneModelTest, UndoSendsNothingWhileMidiIsOff) {
  TakeBackup(p());  // without a main window: nothing to enable, no crash
  // Turned off after the backup, so there is a tone to go back to and the silence comes from the
  // MIDI setting.
  p().midi.MidiEnabled = 0;
  UndoTone(p());
  EXPECT_TRUE(midi().events.empty());
}

// ---- a whole tone applied -----------------------------------------------------------------------

// The tone layer alone: a ToneContext on a headless host, its hooks recording what they see.
class ApplyWholeToneTest : public ::testing::Test {
 protected:
  ApplyWholeToneTest() {
    c.midi.MidiEnabled = 1;
    c.midi.AutoSend = 1;
    SetupHeaders(c);
    // The hooks note LoadingTone at the moment they run; after the call it may have been put back,
    // and the test could no longer see it.
    c.tone.hooks.onWholeTone.add([this] { seen.push_back(std::string("tone:") + (c.tone.LoadingTone ? "loading" : "live")); });
    c.tone.hooks.onPatchChanged.add([this] { seen.push_back(std::string("patch:") + (c.tone.LoadingTone ? "loading" : "live")); });
    c.tone.hooks.onValue.add([this](int, const std::string&) { seen.push_back("value"); });
  }
  platform::HeadlessHost host;
  ToneContext c{host};
  std::vector<std::string> seen;
};

TEST_F(ApplyWholeToneTest, StoresShowsAndAnnouncesUnderLoadingThenSendsOnlyWhenAsked) {
  ToneValues tone = WithToneName(NewToneValues, "pad lead");
  tone[35] = 99;
  // Seven values for nine places: index 7 keeps its 0 and index 8 the 42 set below.
  const std::array<std::uint8_t, 7> patch{1, 2, 3, 4, 5, 6, 7};
  c.tone.PatchData[8] = 42;  // beyond the given patch values: kept
  struct Case {
    ToneApply how;
    bool loadingBefore, loadingAfter;
    std::size_t sent;
  };
  // LoadingTone comes back as it was before the call unless endsLoading clears it, so a load
  // already under way is not cut short. AutoSend is on in this fixture, yet the tone goes out only
  // with send set.
  for (const Case& k : {Case{{}, false, false, 0}, Case{{.send = true}, false, false, 1}, Case{{}, true, true, 0},
                        Case{{.endsLoading = true}, true, false, 0}}) {
    SCOPED_TRACE(std::to_string(k.sent) + (k.loadingBefore ? " loading" : "") + (k.how.endsLoading ? " ends" : ""));
    c.tone.LoadingTone = k.loadingBefore;
    seen.clear();
    host.loopback().clear();
    ApplyWholeTone(c, &tone, patch, k.how);
    EXPECT_EQ(c.tone.ToneData, tone);
    EXPECT_EQ(c.tone.ToneName, "PAD LEAD");
    EXPECT_EQ(c.tone.PatchData, (std::array<std::uint8_t, PatchSize>{1, 2, 3, 4, 5, 6, 7, 0, 42}));
    // The tone is announced before the patch, both with LoadingTone set, even where it was clear
    // before the call. From the second round on the patch values are unchanged and the
    // announcement still comes.
    EXPECT_EQ(seen, (std::vector<std::string>{"tone:loading", "patch:loading"}));
    EXPECT_EQ(c.tone.LoadingTone, k.loadingAfter);
    const std::vector<Bytes> all = host.loopback().messages();
    ASSERT_EQ(all.size(), k.sent);
    if (k.sent) {
      EXPECT_EQ(all[0][7 + 35], 99);
    }
  }
}

TEST_F(ApplyWholeToneTest, PatchAloneLeavesTheToneUnshownAndTheAnnouncementCanBeLeftOut) {
  c.tone.ToneData[20] = 77;
  c.tone.ToneName = "Waiting...";  // what a redisplay would overwrite
  const std::array<std::uint8_t, 7> patch{9, 9, 9, 9, 9, 9, 9};
  ApplyWholeTone(c, nullptr, patch, {.announcePatch = false});
  EXPECT_EQ(c.tone.ToneData[20], 77);
  EXPECT_EQ(c.tone.ToneName, "Waiting...");
  EXPECT_EQ(c.tone.PatchData[6], 9);
  EXPECT_TRUE(seen.empty());
  // Neither a tone nor patch values: the patch is still announced, as announcePatch is on unless
  // turned off.
  ApplyWholeTone(c, nullptr, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"patch:loading"}));
}

}  // namespace
}  // namespace zephyra::test
