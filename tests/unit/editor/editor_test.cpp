// The Editor window: its elements, the value display, Receive, the Tone Name dialog and the blink.
#include <gtest/gtest.h>

#include "editor/editor_audition.h"
#include "editor/editor_fixture.h"
#include "editor/tname.h"
#include "midi/midi_in.h"
#include "shell/shell_api.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

// Holds the panel's layout as a table and compares the running window with it. The order of the
// rows matters as well as their values: the tab index expected of a control is its row number,
// counted from 0.
TEST_F(EditorTest, EveryPanelElementHasItsTagIndexPlaceSizeAndTabOrder) {
  struct Row {
    const char* name;
    const char* tag;
    int index, left, top;
  };
  // The panel's elements in tab order.
  const Row rows[] = {
      {"DCO1_Range", "bl", 11, 19, 62},      {"DCO1_Waveform", "bl", 12, 59, 62},   {"DCO1_Tune", "kn1", 13, 34, 102},
      {"DCO1_LFO", "bm", 14, 19, 232},       {"DCO1_ENV", "bm", 15, 58, 232},       {"DCO2_Range", "bl", 16, 119, 62},
      {"DCO2_Waveform", "bl", 17, 159, 62},  {"DCO2_Crossmod", "br", 18, 189, 62},  {"DCO2_Tune", "kn2", 19, 124, 102},
      {"DCO2_FTune", "kn2f", 20, 184, 102},  {"DCO2_LFO", "bm", 21, 119, 232},      {"DCO2_ENV", "bm", 22, 158, 232},
      {"DCO_Dynamics", "bl", 26, 19, 308},   {"DCO_Mode", "bl", 27, 59, 308},       {"Mixer_DCO1", "bm", 28, 259, 112},
      {"Mixer_DCO2", "bm", 29, 298, 112},    {"Mixer_ENV", "bm", 30, 299, 232},     {"Mixer_Dynamics", "bl", 31, 259, 308},
      {"Mixer_Mode", "bl", 32, 299, 308},    {"VCF_HPF", "bl", 33, 359, 62},        {"VCF_CutoffF", "bm", 34, 399, 112},
      {"VCF_Res", "bm", 35, 438, 112},       {"VCF_LFO", "bm", 36, 360, 232},       {"VCF_ENV", "bm", 37, 399, 232},
      {"VCF_Keyfollow", "bm", 38, 438, 232}, {"VCF_Dynamics", "bl", 39, 359, 308},  {"VCF_Mode", "bl", 40, 399, 308},
      {"VCA_Level", "bm", 41, 489, 112},     {"VCA_Mode", "br", 58, 489, 162},      {"VCA_Dynamics", "bl", 42, 489, 308},
      {"LFO_Waveform", "bl", 44, 18, 397},   {"LFO_DelayT", "bm", 45, 45, 437},     {"LFO_Rate", "bm", 46, 84, 437},
      {"ENV1_Attack", "bm", 47, 135, 437},   {"ENV1_Decay", "bm", 48, 165, 437},    {"ENV1_Sustain", "bm", 49, 195, 437},
      {"ENV1_Release", "bm", 50, 225, 437},  {"ENV1_Keyfollow", "br", 51, 265, 418}, {"ENV2_Attack", "bm", 52, 315, 437},
      {"ENV2_Decay", "bm", 53, 345, 437},    {"ENV2_Sustain", "bm", 54, 375, 437},  {"ENV2_Release", "bm", 55, 405, 437},
      {"ENV2_Keyfollow", "br", 56, 445, 418}, {"Chorus_Mode", "br", 43, 488, 418},
  };
  EXPECT_EQ(ed().width, 528);
  EXPECT_EQ(ed().height, 456);
  EXPECT_EQ(ed().border, ui::Form::Border::None);
  EXPECT_EQ(ed().mdiParent, &mw());
  // Catches an element added to the panel without a row here; the loop below would not notice it,
  // since it looks up just the names in the table.
  EXPECT_EQ(ed().elements().size(), std::size(rows));

  int tab = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ui::Control* c = ed().find(r.name);
    ASSERT_NE(c, nullptr);
    // The knobs are the rows tagged kn1, kn2 and kn2f. They are 24 pixels square, the other
    // elements 16, and they alone carry a separate pointer.
    const bool knob = r.tag[0] == 'k';
    EXPECT_EQ(c->tag, r.tag);
    EXPECT_EQ(c->left, r.left);
    EXPECT_EQ(c->top, r.top);
    EXPECT_EQ(c->width, knob ? 24 : 16);
    EXPECT_EQ(c->height, knob ? 24 : 16);
    EXPECT_EQ(c->tabIndex, tab++);
    const panel::Element* e = ed().elementOf(*c);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->index, r.index);
    const std::string tag = r.tag;
    // The resting picture follows from the tag: 0 for bl, 2 for br, 6 for bm and 8 for a knob. The
    // lit picture of the first three is the next number, which the blink test relies on.
    const int normal = tag == "bl" ? 0 : tag == "br" ? 2 : tag == "bm" ? 6 : 8;
    EXPECT_EQ(c->picture, (ui::PictureRef{"Buttons", normal}));
    if (knob) {
      ASSERT_NE(e->pointer, nullptr);
      EXPECT_EQ(e->pointer->name, std::string(r.name) + "_Knopf");
      EXPECT_EQ(e->pointer->container, c);
      EXPECT_EQ(e->pointer->width, 4);
      // A pointer 4 wide is centred in its knob of 24 by left = (24 - 4) / 2 = 10. Its place is
      // relative to the knob, which is its container.
      EXPECT_EQ(e->pointer->left, 10);
      EXPECT_EQ(e->pointer->top, r.index == 13 ? 6 : 5);
      EXPECT_EQ(e->pointer->picture, (ui::PictureRef{"Buttons", 4}));
    }
  }

  // The other elements.
  EXPECT_EQ(ed().Tone_Name.text, "Zephyra");
  EXPECT_EQ(ed().Tone_Name.left, 105);
  EXPECT_EQ(ed().Tone_Name.top, 291);
  EXPECT_EQ(ed().Tone_Name.width, 128);
  EXPECT_EQ(ed().Tone_Name.height, 19);
  EXPECT_EQ(ed().Tone_Name.backColor, ui::colors::Black);
  EXPECT_EQ(ed().Tone_Name.foreColor, ui::colors::Green);
  EXPECT_DOUBLE_EQ(ed().Tone_Name.fontSize, 9.75);
  EXPECT_EQ(ed().Tone_Name.maxLength, 10);
  // The frame leaves one pixel on either side of the name: it spans 104 to 234 across, the name
  // 105 to 233. Compared as arrays, the four values are checked together.
  EXPECT_EQ((std::array{ed().Shape1.left, ed().Shape1.top, ed().Shape1.width, ed().Shape1.height}),
            (std::array{104, 288, 130, 23}));
  EXPECT_EQ((std::array{ed().Keys_Pic.left, ed().Keys_Pic.top, ed().Keys_Pic.width, ed().Keys_Pic.height}),
            (std::array{214, 222, 43, 22}));
  EXPECT_EQ(ed().Keys_Pic.picture, (ui::PictureRef{"Buttons", 9}));
  EXPECT_EQ((std::array{ed().ED_Seq_Start.left, ed().ED_Seq_Start.top, ed().ED_Seq_Stop.left, ed().ED_Seq_Stop.top}),
            (std::array{188, 221, 261, 222}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.container, &ed().ED_Seq_Start);
  EXPECT_EQ((std::array{ed().ED_Seq_Start_Pic.left, ed().ED_Seq_Start_Pic.top, ed().ED_Seq_Start_Pic.width}),
            (std::array{3, 3, 14}));
  EXPECT_EQ((std::array{ed().Pic_Zephyra.top, ed().Pic_Version.top, ed().Pic_MS.top}), (std::array{155, 191, 206}));
  EXPECT_EQ(ed().Pic_Zephyra.left, 183);
  EXPECT_EQ(ed().Pic_MS.width, 107);
  EXPECT_EQ(ed().Timer1->interval(), 250);
  // Every picture the Editor shows is in the picture store.
  EXPECT_TRUE(p().ui().pictures.contains(ed().picture));
  // Controls without a picture are passed over; for the others a wrong name or number would
  // otherwise show up first on the screen.
  for (ui::Control* c : ed().controls())
    if (!c->picture.empty()) {
      EXPECT_TRUE(p().ui().pictures.contains(c->picture)) << c->name;
    }
}

TEST_F(EditorTest, TheValueDisplayReturnsToTheNameAfterOneSecond) {
  StoreToneName(p(), "brass 1");
  key(ed().VCF_Res, ui::keys::Home);
  // Home takes the element to its top value, 99, and the name field shows that value in place of
  // the name.
  EXPECT_EQ(ed().Tone_Name.text, "99");
  host.advance(999);
  EXPECT_EQ(ed().Tone_Name.text, "99");
  // Each change restarts the second.
  key(ed().VCF_Res, ui::keys::Down);
  EXPECT_EQ(ed().Tone_Name.text, "98");
  // The key came 999 ms after the first one. Had it not restarted the timer, the name would be
  // back after 1 ms more; instead 98 stays for another 999 ms and goes at the full 1000.
  host.advance(999);
  EXPECT_EQ(ed().Tone_Name.text, "98");
  host.advance(1);
  // The name was stored as "brass 1" and comes back in capitals. The timer is then off, so it runs
  // once for each change and does not repeat.
  EXPECT_EQ(ed().Tone_Name.text, "BRASS 1");
  EXPECT_FALSE(mw().Timer_Display->enabled());
}

TEST_F(EditorTest, ANewToneShowsAnEmptyNameAfterTheFirstValue) {
  key(ed().Mixer_DCO1, ui::keys::PageUp);
  EXPECT_EQ(ed().Tone_Name.text, "12");
  host.advance(1000);
  EXPECT_EQ(ed().Tone_Name.text, "");
}

TEST_F(EditorTest, ReceiveWithUnsavedChangesAnsweredNoWaitsAndTheStopButtonBringsTheNameBack) {
  StoreToneName(p(), "STRINGS");
  ShowTone(p());
  // The edit comes after the tone is shown, so there is an unsaved change to ask about. The copy
  // taken next includes the edit, and receiving must not lose it.
  key(ed().VCF_Res, ui::keys::Home);
  const auto before = p().tone.ToneData;
  midi().clear();

  // The answer has to be in place before the click, because the question is asked and answered
  // inside the menu's handler.
  host.expectBox(platform::MsgAnswer::No, "Save actual TONE first?");
  mw().Menu_Tone_Receive.onClick();
  EXPECT_EQ(host.boxes.back().buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Question);
  // Answering No gives up the change as far as the question goes: the tone counts as saved from
  // here, though its data stays as edited.
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_EQ(p().midi.ReceiveMode, 1);
  EXPECT_TRUE(midi().inputOpen());
  EXPECT_EQ(ed().Tone_Name.text, "Waiting...");
  EXPECT_FALSE(ed().Tone_Name.enabled);
  EXPECT_FALSE(ed().ED_Seq_Start.enabled);
  // While the program waits, the start button serves as a record lamp: held down, disabled and
  // showing Record. Stop remains the way out, as the menus are disabled too.
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Dn3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Record", -1}));
  EXPECT_EQ(ed().ED_Seq_Stop_Pic.picture, (ui::PictureRef{"Stop_Enabled", -1}));
  for (ui::MenuItem* m : mw().menus) EXPECT_FALSE(m->enabled) << m->name;
  EXPECT_EQ(p().midi.AutoSend, 0);

  // Stopping must undo each thing the wait changed: input, name field, start button, menus and
  // AutoSend. The tone data equals the copy made before, edit included, since nothing was
  // received.
  ED_Seq_Stop_Click(p());
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_FALSE(midi().inputOpen());
  EXPECT_EQ(p().tone.ToneName, "STRINGS");
  EXPECT_EQ(ed().Tone_Name.text, "STRINGS");
  EXPECT_TRUE(ed().Tone_Name.enabled);
  EXPECT_TRUE(ed().ED_Seq_Start.enabled);
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.picture, (ui::PictureRef{"Start_Disabled", -1}));
  EXPECT_EQ(p().tone.ToneData, before);
  for (ui::MenuItem* m : mw().menus) EXPECT_TRUE(m->enabled) << m->name;
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_TRUE(sent().empty());
}

TEST_F(EditorTest, ReceiveWithYesAndACancelledSaveDoesNotStart) {
  key(ed().VCF_Res, ui::keys::Home);
  p().dialogs.toneDialog = [](const std::string&, const std::string&) { return std::string(); };
  host.expectBox(platform::MsgAnswer::Yes, "Save actual TONE first?");
  mw().Menu_Tone_Receive.onClick();
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  // The change still counts as unsaved, so the question will come again at the next try.
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_NE(ed().Tone_Name.text, "Waiting...");
}

TEST_F(EditorTest, ToneNameDialog) {
  p().tone.ToneName = "OLD";
  ed().Tone_Name.onClick();
  ASSERT_TRUE(p().tname);
  // The reference stays good after OK is clicked: the dialog is released by a posted call, which
  // runs at runPosted() further down. Do not use d after that.
  TName& d = *p().tname;
  EXPECT_EQ(d.caption, "Tone Name");
  EXPECT_EQ(d.Label1.caption, "Please enter a name for the Tone:");
  EXPECT_EQ(d.Tone_Name.text, "OLD");
  EXPECT_EQ(d.Tone_Name.maxLength, 10);
  EXPECT_EQ(d.Cmd_OK.caption, "&OK");
  EXPECT_TRUE(d.Cmd_OK.defaultButton);
  EXPECT_EQ(d.Cmd_Cancel.caption, "&Cancel");
  EXPECT_TRUE(d.Cmd_Cancel.cancelButton);
  EXPECT_EQ(p().shell.ActiveDialog, "TName");
  EXPECT_FALSE(ed().enabled);
  EXPECT_FALSE(ed().Timer1->enabled());
  EXPECT_FALSE(mw().Menu_Tone.enabled);
  // A second open while a dialog is open does nothing.
  mw().Menu_Tone_Name.onClick();
  // The same address shows that the open dialog was kept and not replaced by a new one.
  EXPECT_EQ(p().tname.get(), &d);

  // Blanks at the ends are dropped and letters made capitals. The tone's first ten bytes hold the
  // name filled up with spaces, so the 8 characters of PAD LEAD are followed by two.
  d.Tone_Name.text = "  pad lead ";
  d.Cmd_OK.onClick();
  EXPECT_EQ(p().tone.ToneName, "PAD LEAD");
  EXPECT_EQ(ed().Tone_Name.text, "PAD LEAD");
  EXPECT_EQ(std::string(p().tone.ToneData.begin(), p().tone.ToneData.begin() + 10), "PAD LEAD  ");
  EXPECT_TRUE(p().tone.ToneSaved);  // renaming is not an unsaved change
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].size(), 28u);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_TRUE(ed().enabled);
  EXPECT_TRUE(ed().Timer1->enabled());
  EXPECT_TRUE(mw().Menu_Tone.enabled);
  // The dialog is destroyed here and not within its own button's handler, which would still be
  // running on it.
  host.runPosted();
  EXPECT_FALSE(p().tname);

  // With AutoSend off the name changes only in the model and the display; Cancel changes nothing.
  p().midi.AutoSend = 0;
  mw().Menu_Tone_Name.onClick();
  p().tname->Tone_Name.text = "quiet";
  p().tname->Cmd_OK.onClick();
  EXPECT_EQ(ed().Tone_Name.text, "QUIET");
  host.runPosted();
  mw().Menu_Tone_Name.onClick();
  p().tname->Tone_Name.text = "never";
  p().tname->Cmd_Cancel.onClick();
  EXPECT_EQ(p().tone.ToneName, "QUIET");
  // The count is still the one message of the first rename: neither the rename with AutoSend off
  // nor the cancelled one sent anything.
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(EditorTest, TheSelectedElementBlinksByItsTag) {
  ed().DCO1_Range.setFocus();
  EXPECT_EQ(p().panel.SelectedControl, &ed().DCO1_Range);
  host.advance(250);
  EXPECT_EQ(ed().DCO1_Range.picture, (ui::PictureRef{"Buttons", 1}));
  host.advance(250);
  EXPECT_EQ(ed().DCO1_Range.picture, (ui::PictureRef{"Buttons", 0}));
  // This third tick lights the picture again, so the 0 expected below comes from losing the focus
  // and not from the blink's own dark half.
  host.advance(250);

  // Losing the focus restores the normal picture; a knob selects its pointer.
  ed().DCO2_FTune.setFocus();
  EXPECT_EQ(ed().DCO1_Range.picture, (ui::PictureRef{"Buttons", 0}));
  EXPECT_EQ(p().panel.SelectedControl, &ed().DCO2_FTune_Knopf);
  // Resetting the phase makes the next tick a lit one, whatever tick the blink had reached before.
  p().panel.BlinkPhase = 0;
  host.advance(250);
  // On a knob the pointer blinks, from 4 to 5, while the knob's own picture stays at 8.
  EXPECT_EQ(ed().DCO2_FTune_Knopf.picture, (ui::PictureRef{"Buttons", 5}));
  EXPECT_EQ(ed().DCO2_FTune.picture, (ui::PictureRef{"Buttons", 8}));

  struct Case {
    ui::Control* c;
    int lit;
  };
  for (Case k : {Case{&ed().Chorus_Mode, 3}, Case{&ed().VCF_Res, 7}, Case{&ed().VCA_Mode, 3}}) {
    k.c->setFocus();
    p().panel.BlinkPhase = 0;
    host.advance(250);
    EXPECT_EQ(k.c->picture, (ui::PictureRef{"Buttons", k.lit})) << k.c->name;
  }

  // A dialog stops the blink with the normal picture; closing it resumes with the same element.
  ShowToneNameDialog(p());
  // The blink must not leave a picture lit behind the dialog, so the normal one, 2 for a br
  // element, is put back as the dialog opens.
  EXPECT_EQ(ed().VCA_Mode.picture, (ui::PictureRef{"Buttons", 2}));
  host.advance(1000);
  EXPECT_EQ(ed().VCA_Mode.picture, (ui::PictureRef{"Buttons", 2}));
  p().tname->Cmd_Cancel.onClick();
  EXPECT_EQ(p().panel.SelectedControl, &ed().VCA_Mode);
  p().panel.BlinkPhase = 0;
  host.advance(250);
  EXPECT_EQ(ed().VCA_Mode.picture, (ui::PictureRef{"Buttons", 3}));
}

TEST_F(EditorTest, UndoRestoresTheBackup) {
  // The backup has to be taken before the edit, as undo returns to the state it holds.
  TakeBackup(p());
  key(ed().VCF_CutoffF, ui::keys::Home);
  EXPECT_TRUE(mw().Menu_Edit_Undo.enabled);
  // Drops the edit's own message, so that the first one looked at below is the one undo sends.
  midi().clear();
  mw().Menu_Edit_Undo.onClick();
  EXPECT_EQ(tone(34), 0);
  // A slider shows its value by its height in the window; 112 is the place the layout table gives
  // for VCF_CutoffF, where it stands at 0.
  EXPECT_EQ(ed().VCF_CutoffF.top, 112);
  EXPECT_FALSE(mw().Menu_Edit_Undo.enabled);
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent()[0].size(), 89u);  // the whole tone with its patch values
}

}  // namespace
}  // namespace zephyra::test
