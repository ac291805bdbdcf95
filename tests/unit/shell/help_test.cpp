// The help window: its pages, the topic search, the credits, the demonstration elements, dialog
// mode; and the Tone Name dialog's placement and background click.
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "dialogs/help.h"
#include "editor/editor.h"
#include "editor/tname.h"
#include "panel/panel_controls.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

// Runs the help window headless and reads back what it shows. A window test calls start(), which
// writes an INI file and runs Startup, then opens a page through a menu function and calls the
// controls' handlers directly. Results come from captions, pictures, positions and focus, and from
// state shared with the rest of the program: the active dialog's name, the selected control that
// the blink timer works on, and the demo values. Time moves by host.advance(). After Escape the
// posted work has to run before the window pointer is empty.
class HelpTest : public ProgramTest {
 protected:
  // The resolution has to be set before Startup, since the layout tests read pixel sizes derived
  // from it. The MIDI log is cleared last, so a later check for no events counts what the test
  // caused and not what starting up sent. A failed ASSERT here leaves start() but not the calling
  // test.
  void start(int ppi = 96) {
    host.ppi = ppi;
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    midi().clear();
  }
  MainFrame& mw() { return *p().main; }
  Editor& ed() { return *p().editor; }
  Help& help() { return *p().help; }
  ui::Control* focused() { return host.ui().focused(); }
  static ui::KeyEvent key(int code, int shift = 0) {
    ui::KeyEvent k;
    k.keyCode = code;
    k.shift = shift;
    return k;
  }
  // Hands the key straight to the control, whatever has the focus, so a test that depends on focus
  // sets it first.
  void press(ui::Control& c, int code) {
    ui::KeyEvent k = key(code);
    ASSERT_TRUE(c.onKeyDown);
    c.onKeyDown(k);
  }
  void type(const std::string& text) {
    help().Help_Keyword.text = text;
    help().Help_Keyword.onChange();
  }
  std::string selectedTopic() {
    const ui::Control& l = help().Help_KeyList;
    if (l.listIndex < 0 || l.listIndex >= static_cast<int>(l.items.size())) return "<none>";
    return l.items[static_cast<std::size_t>(l.listIndex)];
  }
  // Escape closes the window; its form goes once the event has returned.
  void escape() {
    ui::KeyEvent k = key(ui::keys::Escape);
    help().onKeyDown(k);
    EXPECT_TRUE(k.handled);
    host.runPosted();
  }
};

TEST(HelpTopics, TheStoredTopicsAndTheirSortedList) {
  const HelpTopicTable t = MakeHelpTopics();
  // Entries 0 to 77 must have neither name nor description and those from 78 on must have both, so
  // a half-filled entry fails at its own index.
  for (int i = 0; i < HelpTopicCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[static_cast<std::size_t>(i)].name.empty(), i < 78);  // 78.. filled
    EXPECT_EQ(t[static_cast<std::size_t>(i)].description.empty(), i < 78);
  }
  // The descriptions as stored, spelling included.
  EXPECT_EQ(t[98].description,
            "The editor parameters are set by chance to give a completely new and unpredictable sound, but you still "
            "have to change some settings to make am interesting one.");
  EXPECT_EQ(t[95].description,
            "(Windows menu) If checked, Zephyra saves size and postition settings of File Dialog, Zephyra (main "
            "window), Patch and Sequencer Windows.");
  EXPECT_EQ(t[88].description,
            "Select the MIDI output where your JX-8P is connected, its MIDI channel, if MIDI is enabled and if Zephyra "
            "should automatically send the data to the JX-8P");
  EXPECT_EQ(t[92].description, t[80].description);
  EXPECT_EQ(t[93].description, "Please press the 'How to use Zephyra' button for details.");

  // The order ignores case and leaves out the empty entries: "Matrix" comes before "MIDI Autoplay"
  // because a sorts before i, and "using mouse, keyboard" stands between T and Z. Plain character
  // codes would put "MIDI" before "Matrix" and "using" after "Zoom".
  const std::vector<std::string> expected = {"Audio Device",
                                             "Audio settings",
                                             "Bank (Library)",
                                             "Breed",
                                             "Built-in JX-8P",
                                             "Cartridge (Library)",
                                             "Command line",
                                             "Editor",
                                             "File Dialog",
                                             "Guided Search",
                                             "History",
                                             "INI file",
                                             "JX-8P and Sysex",
                                             "Keyboard",
                                             "Library",
                                             "Matrix",
                                             "MIDI Autoplay",
                                             "MIDI Autosend",
                                             "MIDI keyboard (Editor)",
                                             "MIDI keyboard (Sequencer)",
                                             "MIDI setup",
                                             "MIDI System Exclusive (Sysex)",
                                             "Morph",
                                             "Mouse",
                                             "Mutate",
                                             "Patch",
                                             "Preload Sequence",
                                             "Preview setting",
                                             "Random Tone",
                                             "Range (Sequencer)",
                                             "Receive",
                                             "Recovery",
                                             "Save Positions",
                                             "Sequencer",
                                             "Sound (built-in JX-8P)",
                                             "Transpose (Sequencer)",
                                             "using mouse, keyboard",
                                             "Zoom"};
  EXPECT_EQ(SortedTopicNames(t), expected);
  EXPECT_EQ(KeywordSearch({}, "x"), -1);
}

TEST_F(HelpTest, TypingAKeywordSelectsTheTopicAndShowsItsDescription) {
  start();
  Menu_Help_Search_Click(p());
  ASSERT_TRUE(p().help);
  const HelpTopicTable topics = MakeHelpTopics();
  // Each result is the first topic that sorts at or after the typed text, ignoring case. For
  // "rang", "Random Tone" sorts earlier because d comes before g, so "Range (Sequencer)" is
  // chosen; "midi s" stops at "MIDI setup", and one more letter, y, moves on to "MIDI System
  // Exclusive (Sysex)".
  struct Case {
    const char* typed;
    const char* topic;
  } cases[] = {
      {"r", "Random Tone"},
      {"ra", "Random Tone"},
      {"RAND", "Random Tone"},
      {"rang", "Range (Sequencer)"},
      {"", "Audio Device"},
      {"library", "Library"},  // not "Matrix"
      {"bank", "Bank (Library)"},
      {"built", "Built-in JX-8P"},
      {"audio s", "Audio settings"},
      {"zoom", "Zoom"},
      {"command", "Command line"},
      {"recover", "Recovery"},
      {"sound", "Sound (built-in JX-8P)"},
      {"midi s", "MIDI setup"},
      {"midi sy", "MIDI System Exclusive (Sysex)"},
      {"mouse", "Mouse"},
      {"mut", "Mutate"},
      {"hist", "History"},
      {"guided", "Guided Search"},
      {"~", "Zoom"},     // sorts after every topic: the last one
      {"zzzz", "Zoom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed);
    EXPECT_EQ(selectedTopic(), c.topic);
    std::string description;
    // The description is looked up by name, since a position in the sorted list is not an index
    // into the topic table.
    for (const HelpTopic& h : topics)
      if (h.name == c.topic) description = h.description;
    EXPECT_EQ(help().Help_Description.caption, description);
  }
  // A click in the list shows that topic.
  help().Help_KeyList.listIndex = 15;  // "Matrix"
  help().Help_KeyList.onClick();
  EXPECT_EQ(help().Help_Description.caption,
            "Simply click with the left or right mouse button onto the matrix to set notes.");
}

TEST_F(HelpTest, TheHelpMenuOpensEachPageAtTwentyFivePixels) {
  start();
  struct Case {
    ui::MenuItem* item;
    const char* page;
  } cases[] = {{&mw().Menu_Help_About, "About"}, {&mw().Menu_Help_Search, "Search"}, {&mw().Menu_Help_Howto, "Howto"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(c.item->onClick);
    c.item->onClick();
    ASSERT_TRUE(p().help);
    Help& h = help();
    EXPECT_TRUE(host.headlessUi().isShown(h));
    EXPECT_EQ(h.caption, "Zephyra Help");
    EXPECT_EQ(h.left, 25);
    EXPECT_EQ(h.top, 25);
    // At 96 pixels per inch a pixel is 15 twips, so 5685 / 15 = 379 and 3345 / 15 = 223.
    EXPECT_EQ(h.width, 379);  // 5685 x 3345 twips
    EXPECT_EQ(h.height, 223);
    EXPECT_EQ(h.page(), c.page);
    // The page name is made a std::string first, because == on two char pointers would compare
    // addresses and not letters.
    EXPECT_EQ(h.Pic_Contents.visible, c.page == std::string("About"));
    EXPECT_EQ(h.Pic_Search.visible, c.page == std::string("Search"));
    EXPECT_EQ(h.Pic_Howto.visible, c.page == std::string("Howto"));
    EXPECT_EQ(h.Help_Keyword.text, "");
    EXPECT_EQ(h.Help_KeyList.items.size(), 38u);
    // Each pass closes the window again, so the next menu item is seen to build a new one and not
    // just to turn a page.
    escape();
    EXPECT_FALSE(p().help);
  }
  // F1 leads to the search page with the focus in the keyword box.
  EXPECT_EQ(mw().Menu_Help_Search.shortcut, "F1");
  mw().Menu_Help_Search.onClick();
  EXPECT_EQ(focused(), &help().Help_Keyword);
  help().Cmd_About.onClick();
  help().Cmd_Search.onClick();
  EXPECT_EQ(focused(), &help().Help_Keyword);
  // The main window's menus are off while the window is open; F1 in it still leads there.
  help().Cmd_Howto.onClick();
  // The focus is put on the how-to page's slider first, so that F1 has to change both the page and
  // the focus.
  help().Slider.setFocus();
  ui::KeyEvent f1 = key(ui::keys::F1);
  help().onKeyDown(f1);
  EXPECT_TRUE(f1.handled);
  EXPECT_EQ(help().page(), "Search");
  EXPECT_TRUE(help().Pic_Search.visible);
  EXPECT_FALSE(help().Pic_Howto.visible);
  EXPECT_EQ(focused(), &help().Help_Keyword);
}

TEST_F(HelpTest, DialogModeWhileOpenAndTheEditorsSelectionAfterwards) {
  start();
  ed().VCF_Res.setFocus();
  ASSERT_EQ(p().panel.SelectedControl, &ed().VCF_Res);
  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 400});
  EXPECT_EQ(host.defaultSounds, 0);

  Menu_Help_Howto_Click(p());
  EXPECT_EQ(p().shell.ActiveDialog, "Help");
  EXPECT_FALSE(ed().enabled);
  for (ui::MenuItem* m : mw().menus) EXPECT_FALSE(m->enabled) << m->name;
  // A click on the workspace gives the default sound.
  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 400});
  EXPECT_EQ(host.defaultSounds, 1);
  // The Editor's blink timer now blinks the how-to page's position switch.
  EXPECT_EQ(p().panel.SelectedControl, &help().Pos_Sw);
  EXPECT_TRUE(ed().Timer1->enabled());
  // One blink step is 250 ms. It turns the how-to switch to its lit picture, Buttons 1, while the
  // Editor's VCF_Res rests at Buttons 6, the unlit picture of a slider, so it is not left bright
  // behind the dialog.
  host.advance(250);
  EXPECT_EQ(help().Pos_Sw.picture, (ui::PictureRef{"Buttons", 1}));
  EXPECT_EQ(ed().VCF_Res.picture, (ui::PictureRef{"Buttons", 6}));

  escape();
  EXPECT_FALSE(p().help);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_TRUE(ed().enabled);
  for (ui::MenuItem* m : mw().menus) EXPECT_TRUE(m->enabled) << m->name;
  // The selected control pointed into the help window, which is now destroyed, so it must point
  // back into the Editor before the timer ticks again.
  EXPECT_EQ(p().panel.SelectedControl, &ed().VCF_Res);
  host.advance(500);  // the blink goes on in the Editor
  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 400});
  EXPECT_EQ(host.defaultSounds, 1);
}

TEST_F(HelpTest, TheAboutPageFillsTheCreditsOnce) {
  start();
  Menu_Help_About_Click(p());
  Help& h = help();
  const std::vector<std::string> names = {"Qt", "RtMidi", "JACK"};
  EXPECT_EQ(h.Credits.items, names);
  h.Cmd_Search.onClick();
  h.Cmd_About.onClick();
  EXPECT_EQ(h.Credits.items, names);
  h.Credits.listIndex = 1;
  h.Credits.onClick();
  EXPECT_EQ(h.Credits_Why.caption, " MIDI over ALSA and JACK");

  const std::string& a = h.About.text;
  // rfind with a start of 0 can match at the very beginning or not at all, so this checks a
  // prefix.
  EXPECT_EQ(a.rfind("Zephyra is an interactive editor for the Roland JX-8P synthesizer based on the design of the "
                    "Roland Programmer PG-800. \r\nZephyra has additional features:\r\n\u00b0 TONE and PATCH "
                    "parameters\r\n",
                    0),
            0u);
  EXPECT_NE(a.find("\u00b0 MKS-70 support\r\n\r\n\r\nVery special thanks to:\r\n \u00b0 Qt\r\n"), std::string::npos);
  EXPECT_NE(a.find("\r\n\r\n \u00b0 JACK\r\n"), std::string::npos);
  // The credits end with the users; the licence closes the text.
  EXPECT_NE(a.find("\r\n\r\n \u00b0 All Zephyra users\r\n\r\n"), std::string::npos);
  const std::string last =
      "Zephyra is free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later), and "
      "comes with no warranty.";
  // Without this check a text shorter than the licence would make the unsigned subtraction below
  // wrap to a huge offset.
  ASSERT_GE(a.size(), last.size());
  EXPECT_EQ(a.substr(a.size() - last.size()), last);
  // The text is for reading: the focus passes on to the "About" button.
  h.About.setFocus();
  EXPECT_EQ(focused(), &h.Cmd_About);
  // The Editor's version and author pictures.
  EXPECT_EQ(h.Pic_Version.picture, ed().Pic_Version.picture);
  EXPECT_EQ(h.Pic_MS.picture, ed().Pic_MS.picture);
}

TEST_F(HelpTest, LargeFontsMoveTheVersionPictures) {
  start(120);
  Menu_Help_About_Click(p());
  EXPECT_EQ(help().Pic_MS.left, 210);
  EXPECT_EQ(help().Pic_Version.left, 95);
  // 5685 / 12 = 473.75 is rounded up to 474, not cut off.
  EXPECT_EQ(help().width, 474);  // 5685 twips at 12 twips per pixel
}

TEST_F(HelpTest, TheDemonstrationElementsShowTheirValuesAndChangeNothingElse) {
  start();
  const auto tone = p().tone.ToneData;
  Menu_Help_Howto_Click(p());
  Help& h = help();
  EXPECT_EQ(h.HName.caption, "Waiting for action...\r\n");
  EXPECT_EQ(h.Info.caption, InfoIntro);

  struct Case {
    ui::Control* control;
    int key;
    const char* shown;
    ui::Control* moved;  // the element whose Top (or Left for the knob pointer) is checked
    int position;
  } cases[] = {
      {&h.Slider, ui::keys::Home, "99", &h.Slider, 5},
      {&h.Slider, ui::keys::PageDown, "86", &h.Slider, 16},  // 111
      {&h.Slider, ui::keys::End, "0", &h.Slider, 85},
      {&h.Slider, ui::keys::Up, "0", &h.Slider, 85},         // 1 * 99 \ 127
      {&h.Pos_Sw, ui::keys::PageUp, "3", &h.Pos_Sw, 25},     // 32
      {&h.Pos_Sw, ui::keys::Home, "1", &h.Pos_Sw, 5},
      {&h.Pos_Sw, ui::keys::Down, "2", &h.Pos_Sw, 15},       // 95
      {&h.Pos_Sw, ui::keys::End, "4", &h.Pos_Sw, 35},
      {&h.Tune_Knopf, ui::keys::PageUp, "6", &h.Tune_Knopf, panel::TunePointer(92).y},
      {&h.Tune_Knopf, ui::keys::End, "-12", &h.Tune_Knopf, panel::TunePointer(0).y},
      {&h.Tune_Knopf, '0', "0", &h.Tune_Knopf, 5},
      {&h.Tune_Knopf, ui::keys::Right, "1", &h.Tune_Knopf, panel::TunePointer(SemitonesToTune(1)).y},
      {&h.Tune_Knopf, ui::keys::Home, "12", &h.Tune_Knopf, panel::TunePointer(127).y},
      {&h.Switch, ui::keys::Up, "ON", &h.Switch, 25},
      {&h.Switch, ui::keys::Add, "OFF", &h.Switch, 35},
      {&h.LED_SW[0], ui::keys::Up, "A", nullptr, 0},
      {&h.LED_SW[0], ui::keys::Down, "B", nullptr, 0},
      {&h.LED_SW[1], ui::keys::PageDown, "C", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->name + " " + std::to_string(c.key) + " -> " + c.shown);
    c.control->setFocus();
    press(*c.control, c.key);
    EXPECT_EQ(h.HName.caption, c.shown);
    if (c.moved) {
      EXPECT_EQ(c.moved->top, c.position);
    }
  }
  EXPECT_EQ(p().shell.DemoValues[DemoLed], 2);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(h.LED_SW[static_cast<std::size_t>(i)].picture, (ui::PictureRef{"LED", i == 2 ? 1 : 0})) << i;
  // The last key was pressed on lamp 1, yet the focus is on lamp 2: it follows the lit lamp.
  EXPECT_EQ(focused(), &h.LED_SW[2]);
  h.LED_SW[3].onClick();
  EXPECT_EQ(h.HName.caption, "D");

  // The lever's text between its two positions.
  EXPECT_EQ(DemoText(DemoSwitch, 63), "OFF");
  EXPECT_EQ(DemoText(DemoSwitch, 64), "ON");

  // A mouse press on the lever switches it, each time.
  for (const auto& [shown, position] : {std::pair{"ON", 25}, std::pair{"OFF", 35}}) {
    h.Switch.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 8, 8});
    EXPECT_EQ(h.HName.caption, shown);
    EXPECT_EQ(h.Switch.top, position);
  }

  // A slider drag: the handle follows the pointer.
  h.Slider.setFocus();
  h.Slider.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 8, 8});
  // A pointer at -200 is far above the track; the value stops at 127, shown as 99, and the handle
  // at 5.
  h.Slider.onMouseMove(ui::MouseEvent{ui::LeftButton, 0, 8, -200});
  EXPECT_EQ(h.HName.caption, "99");
  EXPECT_EQ(h.Slider.top, 5);

  // start() emptied the log, so an empty one here means that no key, click or drag above sent
  // anything.
  EXPECT_TRUE(midi().events.empty());
  EXPECT_EQ(p().tone.ToneData, tone);
  EXPECT_TRUE(p().tone.ToneSaved);
}

TEST_F(HelpTest, TheValueBoxWaitsOneSecondAfterTheLastChange) {
  start();
  Menu_Help_Howto_Click(p());
  Help& h = help();
  const std::string name = ed().Tone_Name.text;
  press(h.Slider, ui::keys::PageUp);
  host.advance(600);
  press(h.Slider, ui::keys::PageUp);
  host.advance(999);
  EXPECT_EQ(h.HName.caption, "24");
  host.advance(1);
  EXPECT_EQ(h.HName.caption, "Waiting...");
  EXPECT_EQ(ed().Tone_Name.text, name);
  EXPECT_FALSE(mw().Timer_Display->enabled());
}

TEST_F(HelpTest, FocusSelectsAnElementItsInfoAndTheBlink) {
  start();
  Menu_Help_Howto_Click(p());
  Help& h = help();
  // Focus on Tune selects Tune_Knopf, the one case where the focused and the selected control
  // differ, and the blink has to run on the selected one.
  struct Case {
    ui::Control* focus;
    ui::Control* selected;
    const char* info;
    ui::PictureRef normal, lit;  // the two pictures of the blink
  } cases[] = {
      {&h.Slider, &h.Slider, InfoSlider, {"Buttons", 6}, {"Buttons", 7}},
      {&h.Pos_Sw, &h.Pos_Sw, InfoPosSwitch, {"Buttons", 0}, {"Buttons", 1}},
      {&h.Tune, &h.Tune_Knopf, InfoKnob, {"Buttons", 4}, {"Buttons", 5}},
      {&h.Tune_Knopf, &h.Tune_Knopf, InfoKnob, {"Buttons", 4}, {"Buttons", 5}},
      {&h.Switch, &h.Switch, InfoLever, {"Buttons", 2}, {"Buttons", 3}},
      {&h.LED_SW[0], &h.LED_SW[0], InfoLever, {"LED", 0}, {"LED", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus->name);
    c.focus->setFocus();
    EXPECT_EQ(p().panel.SelectedControl, c.selected);
    EXPECT_EQ(h.Info.caption, c.info);
    const ui::PictureRef& normal = c.normal;
    const ui::PictureRef& lit = c.lit;
    host.advance(250);
    const ui::PictureRef a = c.selected->picture;
    host.advance(250);
    const ui::PictureRef b = c.selected->picture;
    // Where the blink stands in its cycle at the focus change is left open, so two samples 250 ms
    // apart may come in either order but must be the two pictures of the pair.
    EXPECT_TRUE((a == normal && b == lit) || (a == lit && b == normal));
  }
  EXPECT_EQ(h.Info.caption,
            "Click to change. Applies to:\n Editor: VCA Mode, Portamento Switch\n Patch: After Touch, Key Mode\n"
            "Keyboard: cursor up/down, page up/down, home/end, +/-");
  // Leaving the lamp group keeps its lamp lit; the others get their normal pictures back.
  h.Slider.setFocus();
  EXPECT_EQ(h.LED_SW[0].picture, (ui::PictureRef{"LED", 1}));
  EXPECT_EQ(h.Switch.picture, (ui::PictureRef{"Buttons", 2}));
  EXPECT_EQ(h.Tune.picture, (ui::PictureRef{"Buttons", 8}));
  EXPECT_EQ(h.Tune_Knopf.picture, (ui::PictureRef{"Buttons", 4}));
}

TEST_F(HelpTest, TabCirclesThroughTheDemonstrationElements) {
  start();
  // Set before the page opens, so the group starts with lamp 2 lit and Tab must enter it there and
  // not at lamp 0.
  p().shell.DemoValues[DemoLed] = 2;
  Menu_Help_Howto_Click(p());
  Help& h = help();
  // The page opens with the keys on the blinking switch and its introduction shown.
  EXPECT_EQ(focused(), &h.Pos_Sw);
  EXPECT_EQ(p().panel.SelectedControl, &h.Pos_Sw);
  EXPECT_EQ(h.Info.caption.substr(0, 26), "Select a control element o");
  // The four lamps count as one stop, the lit one. The opening focus is on Pos_Sw, so the ring
  // begins with the element after it and the fifth Tab comes back round.
  const std::vector<ui::Control*> ring = {&h.Tune_Knopf, &h.Slider, &h.Switch, &h.LED_SW[2], &h.Pos_Sw};
  for (ui::Control* c : ring) {
    host.ui().tab(h);
    EXPECT_EQ(focused(), c) << c->name;
  }
  h.LED_SW[2].setFocus();
  host.ui().tab(h, true);
  EXPECT_EQ(focused(), &h.Switch);
  // The search page's own controls are reached there.
  h.Cmd_Search.onClick();
  host.ui().tab(h);
  EXPECT_EQ(focused(), &h.Help_KeyList);
}

TEST_F(HelpTest, DemoValuesKeepThreeEntriesBetweenOpenings) {
  start();
  Menu_Help_Howto_Click(p());
  for (ui::Control* c : {&help().Pos_Sw, &help().Tune_Knopf, &help().Slider, &help().Switch, &help().LED_SW[0]})
    press(*c, ui::keys::Down);
  // Home brings the slider to 127, so its 0 after reopening can be told from a value that was
  // kept.
  press(help().Slider, ui::keys::Home);
  const auto before = p().shell.DemoValues;
  escape();
  Menu_Help_Howto_Click(p());
  const auto after = p().shell.DemoValues;
  // The position switch, the lever and the lamp keep their values through closing; the tuning
  // value goes back to 63, its middle, and the slider to 0. The checks on the new window show that
  // it is drawn from these values: slider top 85 is 0, lever top 25 is ON.
  EXPECT_EQ(after[DemoPosSw], before[DemoPosSw]);
  EXPECT_EQ(after[DemoSwitch], before[DemoSwitch]);
  EXPECT_EQ(after[DemoLed], 1);
  EXPECT_EQ(after[DemoTune], 63);
  EXPECT_EQ(after[DemoSlider], 0);
  EXPECT_EQ(help().Slider.top, 85);
  EXPECT_EQ(help().Switch.top, 25);
  EXPECT_EQ(help().LED_SW[1].picture, (ui::PictureRef{"LED", 1}));
}

TEST_F(HelpTest, NoHelpWindowWhileAnotherDialogIsOpen) {
  start();
  ShowToneNameDialog(p());
  ASSERT_EQ(p().shell.ActiveDialog, "TName");
  // The request must do nothing at all: overwriting the active dialog's name would lose track of
  // the one that is really open.
  Menu_Help_About_Click(p());
  EXPECT_FALSE(p().help);
  EXPECT_EQ(p().shell.ActiveDialog, "TName");
}

TEST_F(HelpTest, TheToneNameDialogSitsAt150AndABackgroundClickFocusesTheName) {
  start();
  ShowToneNameDialog(p());
  ASSERT_TRUE(p().tname);
  TName& d = *p().tname;
  EXPECT_EQ(d.left, 150);
  EXPECT_EQ(d.top, 150);
  EXPECT_EQ(d.Tone_Name.text, p().tone.ToneName);
  // Moves the focus off the name box first; otherwise the check after the background click could
  // hold without the handler doing anything.
  d.Cmd_OK.setFocus();
  ASSERT_TRUE(d.onMouseDown);
  d.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 5, 90});
  EXPECT_EQ(focused(), &d.Tone_Name);
}

}  // namespace
}  // namespace zephyra::test
