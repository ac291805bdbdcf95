// The MKS-70 patch window: tone A and B, the split point and tone number lists, the UD tune
// knob and its message, the name box and the display timer.
#include <gtest/gtest.h>

#include "panel/panel_controls.h"
#include "patch_fixture.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

constexpr int Mks = 0x24;

TEST_F(PatchTest, MksWindowOpensWithTheTestNameUntilThePatchIsShownFromOutside) {
  const std::string name = "strings & brass";
  for (std::size_t i = 0; i < 18; ++i) mks(static_cast<int>(i)) = i < name.size() ? name[i] : ' ';
  MksPatch& w = openMks();
  EXPECT_EQ(w.caption, "Patch Parameter");
  EXPECT_EQ((std::array{w.width, w.height}), (std::array{332, 421}));
  EXPECT_EQ(w.Patch_Name.text, "TEST PATCH MKS-70");
  EXPECT_EQ(w.Patch_Name.maxLength, 18);
  EXPECT_TRUE(sent().empty());  // opening sends nothing
  Patch_Refresh(p());           // a tone file loaded, a new tone ...
  EXPECT_EQ(w.Patch_Name.text, "STRINGS & BRASS");
  EXPECT_EQ(w.PatchNameText, "STRINGS & BRASS");
  // Every picture is in the store; the inactive controls sit in place and take no focus.
  for (ui::Control* c : w.controls())
    if (!c->picture.empty()) {
      EXPECT_TRUE(p().ui().pictures.contains(c->picture)) << c->name;
    }
  EXPECT_EQ((std::array{w.Total_Volume.left, w.Total_Volume.top}), (std::array{276, 236}));
  EXPECT_EQ((std::array{w.Key_Mode(8)->left, w.Key_Mode(8)->top}), (std::array{8, 98}));
  EXPECT_EQ(w.Key_Mode(5), nullptr);
  EXPECT_EQ((std::array{w.Key_Assign(6)->left, w.Key_Assign(6)->top}), (std::array{255, 397}));
  EXPECT_EQ((std::array{w.UDTune.left, w.UDTune.top, w.Split_Point.left, w.Split_Point.top}),
            (std::array{167, 336, 16, 383}));
  EXPECT_FALSE(w.Total_Volume.tabStop);
}

TEST_F(PatchTest, MksListsHoldTheNoteNamesAndToneNumbers) {
  MksPatch& w = openMks();
  const auto& names = w.Split_Point.items;
  ASSERT_EQ(names.size(), 88u);
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 5)),
            (std::vector<std::string>{"A0", "A#0", "B0", "C1", "C#1"}));
  EXPECT_EQ(names[39], "C4");  // note 60
  EXPECT_EQ(names[86], "B7");
  EXPECT_EQ(names[87], "C8");  // note 108
  ASSERT_EQ(w.Tone_Number.items.size(), 100u);
  EXPECT_EQ(w.Tone_Number.items.front(), "1");
  EXPECT_EQ(w.Tone_Number.items.back(), "100");
}

TEST_F(PatchTest, MksOpeningGivesToneBTheListsFirstEntries) {
  mks(21) = 60;
  mks(38) = 12;
  mks(20) = 48;
  mks(29) = 7;
  MksPatch& w = openMks();
  EXPECT_EQ(mks(21), 21);  // A0
  EXPECT_EQ(mks(38), 0);   // "1"
  // Tone A is shown, with its own values.
  EXPECT_EQ(w.MksToneSel, "A");
  EXPECT_EQ(w.Split_Point.text, "C3");
  EXPECT_EQ(w.Tone_Number.text, "8");
  EXPECT_EQ(w.Tone_A.picture, (ui::PictureRef{"Button_Dn3D", -1}));
  EXPECT_EQ((std::array{w.Tone_A_Pic.left, w.Tone_B_Pic.left}), (std::array{4, 3}));
}

TEST_F(PatchTest, MksToneButtonsSwapTheShownValues) {
  MksPatch& w = openMks();
  mks(21) = 72;
  mks(38) = 41;
  w.Tone_B_Pic.onClick();  // the icon reacts like its button
  EXPECT_EQ(w.MksToneSel, "B");
  EXPECT_EQ(w.Tone_B.picture, (ui::PictureRef{"Button_Dn3D", -1}));
  EXPECT_EQ(w.Tone_A.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ((std::array{w.Tone_A_Pic.left, w.Tone_B_Pic.left}), (std::array{3, 4}));
  EXPECT_EQ(w.Split_Point.text, "C5");
  EXPECT_EQ(w.Tone_Number.text, "42");
  EXPECT_EQ(mks(20), 21);  // tone A got the entries shown before
  EXPECT_EQ(mks(29), 0);

  // Selecting A twice copies A's shown values into B's elements.
  mks(20) = 50;
  mks(29) = 9;
  w.Tone_A.onClick();
  EXPECT_EQ((std::array{mks(21), mks(38)}), (std::array<std::uint8_t, 2>{72, 41}));
  w.Tone_A.onClick();
  EXPECT_EQ((std::array{mks(21), mks(38)}), (std::array<std::uint8_t, 2>{50, 9}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PatchTest, MksSplitPointAndToneNumberBelongToTheShownToneAtOnce) {
  MksPatch& w = openMks();
  struct Row {
    const char* typed;
    int stored;  // element 20 afterwards
  };
  const Row rows[] = {{"c4", 60}, {" G#2 ", 44}, {"C8", 108}, {"H9", 108}, {"", 108}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    w.Split_Point.listIndex = -1;  // typing leaves no entry selected
    w.Split_Point.text = r.typed;
    w.Split_Point.onChange();
    EXPECT_EQ(mks(20), r.stored);  // a text that names no note keeps the value
  }
  // An entry picked from the list.
  w.Tone_B.onClick();
  w.Split_Point.listIndex = 3;
  w.Split_Point.text = "C1";
  w.Split_Point.onClick();
  w.Tone_Number.listIndex = 99;
  w.Tone_Number.text = "100";
  w.Tone_Number.onClick();
  EXPECT_EQ((std::array{mks(21), mks(38)}), (std::array<std::uint8_t, 2>{24, 99}));
  EXPECT_EQ(mks(20), 108);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PatchTest, MksUdTuneKnobEditsAndSendsTheShownTonesElement) {
  p().midi.MidiChannel = 3;  // the MKS-70's control channel
  MksPatch& w = openMks();
  const auto ch3 = [](int index, int value) { return patchMsg(index, value, Mks, 3); };
  struct Row {
    const char* tone;
    int element;
  };
  for (const Row& r : {Row{"A", 32}, Row{"B", 41}}) {
    SCOPED_TRACE(r.tone);
    if (std::string(r.tone) == "A") w.Tone_A.onClick();
    else w.Tone_B.onClick();
    const int other = r.element == 32 ? 41 : 32;
    const int before = mks(other);
    mks(r.element) = 64;
    w.UDTune.setFocus();
    midi().clear();
    press(w.UDTune);
    drag(w.UDTune_Knopf, 6, 0);  // the marker reacts like the knob
    EXPECT_EQ(mks(r.element), 70);
    EXPECT_EQ(mks(other), before);
    EXPECT_EQ((panel::Point{w.UDTune_Knopf.left, w.UDTune_Knopf.top}), panel::FinePointer(70));
    EXPECT_EQ(w.Patch_Name.text, std::to_string(FineTuneToCents(70)));
    EXPECT_TRUE(key(w.UDTune, ui::keys::PageDown));
    EXPECT_EQ(sent(), (std::vector<Bytes>{ch3(r.element, 64), ch3(r.element, 70), ch3(r.element, 60)}));
    EXPECT_EQ(p().panel.SelectedControl, &w.UDTune_Knopf);
    w.Tone_Number.setFocus();  // losing the focus ends the selection
  }
  EXPECT_FALSE(p().tone.ToneSaved);
}

TEST_F(PatchTest, MksKeyZeroCentresToneAAndTheNameComesBackAfterASecond) {
  MksPatch& w = openMks();
  mks(32) = 100;
  EXPECT_TRUE(key(w.UDTune, '0'));
  EXPECT_EQ(mks(32), 63);
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0xF0, 0x41, 0x36, 0x00, 0x24, 0x30, 0x01, 0x20, 0x3F, 0xF7}}));
  EXPECT_EQ(w.Patch_Name.text, std::to_string(FineTuneToCents(63)));
  host.advance(999);
  EXPECT_EQ(w.Patch_Name.text, std::to_string(FineTuneToCents(63)));
  host.advance(1);
  EXPECT_EQ(w.Patch_Name.text, "TEST PATCH MKS-70");

  // With Auto Send off the value is stored and shown but not sent.
  p().midi.AutoSend = 0;
  midi().clear();
  key(w.UDTune, ui::keys::Home);
  EXPECT_EQ(mks(32), 127);
  EXPECT_EQ(w.Patch_Name.text, "50");
  EXPECT_TRUE(sent().empty());
  // Keys that are not the knob's do nothing.
  EXPECT_FALSE(key(w.UDTune, ui::keys::Up));
  EXPECT_EQ(mks(32), 127);
}

TEST_F(PatchTest, MksEscapeClosesAndSharesThePlaceWithTheJxWindow) {
  mw().Menu_Windows_SavePos.checked = true;
  MksPatch& w = openMks();
  w.left = 10;
  w.top = 12;
  formKey(w, w.UDTune, ui::keys::Escape);
  EXPECT_FALSE(w.isOpen());
  EXPECT_FALSE(p().PatchOpen);
  EXPECT_EQ((std::array{p().PatchLeft, p().PatchTop}), (std::array{150, 180}));
  p().midi.SynthType = "Roland JX-8P";
  Patch& jx = openJx();
  EXPECT_EQ((std::array{jx.left, jx.top}), (std::array{10, 12}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PatchTest, ClosingAWindowThatIsNotOpenChangesNothing) {
  mw().Menu_Windows_SavePos.checked = true;
  Patch& jx = openJx();
  jx.left = 70;
  p().ui().close(jx);
  MksPatch& w = openMks();
  w.left = 30;
  // The JX-8P window is closed already: closing it again keeps the MKS-70 window and its flag.
  p().ui().close(jx);
  EXPECT_TRUE(w.isOpen());
  EXPECT_TRUE(p().PatchOpen);
  EXPECT_EQ(p().PatchLeft, 1050);
  Patch_CloseAll(p());  // shut-down: whichever is open closes and leaves its place
  EXPECT_FALSE(w.isOpen());
  EXPECT_FALSE(p().PatchOpen);
  EXPECT_EQ(p().PatchLeft, 450);
}

}  // namespace
}  // namespace zephyra::test
