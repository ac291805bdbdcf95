// The panel elements' mechanics, driven through the Editor's controls as a user drives them.
#include <gtest/gtest.h>

#include "editor/editor_fixture.h"
#include "panel/panel_controls.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using ui::keys::End;
using ui::keys::Home;
using ui::keys::PageDown;
using ui::keys::PageUp;

// Sets a value as a loaded tone would and places the panel.
void load(EditorTest& t, Program& p, int index, int value) {
  (void)t;
  p.tone.ToneData[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
  ShowTone(p);
}

TEST_F(EditorTest, SliderTopsFollowTheValueOnEachBase) {
  struct Case {
    ui::Control* c;
    int index, base;
  };
  const Case cases[] = {{&ed().VCF_Res, 35, 112}, {&ed().DCO1_LFO, 14, 232}, {&ed().ENV2_Release, 55, 437}};
  for (const Case& k : cases) {
    for (auto [value, top] : {std::pair{127, k.base - 80}, {64, k.base - 40}, {1, k.base}, {0, k.base}}) {
      load(*this, p(), k.index, value);
      EXPECT_EQ(k.c->top, top) << k.c->name << " at " << value;
    }
  }
}

TEST_F(EditorTest, AValueAbove127IsPlacedLike127AndKeptUntilEdited) {
  load(*this, p(), 35, 200);  // VCF_Res
  load(*this, p(), 11, 200);  // DCO1_Range
  load(*this, p(), 58, 200);  // VCA_Mode
  load(*this, p(), 19, 200);  // DCO2_Tune
  EXPECT_EQ(ed().VCF_Res.top, 32);
  EXPECT_EQ(ed().DCO1_Range.top, 32);
  EXPECT_EQ(ed().VCA_Mode.top, 152);
  EXPECT_EQ((panel::Point{ed().DCO2_Tune_Knopf.left, ed().DCO2_Tune_Knopf.top}), panel::TunePointer(127));
  EXPECT_EQ(tone(35), 200);
  EXPECT_EQ(tone(11), 200);
  EXPECT_TRUE(sent().empty());
  // The first edit brings it back into 0..127; the toggle flips like 127 does.
  key(ed().VCF_Res, ui::keys::Down);
  EXPECT_EQ(tone(35), 127);
  EXPECT_EQ(sent().back(), param(35, 127));
  press(ed().VCA_Mode);
  EXPECT_EQ(tone(58), 63);
  EXPECT_EQ(ed().VCA_Mode.top, 162);
  EXPECT_EQ(sent().back(), param(58, 63));
}

TEST_F(EditorTest, MousePressOnASliderSendsTheUnchangedValueOnceAndShowsIt) {
  load(*this, p(), 34, 100);  // VCF_CutoffF
  press(ed().VCF_CutoffF, 5, 7);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0], param(34, 100));
  EXPECT_EQ(ed().Tone_Name.text, "77");  // 100 * 99 \ 127
  EXPECT_EQ(tone(34), 100);
  EXPECT_FALSE(p().tone.ToneSaved);
}

TEST_F(EditorTest, SliderDragMakesTheHandleFollowThePointer) {
  load(*this, p(), 35, 0);
  // The pointer 10 pixels above the handle's top edge: value 10.
  drag(ed().VCF_Res, 3, -10);
  EXPECT_EQ(tone(35), 10);
  EXPECT_EQ(ed().VCF_Res.top, 112 - 10 * 80 / 127);
  drag(ed().VCF_Res, 3, -500);  // clamped
  EXPECT_EQ(tone(35), 127);
  EXPECT_EQ(ed().VCF_Res.top, 32);
  drag(ed().VCF_Res, 3, 400);
  EXPECT_EQ(tone(35), 0);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(35, 10), param(35, 127), param(35, 0)}));
  // Without a button held nothing happens.
  ed().VCF_Res.onMouseMove(ui::MouseEvent{0, 0, 3, -20});
  EXPECT_EQ(tone(35), 0);
  EXPECT_EQ(sent().size(), 3u);
}

// The pointer moved in the panel's pixels, the events' positions relative to the handle where it
// is then, as the renderer reports them: the point of the handle that was grabbed stays under
// the pointer, whatever that point is, and moving up never lowers the value.
TEST_F(EditorTest, ASliderDragKeepsThePointWhereTheHandleWasGrabbed) {
  ui::Control& cap = ed().VCF_Res;
  for (const int grabY : {0, 7, 15}) {
    SCOPED_TRACE(grabY);
    load(*this, p(), 35, 64);
    const int startTop = cap.top;
    int pointer = startTop + grabY;  // the pointer's place in the panel
    press(cap, 5, grabY);
    EXPECT_EQ(tone(35), 64);
    // 1 pixel up: no jump, the value does not go down.
    drag(cap, 5, --pointer - cap.top);
    EXPECT_GE(tone(35), 64);
    EXPECT_LE(cap.top, startTop);
    // Up and down a pixel at a time: the value follows the direction, the grabbed point stays
    // within a pixel of the pointer.
    int last = tone(35);
    for (int step = 0; step < 60; ++step) {
      const int dir = step < 40 ? -1 : 1;
      pointer += dir;
      drag(cap, 5, pointer - cap.top);
      if (dir < 0) {
        EXPECT_GE(tone(35), last) << "step " << step;
      } else {
        EXPECT_LE(tone(35), last) << "step " << step;
      }
      last = tone(35);
      if (tone(35) > 0 && tone(35) < 127) {
        EXPECT_LE(std::abs(cap.top + grabY - pointer), 1) << "step " << step;
      }
    }
  }
}

// A key held at the end of a slider, or a drag held past it, sends the end value once: the
// synthesizer has it. The press of the slider sends the value again, and after a whole tone has
// been sent (which sets every value) the next change is sent whatever it is.
TEST_F(EditorTest, GesturesDoNotRepeatTheValueTheSynthesizerHas) {
  load(*this, p(), 41, 120);
  midi().clear();
  for (int i = 0; i < 20; ++i) key(ed().VCA_Level, PageUp);
  for (int i = 0; i < 5; ++i) drag(ed().VCA_Level, 3, -500);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(41, 127)}));
  press(ed().VCA_Level, 3, 0);
  EXPECT_EQ(sent().size(), 2u) << "the press sends again";
  key(ed().VCA_Level, ui::keys::Down);
  key(ed().VCA_Level, ui::keys::Up);
  EXPECT_EQ(sent().back(), param(41, 127)) << "back to the end value after a change: sent";
  EXPECT_EQ(sent().size(), 4u);
  SendTone(p());
  midi().clear();
  key(ed().VCA_Level, Home);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(41, 127)})) << "a whole tone sent empties the table";
  // A loaded value the synthesizer was never sent: the key at the end sends it.
  load(*this, p(), 41, 0);
  midi().clear();
  key(ed().VCA_Level, End);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(41, 0)}));
}

TEST_F(EditorTest, SliderKeys) {
  struct Case {
    int from, key;
    std::optional<int> to;
  };
  const Case cases[] = {{10, ui::keys::Up, 11},      {10, ui::keys::Add, 11},      {10, ui::keys::Down, 9},
                        {0, ui::keys::Subtract, 0},   {120, PageUp, 127},           {20, PageDown, 4},
                        {10, Home, 127},              {10, End, 0},                 {10, 'A', std::nullopt},
                        {10, ui::keys::Right, std::nullopt}};
  for (const Case& c : cases) {
    load(*this, p(), 41, c.from);
    midi().clear();
    key(ed().VCA_Level, c.key);
    const int v = c.to.value_or(c.from);
    EXPECT_EQ(tone(41), v) << "key " << c.key << " from " << c.from;
    EXPECT_EQ(ed().VCA_Level.top, panel::SliderTop(112, v));
    EXPECT_EQ(sent().size(), c.to ? 1u : 0u);
  }
}

TEST_F(EditorTest, FourPositionLeverKeys) {
  load(*this, p(), 11, 40);
  ed().Tone_Name.text = "NAME";
  EXPECT_EQ(ed().DCO1_Range.top, 52);
  key(ed().DCO1_Range, PageUp);
  EXPECT_EQ(tone(11), 72);
  EXPECT_EQ(ed().DCO1_Range.top, 42);
  key(ed().DCO1_Range, Home);
  EXPECT_EQ(tone(11), 127);
  EXPECT_EQ(ed().DCO1_Range.top, 32);
  key(ed().DCO1_Range, End);
  EXPECT_EQ(tone(11), 0);
  EXPECT_EQ(ed().DCO1_Range.top, 62);
  key(ed().DCO1_Range, ui::keys::Down);  // clamped: the synthesizer has the 0 already, nothing is sent again
  EXPECT_EQ(tone(11), 0);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(11, 72), param(11, 127), param(11, 0)}));
  // No value text for levers.
  EXPECT_EQ(ed().Tone_Name.text, "NAME");
}

TEST_F(EditorTest, ThreePositionLeversAndTheLowerRows) {
  key(ed().Chorus_Mode, Home);
  EXPECT_EQ(tone(43), 127);
  EXPECT_EQ(ed().Chorus_Mode.top, 398);
  key(ed().Chorus_Mode, End);
  EXPECT_EQ(tone(43), 0);
  EXPECT_EQ(ed().Chorus_Mode.top, 418);

  struct Case {
    ui::Control* c;
    int index, value, top;
  };
  const Case cases[] = {{&ed().LFO_Waveform, 44, 40, 387}, {&ed().LFO_Waveform, 44, 100, 377},
                        {&ed().VCA_Dynamics, 42, 100, 278}, {&ed().DCO_Mode, 27, 33, 298},
                        {&ed().ENV1_Keyfollow, 51, 64, 398}, {&ed().ENV2_Keyfollow, 56, 127, 388},
                        {&ed().VCF_HPF, 33, 95, 42},       {&ed().Chorus_Mode, 43, 63, 408}};
  for (const Case& k : cases) {
    load(*this, p(), k.index, k.value);
    EXPECT_EQ(k.c->top, k.top) << k.c->name << " at " << k.value;
  }
}

TEST_F(EditorTest, LeverClickSendsNothingAndOnlyAFastDragSends) {
  load(*this, p(), 12, 0);  // DCO1_Waveform
  ed().Tone_Name.text = "NAME";
  press(ed().DCO1_Waveform, 5, 5);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(tone(12), 0);
  EXPECT_TRUE(p().tone.ToneSaved);

  // Slow: 3 per event. The value and lever follow, nothing goes out.
  for (int i = 0; i < 12; ++i) drag(ed().DCO1_Waveform, 5, -3);
  EXPECT_EQ(tone(12), 36);
  EXPECT_EQ(ed().DCO1_Waveform.top, 52);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_EQ(ed().Tone_Name.text, "NAME");

  // Fast: 20 in one event.
  drag(ed().DCO1_Waveform, 5, -20);
  EXPECT_EQ(tone(12), 56);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(12, 56)}));

  // The first drag event on another lever has nothing to compare with: it does not send.
  drag(ed().DCO2_Waveform, 5, -40);
  EXPECT_EQ(tone(17), 40);
  EXPECT_EQ(sent().size(), 1u);
  drag(ed().DCO2_Waveform, 5, -5);
  EXPECT_EQ(sent().back(), param(17, 45));
}

// However slowly a lever is dragged, when the button comes up the synthesizer holds the value
// the model holds: the last change, stored without a send, goes out then.
TEST_F(EditorTest, ALeverDragEndsWithTheModelsValueSent) {
  struct Case {
    const char* name;
    int from;
    std::vector<int> moves;      // y of each drag event
    std::vector<Bytes> onRelease;  // sent when the button comes up
  } cases[] = {
      {"slowly to the top", 100, {-3, -3, -3, -3, -3, -3, -3, -3, -3}, {param(11, 127)}},
      {"fast, then a small last step", 20, {-3, -30, -3}, {param(11, 56)}},
      {"ending on the value sent last", 20, {-3, -30}, {}},
      {"back to where it started", 60, {-3, 3}, {}},
      {"a click", 60, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(*this, p(), 11, c.from);  // DCO1_Range
    drag(ed().DCO2_Range, 5, 0);  // each case is the first drag of this lever after another's
    midi().clear();
    press(ed().DCO1_Range, 5, 5);
    for (int y : c.moves) drag(ed().DCO1_Range, 5, y);
    const std::size_t during = sent().size();
    if (ed().DCO1_Range.onMouseUp) ed().DCO1_Range.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 5, 0});
    const auto all = sent();
    EXPECT_EQ(std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(during), all.end()), c.onRelease);
    // Model and synthesizer agree: the last value sent (or the one before the drag) is the model's.
    const int synth = all.empty() ? c.from : all.back()[8];
    EXPECT_EQ(synth, tone(11));
  }
}

TEST_F(EditorTest, VcaModeToggles) {
  for (auto [from, to, topBefore, topAfter] : {std::tuple{10, 74, 162, 152}, {100, 36, 152, 162}}) {
    load(*this, p(), 58, from);
    midi().clear();
    EXPECT_EQ(ed().VCA_Mode.top, topBefore);
    press(ed().VCA_Mode);
    EXPECT_EQ(tone(58), to);
    EXPECT_EQ(ed().VCA_Mode.top, topAfter);
    EXPECT_EQ(sent(), (std::vector<Bytes>{param(58, to)}));
    EXPECT_FALSE(p().tone.ToneSaved);
  }
  // The keys toggle as the mouse does; other keys and drags do nothing.
  load(*this, p(), 58, 0);
  key(ed().VCA_Mode, PageDown);
  EXPECT_EQ(tone(58), 64);
  key(ed().VCA_Mode, 'X');
  drag(ed().VCA_Mode, 0, -30);
  EXPECT_EQ(tone(58), 64);
}

TEST_F(EditorTest, TuneKnobKeysStepInSemitones) {
  load(*this, p(), 13, 56);
  key(ed().DCO1_Tune, PageUp);
  EXPECT_EQ(tone(13), 92);  // +6 semitones
  EXPECT_EQ(sent().back(), param(13, 92));
  EXPECT_EQ(ed().Tone_Name.text, "6");

  // Any other key normalises to the lowest value of the semitone and sends it.
  load(*this, p(), 19, 60);
  midi().clear();
  key(ed().DCO2_Tune, 'Q');
  EXPECT_EQ(tone(19), 56);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(19, 56)}));

  struct Case {
    int from, key, to;
  };
  const Case cases[] = {{56, ui::keys::Right, 72}, {56, ui::keys::Left, 52}, {56, PageDown, 32},
                        {56, Home, 120},           {56, End, 0},             {120, ui::keys::Up, 120},
                        {0, ui::keys::Down, 0},    {100, '0', 56},           {100, ui::keys::Numpad0, 56}};
  for (const Case& c : cases) {
    load(*this, p(), 13, c.from);
    key(ed().DCO1_Tune, c.key);
    EXPECT_EQ(tone(13), c.to) << "key " << c.key << " from " << c.from;
    EXPECT_EQ((panel::Point{ed().DCO1_Tune_Knopf.left, ed().DCO1_Tune_Knopf.top}), panel::TunePointer(c.to));
  }
}

TEST_F(EditorTest, FineKnobKeys) {
  struct Case {
    int from, key, to;
  };
  const Case cases[] = {{10, '0', 63},       {10, ui::keys::Numpad0, 63}, {10, ui::keys::Right, 11},
                        {10, ui::keys::Down, 9}, {120, PageUp, 127},     {5, PageDown, 0},
                        {10, Home, 127},     {10, End, 0},               {10, 'Z', 10}};
  for (const Case& c : cases) {
    load(*this, p(), 20, c.from);
    midi().clear();
    key(ed().DCO2_FTune, c.key);
    EXPECT_EQ(tone(20), c.to) << "key " << c.key;
    EXPECT_EQ(sent(), (std::vector<Bytes>{param(20, c.to)}));
  }
  // 127 is +50 cents, the pointer at 90 + 150 degrees.
  key(ed().DCO2_FTune, Home);
  EXPECT_EQ(ed().Tone_Name.text, "50");
  EXPECT_EQ(ed().DCO2_FTune_Knopf.left, 13);
  EXPECT_EQ(ed().DCO2_FTune_Knopf.top, 14);
}

TEST_F(EditorTest, KnobPointerGeometry) {
  EXPECT_EQ(panel::TunePointer(56), (panel::Point{10, 5}));   // 0 semitones: top centre
  EXPECT_EQ(panel::TunePointer(72), (panel::Point{11, 5}));   // +1 turns clockwise
  EXPECT_EQ(panel::TunePointer(120), (panel::Point{13, 14}));  // +12: 234 degrees
  EXPECT_EQ(panel::TunePointer(0), (panel::Point{7, 14}));    // -12: -54 degrees
  EXPECT_EQ(panel::FinePointer(63), (panel::Point{10, 5}));
  EXPECT_EQ(panel::FinePointer(0), (panel::Point{7, 14}));    // -50 cents: -60 degrees
}

TEST_F(EditorTest, TheFirstKnobDragAfterTheFocusJumpsByThePointerPosition) {
  load(*this, p(), 13, 56);
  ed().DCO1_Tune.setFocus();
  drag(ed().DCO1_Tune, 12, 3);  // 12 pixels from the left: 3 semitones
  EXPECT_EQ(tone(13), 80);
  drag(ed().DCO1_Tune, 16, 3);  // one more 4-pixel step
  EXPECT_EQ(tone(13), 84);
  drag(ed().DCO1_Tune, 4, 3);  // three steps back
  EXPECT_EQ(tone(13), 72);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(13, 80), param(13, 84), param(13, 72)}));

  // Losing the focus resets the last position: the next drag measures from 0 again.
  ed().VCF_Res.setFocus();
  ed().DCO1_Tune.setFocus();
  drag(ed().DCO1_Tune, 8, 3);
  EXPECT_EQ(tone(13), 80);  // +2

  // The fine knob: one value per pixel, stored raw.
  load(*this, p(), 20, 64);
  ed().DCO2_FTune.setFocus();
  drag(ed().DCO2_FTune, 7, 3);
  EXPECT_EQ(tone(20), 71);
  drag(ed().DCO2_FTune, 2, 3);
  EXPECT_EQ(tone(20), 66);
  EXPECT_EQ((panel::Point{ed().DCO2_FTune_Knopf.left, ed().DCO2_FTune_Knopf.top}), panel::FinePointer(66));
}

TEST_F(EditorTest, KnobPressSendsTheUnchangedValue) {
  load(*this, p(), 19, 60);
  press(ed().DCO2_Tune_Knopf, 1, 1);
  EXPECT_EQ(sent(), (std::vector<Bytes>{param(19, 60)}));
  EXPECT_EQ(ed().Tone_Name.text, "0");
}

}  // namespace
}  // namespace zephyra::test
