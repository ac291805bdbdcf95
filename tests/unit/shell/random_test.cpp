// Tone/Random: the drawn values, the name, the patch values, the backup for Undo, what is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "dialogs/random_tone.h"
#include "dialogs/tone_files.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "shell/shell_api.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

// A host whose random source gives the largest value below 1 and counts the seeding.
class TopRandomHost : public platform::HeadlessHost {
 public:
  double random() override { return std::nextafter(1.0, 0.0); }
  void seedRandomFromClock() override { ++seeds; }
  int seeds = 0;
};

class RandomTest : public ProgramTest {
 protected:
  RandomTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 0;  // Random sends regardless
    p().main = std::make_unique<MainWindow>(p());
    WireToneFileMenus(p());
    NewTone(p());
    SetupHeaders(p());
  }
  MainFrame& w() { return *p().main; }
};

TEST_F(RandomTest, DrawsEveryParameterNamesAndClearsThePatch) {
  host.setRandomSeed(7);
  p().tone.PatchData = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  p().tone.MksPatchData.fill(99);
  p().tone.CurrentToneFile = "/tones/x.syx";
  SetMainCaption(p(), "Zephyra - /TONES/X.SYX");
  w().Menu_Tone_Random.onClick();

  std::set<int> seen;
  for (int i = 10; i <= 58; ++i) {
    EXPECT_LE(p().tone.ToneData[i], 126) << i;
    seen.insert(p().tone.ToneData[i]);
  }
  EXPECT_GT(seen.size(), 20u);  // drawn, not one value for all
  EXPECT_EQ(std::string(p().tone.ToneData.begin(), p().tone.ToneData.begin() + 10), "RANDOM    ");
  EXPECT_EQ(p().tone.ToneName, "RANDOM");
  EXPECT_EQ(p().tone.PatchData, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 0, 64, 0, 0}));
  for (auto v : p().tone.MksPatchData) EXPECT_EQ(v, 99);
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_TRUE(w().Menu_Edit_Undo.enabled);
  EXPECT_EQ(p().tone.CurrentToneFile, "/tones/x.syx");
  EXPECT_EQ(w().caption, "Zephyra - /TONES/X.SYX");

  const auto msgs = host.loopback().messages();
  ASSERT_EQ(msgs.size(), 1u);
  ASSERT_EQ(msgs[0].size(), 89u);
  EXPECT_EQ(Bytes(msgs[0].begin() + 7, msgs[0].begin() + 66),
            Bytes(p().tone.ToneData.begin(), p().tone.ToneData.end()));
}

TEST(RandomValues, TheTopOfTheRangeIs126AndTheClockSeedsIt) {
  TopRandomHost host;
  Program p(host);
  p.midi.MidiEnabled = 0;
  NewTone(p);
  Menu_Tone_Random_Click(p);
  EXPECT_EQ(host.seeds, 1);
  for (int i = 10; i <= 58; ++i) EXPECT_EQ(p.tone.ToneData[i], 126) << i;
}

TEST_F(RandomTest, BackupRules) {
  const auto original = p().tone.ToneData;
  // A tone without changes: no backup is taken, yet Undo is offered (it gives the last backup).
  TakeBackup(p());
  w().Menu_Edit_Undo.enabled = false;
  p().tone.ToneData[34] = 5;
  p().tone.ToneSaved = true;
  w().Menu_Tone_Random.onClick();
  EXPECT_EQ(p().tone.BackupTone, original);
  EXPECT_TRUE(w().Menu_Edit_Undo.enabled);

  // Random again: the first random tone has unsaved changes and becomes the backup.
  const auto first = p().tone.ToneData;
  w().Menu_Tone_Random.onClick();
  EXPECT_EQ(p().tone.BackupTone, first);
  EXPECT_NE(p().tone.ToneData, first);
  UndoTone(p());
  EXPECT_EQ(p().tone.ToneData, first);
  EXPECT_EQ(p().tone.PatchData[6], 64);
}

// The first Random of a run (the start-up tone has no changes, so no backup is taken) offers
// Undo all the same: it gives back the start-up tone, not a tone of zeros with a name of NULs.
TEST_F(RandomTest, UndoAfterTheFirstRandomOfARunGivesTheStartUpTone) {
  const auto startUp = p().tone.ToneData;
  w().Menu_Tone_Random.onClick();
  ASSERT_TRUE(w().Menu_Edit_Undo.enabled);
  host.loopback().clear();
  UndoTone(p());
  EXPECT_EQ(p().tone.ToneData, startUp);
  EXPECT_EQ(p().tone.PatchData, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 0, 64, 0, 0}));
  const auto msgs = host.loopback().messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Bytes(msgs[0].begin() + 7, msgs[0].begin() + 17), Bytes(10, 0x20));  // a blank name
}

}  // namespace
}  // namespace zephyra::test
