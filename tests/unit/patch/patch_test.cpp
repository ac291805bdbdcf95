// The JX-8P patch window: its elements, the lamp groups, the levers, the sliders, the UD tune
// knob, the messages, focus and closing.
#include <gtest/gtest.h>

#include "panel/panel_controls.h"
#include "patch_fixture.h"
#include "shell/settings.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using ui::keys::Add;
using ui::keys::Down;
using ui::keys::End;
using ui::keys::Home;
using ui::keys::PageDown;
using ui::keys::PageUp;
using ui::keys::Subtract;
using ui::keys::Up;

TEST_F(PatchTest, OpensAtTheSavedPlaceWithEveryElementWhereItsValuePutsIt) {
  p().PatchLeft = 1500;  // twips: 100, 50 pixels
  p().PatchTop = 750;
  patch(0) = 70;   // bend range: third position
  patch(1) = 127;  // portamento time at the top
  patch(2) = 64;   // portamento on
  patch(5) = 0;
  Patch& w = openJx();
  EXPECT_EQ(w.caption, "Patch Parameter");
  EXPECT_EQ((std::array{w.left, w.top, w.width, w.height}), (std::array{100, 50, 288, 164}));
  EXPECT_TRUE(p().PatchOpen);
  EXPECT_TRUE(host.headlessUi().isShown(w));
  EXPECT_EQ(p().panel.SelectedControl, &w.Portamento_Time);
  EXPECT_TRUE(sent().empty());  // opening sends nothing

  struct Row {
    ui::Control* c;
    const char* tag;
    int left, top, size;
  };
  const Row rows[] = {
      {&w.Pitch_Bend_Range, "br", 117, 38, 16}, {&w.Portamento_Time, "bm", 20, 28, 16},
      {&w.Portamento_Switch, "br", 20, 133, 16}, {&w.Pitch_Bend_LFO, "bm", 86, 108, 16},
      {&w.UDTune, "kn2fp", 163, 132, 24},       {&w.Key_Mode(0), "led", 152, 17, 14},
      {&w.Key_Mode(5), "led", 152, 92, 14},     {&w.After_Touch(3), "led", 222, 17, 14},
      {&w.After_Touch(0), "led", 222, 62, 14},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c->name + std::to_string(r.c->index));
    EXPECT_EQ(r.c->tag, r.tag);
    EXPECT_EQ((std::array{r.c->left, r.c->top, r.c->width, r.c->height}), (std::array{r.left, r.top, r.size, r.size}));
  }
  // The UD tune (64 after a new tone) puts the marker a little right of the top.
  EXPECT_EQ(w.UDTune_Knopf.container, &w.UDTune);
  EXPECT_EQ((panel::Point{w.UDTune_Knopf.left, w.UDTune_Knopf.top}), panel::FinePointer(64));
  for (ui::Control* c : w.controls())
    if (!c->picture.empty()) {
      EXPECT_TRUE(p().ui().pictures.contains(c->picture)) << c->name;
    }
  EXPECT_TRUE(p().ui().pictures.contains(w.picture));
}

TEST_F(PatchTest, EachGroupLightsTheLampOfItsValueAndLampZeroForAnyOther) {
  Patch& w = openJx();
  struct Row {
    int value, keyModeLamp, afterTouchLamp;
  };
  const Row rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 0}, {4, 3, 3}, {5, 4, 0}, {6, 5, 0}, {200, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    patch(3) = patch(4) = static_cast<std::uint8_t>(r.value);
    Patch_Refresh(p());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.Key_Mode(i).picture.index, i == r.keyModeLamp ? 1 : 0) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.After_Touch(i).picture.index, i == r.afterTouchLamp ? 1 : 0) << i;
    EXPECT_EQ(w.KeyModeSel, r.keyModeLamp);
    EXPECT_EQ(w.AfterTouchSel, r.afterTouchLamp);
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(PatchTest, LampsAreClickedAndSteppedWithTheKeys) {
  Patch& w = openJx();
  press(w.Key_Mode(2));
  key(w.Key_Mode(2), Down);  // lamp 3 stands for 4: the value 3 is never used
  EXPECT_EQ(patch(3), 4);
  EXPECT_EQ(w.KeyModeSel, 3);
  EXPECT_EQ(w.Key_Mode(3).picture, (ui::PictureRef{"LED", 1}));
  EXPECT_EQ(w.Key_Mode(2).picture, (ui::PictureRef{"LED", 0}));
  key(w.Key_Mode(3), PageUp);  // lamp 0 is the top one
  press(w.Key_Mode(0));
  key(w.Key_Mode(0), Up);  // stays at the top
  press(w.Key_Mode(5));
  key(w.Key_Mode(5), PageDown);  // stays at the bottom

  press(w.After_Touch(3));  // the top lamp stands for 4
  EXPECT_EQ(patch(4), 4);
  key(w.After_Touch(3), Up);
  key(w.After_Touch(3), Down);
  EXPECT_EQ(patch(4), 2);
  EXPECT_FALSE(key(w.After_Touch(2), Home));  // other keys do nothing
  EXPECT_EQ(sent(), (std::vector<Bytes>{patchMsg(3, 2), patchMsg(3, 4), patchMsg(3, 2), patchMsg(3, 0), patchMsg(3, 0),
                                        patchMsg(3, 6), patchMsg(3, 6), patchMsg(4, 4), patchMsg(4, 4), patchMsg(4, 2)}));
  EXPECT_FALSE(p().tone.ToneSaved);
}

TEST_F(PatchTest, BendRangeKeysMoveTheLeverOnePositionAndSend) {
  struct Row {
    int value, keyCode, expected, top;
  };
  const Row rows[] = {
      {20, Up, 52, 48},         // from the bottom to the second position
      {20, Down, 20, 58},       // already at the bottom: unchanged, sent again
      {100, PageUp, 100, 28},   // already at the top
      {100, Down, 68, 38},
      {127, PageDown, 95, 38},
      {200, Down, 95, 38},      // a value above 127 from a file counts as 127
  };
  Patch& w = openJx();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    patch(0) = static_cast<std::uint8_t>(r.value);
    Patch_Refresh(p());
    midi().clear();
    EXPECT_TRUE(key(w.Pitch_Bend_Range, r.keyCode));
    EXPECT_EQ(patch(0), r.expected);
    EXPECT_EQ(w.Pitch_Bend_Range.top, r.top);
    EXPECT_EQ(sent(), std::vector<Bytes>{patchMsg(0, r.expected)});
  }
  // A lever left below the top by a drag (115 is in the upper half of its band) moves up, and the
  // value stops at 127.
  patch(0) = 115;
  w.Pitch_Bend_Range.top = 38;
  key(w.Pitch_Bend_Range, Up);
  EXPECT_EQ(patch(0), 127);
  EXPECT_EQ(w.Pitch_Bend_Range.top, 28);
  // A click and other keys do nothing.
  midi().clear();
  press(w.Pitch_Bend_Range);
  EXPECT_FALSE(key(w.Pitch_Bend_Range, Home));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PatchTest, BendRangeDragFollowsIntoTheLowerHalfOfABandAndSendsOnlyFastMoves) {
  patch(0) = 20;
  Patch& w = openJx();
  struct Step {
    int y, value, top;
    bool sends;
  };
  const Step steps[] = {
      {-3, 23, 58, false},   // first move of the drag: nothing to compare with
      {-4, 27, 58, false},   // slow; upper half of the band: the lever stays
      {-4, 31, 58, false},
      {-4, 35, 48, false},   // lower half of the next band: the lever follows
      {7, 28, 48, true},     // fast; back into the upper half of the band below: it stays
      {-15, 43, 48, true},
      {-16, 59, 48, true},
      {-16, 75, 38, true},
      {80, 0, 58, true},     // down to the end
      {4, 0, 58, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.y);
    midi().clear();
    drag(w.Pitch_Bend_Range, 0, s.y);
    EXPECT_EQ(patch(0), s.value);
    EXPECT_EQ(w.Pitch_Bend_Range.top, s.top);
    EXPECT_EQ(sent(), s.sends ? std::vector<Bytes>{patchMsg(0, s.value)} : std::vector<Bytes>{});
  }
  EXPECT_FALSE(p().tone.ToneSaved);
  // A move without a button held is no drag.
  w.Pitch_Bend_Range.onMouseMove(ui::MouseEvent{0, 0, 0, -40});
  EXPECT_EQ(patch(0), 0);
}

// A slow drag of the bend range lever ends with the model's value sent; a click sends nothing.
TEST_F(PatchTest, BendRangeDragEndsWithTheModelsValueSent) {
  patch(0) = 20;
  Patch& w = openJx();
  midi().clear();
  press(w.Pitch_Bend_Range);
  for (int i = 0; i < 5; ++i) drag(w.Pitch_Bend_Range, 0, -3);
  EXPECT_TRUE(sent().empty());
  if (w.Pitch_Bend_Range.onMouseUp) w.Pitch_Bend_Range.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 0, 0});
  EXPECT_EQ(sent(), (std::vector<Bytes>{patchMsg(0, 35)}));
  midi().clear();
  press(w.Pitch_Bend_Range);
  if (w.Pitch_Bend_Range.onMouseUp) w.Pitch_Bend_Range.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 0, 0});
  EXPECT_TRUE(sent().empty());
  // The patch window's sliders keep the grabbed point as the Editor's do.
  const int top = w.Portamento_Time.top;
  press(w.Portamento_Time, 5, 8);
  drag(w.Portamento_Time, 5, 7);
  EXPECT_LE(w.Portamento_Time.top, top);
}

TEST_F(PatchTest, PortamentoSwitchTogglesBy64) {
  patch(2) = 70;
  Patch& w = openJx();
  EXPECT_EQ(w.Portamento_Switch.top, 133);
  press(w.Portamento_Switch);
  EXPECT_EQ(patch(2), 6);
  EXPECT_EQ(w.Portamento_Switch.top, 143);
  EXPECT_TRUE(key(w.Portamento_Switch, PageUp));
  EXPECT_EQ(patch(2), 70);
  EXPECT_EQ(w.Portamento_Switch.top, 133);
  key(w.Portamento_Switch, Down);
  EXPECT_FALSE(key(w.Portamento_Switch, Home));
  EXPECT_EQ(sent(), (std::vector<Bytes>{patchMsg(2, 6), patchMsg(2, 70), patchMsg(2, 6)}));
  EXPECT_FALSE(p().tone.ToneSaved);
}

TEST_F(PatchTest, SlidersPlaceTheirKnobShowTheLevelAndStepWithTheKeys) {
  Patch& w = openJx();
  for (auto [c, index] : {std::pair{&w.Portamento_Time, 1}, std::pair{&w.Pitch_Bend_LFO, 5}}) {
    SCOPED_TRACE(index);
    for (auto [value, top] : {std::pair{127, 28}, std::pair{64, 68}, std::pair{1, 108}, std::pair{0, 108}}) {
      patch(index) = static_cast<std::uint8_t>(value);
      Patch_Refresh(p());
      EXPECT_EQ(c->top, top) << value;
    }
    struct Row {
      int from, keyCode, to;
    };
    const Row rows[] = {{64, Up, 65},        {64, Add, 65},       {64, Down, 63},   {64, Subtract, 63},
                        {64, PageUp, 74},    {64, PageDown, 54},  {64, Home, 127},  {64, End, 0},
                        {127, Up, 127},      {5, PageDown, 0},    {120, PageUp, 127}};
    for (const Row& r : rows) {
      patch(index) = static_cast<std::uint8_t>(r.from);
      midi().clear();
      EXPECT_TRUE(key(*c, r.keyCode));
      EXPECT_EQ(patch(index), r.to) << r.from << " key " << r.keyCode;
      EXPECT_EQ(c->top, panel::SliderTop(108, r.to));
      EXPECT_EQ(ed().Tone_Name.text, std::to_string(r.to * 99 / 127));
      EXPECT_EQ(sent(), std::vector<Bytes>{patchMsg(index, r.to)});
    }
    // A press shows and sends the unchanged value; a drag makes the knob follow the pointer.
    patch(index) = 64;
    midi().clear();
    press(*c);
    drag(*c, 0, -10);
    EXPECT_EQ(patch(index), 74);
    EXPECT_EQ(c->top, 62);
    EXPECT_EQ(sent(), (std::vector<Bytes>{patchMsg(index, 64), patchMsg(index, 74)}));
  }
  // The value text goes back to the tone name after a second.
  StoreToneName(p(), "pad");
  host.advance(1000);
  EXPECT_EQ(ed().Tone_Name.text, "PAD");
}

TEST_F(PatchTest, UdTuneKnobKeysAndDrag) {
  Patch& w = openJx();
  struct Row {
    int from, keyCode, to;
  };
  const Row rows[] = {{0, '0', 63},  {127, ui::keys::Numpad0, 63}, {63, PageUp, 73}, {63, PageDown, 53},
                      {63, Home, 127}, {63, End, 0},               {63, Add, 64},    {0, Subtract, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from);
    patch(6) = static_cast<std::uint8_t>(r.from);
    midi().clear();
    EXPECT_TRUE(key(w.UDTune, r.keyCode));
    EXPECT_EQ(patch(6), r.to);
    EXPECT_EQ((panel::Point{w.UDTune_Knopf.left, w.UDTune_Knopf.top}), panel::FinePointer(r.to));
    EXPECT_EQ(ed().Tone_Name.text, std::to_string(FineTuneToCents(r.to)));
    EXPECT_EQ(sent(), std::vector<Bytes>{patchMsg(6, r.to)});
  }
  // The arrow keys are not the knob's.
  midi().clear();
  EXPECT_FALSE(key(w.UDTune_Knopf, Up));
  EXPECT_TRUE(sent().empty());
  // The marker reacts like the knob; a drag counts pixels from the last knob position.
  patch(6) = 63;
  w.UDTune_Knopf.setFocus();
  press(w.UDTune_Knopf);
  drag(w.UDTune_Knopf, 5, 0);
  drag(w.UDTune_Knopf, 3, 0);
  EXPECT_EQ(patch(6), 66);
  EXPECT_EQ(sent(), (std::vector<Bytes>{patchMsg(6, 63), patchMsg(6, 68), patchMsg(6, 66)}));
}

TEST_F(PatchTest, EveryChangeIsOnePatchMessageOnTheChannelAndNoneWithAutoSendOff) {
  p().midi.MidiChannel = 5;
  patch(0) = 40;
  patch(2) = 10;
  Patch& w = openJx();
  auto edit = [&] {
    key(w.Portamento_Time, Home);
    key(w.Pitch_Bend_Range, Up);
    press(w.Portamento_Switch);
    press(w.Key_Mode(4));
    press(w.After_Touch(1));
    key(w.Pitch_Bend_LFO, PageUp);
    key(w.UDTune, End);
  };
  edit();
  const auto ch5 = [](int index, int value) { return patchMsg(index, value, 0x21, 5); };
  EXPECT_EQ(sent(), (std::vector<Bytes>{ch5(1, 127), ch5(0, 72), ch5(2, 74), ch5(3, 5), ch5(4, 1), ch5(5, 10),
                                        ch5(6, 0)}));
  EXPECT_FALSE(p().tone.ToneSaved);

  // Auto Send off: stored and shown, nothing sent.
  p().midi.AutoSend = 0;
  p().tone.ToneSaved = true;
  midi().clear();
  patch(1) = 0;
  patch(0) = 40;
  key(w.Portamento_Time, Home);
  EXPECT_EQ(patch(1), 127);
  EXPECT_EQ(ed().Tone_Name.text, "99");
  key(w.Pitch_Bend_Range, Up);
  EXPECT_EQ(patch(0), 72);
  press(w.Key_Mode(1));
  EXPECT_EQ(patch(3), 1);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(p().tone.ToneSaved);
}

TEST_F(PatchTest, AWholeToneBeingAppliedOnlyStoresTheValue) {
  openJx();
  ed().Tone_Name.text = "NAME";
  p().tone.LoadingTone = true;
  SetPatchParam(p(), 100, 1);
  p().tone.LoadingTone = false;
  EXPECT_EQ(patch(1), 100);
  EXPECT_EQ(ed().Tone_Name.text, "NAME");
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(p().tone.ToneSaved);
}

TEST_F(PatchTest, FocusSelectsTheElementAndTabRunsThroughTheSelectedLamps) {
  patch(3) = 5;  // key mode lamp 4
  patch(4) = 1;  // after touch lamp 1
  Patch& w = openJx();
  EXPECT_EQ(p().ui().focused(), &w.Portamento_Time);
  w.UDTune.setFocus();
  EXPECT_EQ(p().panel.SelectedControl, &w.UDTune_Knopf);  // the knob's marker blinks
  panel::BlinkTick(p());
  EXPECT_EQ(w.UDTune_Knopf.picture, (ui::PictureRef{"Buttons", 4 + p().panel.BlinkPhase}));

  w.Key_Mode(4).setFocus();
  p().ui().tab(w);
  EXPECT_EQ(p().ui().focused(), &w.After_Touch(1));
  p().ui().tab(w);
  EXPECT_EQ(p().ui().focused(), &w.UDTune);
  // A lit lamp stays lit when its blink ends with the focus.
  w.Key_Mode(4).setFocus();
  if (p().panel.BlinkPhase == 1) panel::BlinkTick(p());
  panel::BlinkTick(p());
  w.Portamento_Time.setFocus();
  EXPECT_EQ(w.Key_Mode(4).picture, (ui::PictureRef{"LED", 1}));
  EXPECT_EQ(p().panel.SelectedControl, &w.Portamento_Time);
}

TEST_F(PatchTest, EscapeClosesAndRemembersThePlaceOnlyWithSavePositions) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    mw().Menu_Windows_SavePos.checked = save;
    p().PatchLeft = p().PatchTop = 0;
    Patch& w = openJx();
    w.left = 40;
    w.top = 20;
    formKey(w, w.Portamento_Time, ui::keys::Escape);
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(p().PatchOpen);
    EXPECT_FALSE(host.headlessUi().isShown(w));
    EXPECT_EQ(p().PatchLeft, save ? 600 : 0);
    EXPECT_EQ(p().PatchTop, save ? 300 : 0);
    EXPECT_EQ(p().panel.SelectedControl, &ed().DCO1_Range);  // the blink is the Editor's again
    EXPECT_TRUE(sent().empty());
  }
  // Opening again places the window where it was left.
  Patch& w = openJx();
  EXPECT_EQ((std::array{w.left, w.top}), (std::array{40, 20}));
}

// A control selected just before Escape (also one whose focus the window system hands over only
// after the window has closed) is not left highlighted: the next opening shows one blinking
// selection, its own.
TEST_F(PatchTest, NoHighlightIsLeftForTheNextOpening) {
  const ui::PictureRef sliderCap{"Buttons", 6}, pointer{"Buttons", 4};
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "focus handed over after Escape" : "selected before Escape");
    Patch& w = openJx();
    if (!late) w.Pitch_Bend_LFO.setFocus();
    while (p().panel.BlinkPhase == 0) panel::BlinkTick(p());
    if (!late) {
      ASSERT_EQ(w.Pitch_Bend_LFO.picture, (ui::PictureRef{"Buttons", 7}));
    }
    formKey(w, w.Portamento_Time, ui::keys::Escape);
    ASSERT_FALSE(w.isOpen());
    if (late) {
      p().ui().focusChanged(&w.UDTune);
      for (int i = 0; i < 3; ++i) panel::BlinkTick(p());
    }
    EXPECT_EQ(p().panel.SelectedControl, &ed().DCO1_Range);  // the Editor blinks again

    Patch& again = openJx();
    EXPECT_EQ(p().panel.SelectedControl, &again.Portamento_Time);
    EXPECT_EQ(again.Pitch_Bend_LFO.picture, sliderCap);
    EXPECT_EQ(again.UDTune_Knopf.picture, pointer);
    for (int i = 0; i < 4; ++i) {
      panel::BlinkTick(p());
      int lit = 0;
      for (ui::Control* c : again.controls())
        if (c->picture.name == "Buttons" && c->picture.index % 2 == 1) ++lit;
      EXPECT_EQ(lit, p().panel.BlinkPhase);
    }
    formKey(again, again.Portamento_Time, ui::keys::Escape);
  }
}

TEST_F(PatchTest, ThePatchEntryOpensTheWindowOfTheSelectedSynthesizer) {
  openJx();
  EXPECT_TRUE(p().patch->isOpen());
  MksPatch& m = openMks();
  EXPECT_TRUE(m.isOpen());
  EXPECT_FALSE(p().patch->isOpen());  // one patch window at a time
  EXPECT_TRUE(p().PatchOpen);
  p().midi.SynthType = "Roland JX-8P";
  mw().Menu_Tone_Patch.onClick();
  EXPECT_FALSE(m.isOpen());
  EXPECT_TRUE(p().patch->isOpen());
  EXPECT_TRUE(p().PatchOpen);
}

}  // namespace
}  // namespace zephyra::test
