// What the windows make of the tone model's announcements: the Editor's name display and the
// main window's display timer while a value is edited, the main window's caption and Save entry
// for a new tone, its Undo entry for the backup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "shell/main_window.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

class ToneHooksTest : public ProgramTest {
 protected:
  ToneHooksTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    SetupHeaders(p());
  }
};

// What the name display shows while a value is edited, and that a whole tone being applied shows
// nothing but still stores, sends and marks the tone changed.
TEST_F(ToneHooksTest, EditShowsItsValueInTheNameDisplayUnlessAToneIsBeingApplied) {
  p().main = std::make_unique<MainWindow>(p());
  p().editor = std::make_unique<Editor>(p());
  struct Case {
    int index, value;
    std::string shown;  // "NAME": the display keeps the name
  };
  const std::vector<Case> cases{{35, 5, "3"},   {41, 127, "99"}, {13, 55, "-1"}, {19, 72, "1"},
                                {20, 4, "-46"}, {20, 64, "0"},   {11, 96, "NAME"}, {58, 64, "NAME"}};
  for (const Case& c : cases) {
    for (bool loading : {false, true}) {
      SCOPED_TRACE("index " + std::to_string(c.index) + (loading ? " while loading" : ""));
      p().editor->Tone_Name.text = "NAME";
      p().main->Timer_Display->setEnabled(false);
      p().tone.ToneSaved = true;
      p().tone.LoadingTone = loading;
      midi().clear();
      SetToneParam(p(), c.value, c.index);
      EXPECT_EQ(p().editor->Tone_Name.text, loading ? "NAME" : c.shown);
      EXPECT_EQ(p().main->Timer_Display->enabled(), !loading && c.shown != "NAME");
      EXPECT_EQ(p().tone.ToneData[static_cast<std::size_t>(c.index)], c.value);
      EXPECT_FALSE(p().tone.ToneSaved);
      EXPECT_EQ(midi().messages().size(), 1u);
    }
  }
  p().tone.LoadingTone = false;
}

TEST_F(ToneHooksTest, NewToneSetsTheDefaultsAndAnUntitledFile) {
  p().main = std::make_unique<MainWindow>(p());
  p().tone.ToneData.fill(99);
  p().tone.PatchData.fill(99);
  p().tone.MksPatchData.fill(99);
  p().tone.ToneSaved = false;
  p().tone.CurrentToneFile = "/home/ann/x.syx";
  p().main->Menu_File_Save.enabled = true;
  p().main->caption = "Zephyra - /HOME/ANN/X.SYX";
  host.setProgramTitle("Zephyra - x");

  NewTone(p());

  const ToneState& t = p().tone;
  for (int i = 0; i < 59; ++i) {
    const int expected = i < 10 ? 32 : (i == 13 || i == 19) ? 56 : i == 20 ? 64 : 0;
    EXPECT_EQ(t.ToneData[static_cast<std::size_t>(i)], expected) << "ToneData " << i;
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.PatchData[static_cast<std::size_t>(i)], i == 6 ? 64 : 0) << "PatchData " << i;
  for (int i = 0; i < 52; ++i) {
    const int expected = i < 18 ? 32 : (i == 20 || i == 21) ? 21 : (i == 32 || i == 41) ? 64 : 0;
    EXPECT_EQ(t.MksPatchData[static_cast<std::size_t>(i)], expected) << "MksPatchData " << i;
  }
  EXPECT_TRUE(t.ToneSaved);
  EXPECT_EQ(t.CurrentToneFile, "");
  EXPECT_FALSE(p().main->Menu_File_Save.enabled);
  EXPECT_EQ(p().main->caption, "Zephyra");
  EXPECT_EQ(host.programTitle(), "Zephyra");
  EXPECT_TRUE(midi().events.empty());  // the caller sends
}

TEST_F(ToneHooksTest, UndoRestoresTheBackupAndSendsIt) {
  p().main = std::make_unique<MainWindow>(p());
  NewTone(p());
  SetToneParam(p(), 10, 35);
  p().tone.PatchData[2] = 7;
  TakeBackup(p());
  EXPECT_TRUE(p().main->Menu_Edit_Undo.enabled);

  SetToneParam(p(), 90, 35);
  p().tone.PatchData[2] = 100;
  midi().clear();
  UndoTone(p());

  EXPECT_EQ(p().tone.ToneData[35], 10);
  EXPECT_EQ(p().tone.PatchData[2], 7);
  EXPECT_FALSE(p().main->Menu_Edit_Undo.enabled);
  EXPECT_FALSE(p().tone.LoadingTone);
  const std::vector<Bytes> all = midi().messages();
  ASSERT_EQ(all.size(), 1u);
  const Bytes& sent = all[0];
  ASSERT_EQ(sent.size(), 89u);
  EXPECT_EQ(sent[7 + 35], 10);
  EXPECT_EQ(sent[67 + 7 + 4], 2);   // patch pair 02 ..
  EXPECT_EQ(sent[67 + 7 + 5], 7);   // .. with its restored value
}

}  // namespace
}  // namespace zephyra::test
