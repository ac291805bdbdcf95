#pragma once
// The help window "Zephyra Help": an about page with the program's description and what it is
// built on, a search page with the topic list and the keyword search, and a how-to page on which
// each kind of panel element can be tried without touching the tone.
#include <array>
#include <string>
#include <vector>

#include "panel/panel_controls.h"
#include "platform/pictures.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

// ---- the topics and the credits ------------------------------------------------------------------

struct HelpTopic {
  std::string name;
  std::string description;
};
inline constexpr int HelpTopicCount = 116;
using HelpTopicTable = std::array<HelpTopic, HelpTopicCount>;
// The topic table as stored: entries 78..110 are filled, the others are empty.
HelpTopicTable MakeHelpTopics();
// The non-empty topic names in the order the topic list shows them: sorted by their upper-case
// form (character codes), which is the order the keyword search walks.
std::vector<std::string> SortedTopicNames(const HelpTopicTable& topics);
// The entry the keyword search selects for a typed text: from the top, the first entry whose
// upper-case form does not sort before the typed text in upper case; the last entry when every
// entry sorts before it. -1 for an empty list.
int KeywordSearch(const std::vector<std::string>& sortedNames, const std::string& typed);

struct Credit {
  std::string contributor;  // empty: an unused entry
  std::string why;          // what was contributed
};
inline constexpr int CreditCount = 16;
using CreditTable = std::array<Credit, CreditCount>;
CreditTable MakeCredits();
// The text of the about page (lines separated by CR LF), with the thanks built from the credits.
std::string AboutText(const CreditTable& credits);

// ---- the how-to page -----------------------------------------------------------------------------

// The entries of DemoValues.
enum DemoEntry : int { DemoPosSw = 0, DemoTune = 1, DemoSlider = 2, DemoSwitch = 3, DemoLed = 4 };
// The value box text of a demonstration element for a value.
std::string DemoText(int entry, int value);
// The Info texts.
extern const char* const InfoIntro;
extern const char* const InfoSlider;
extern const char* const InfoPosSwitch;
extern const char* const InfoKnob;
extern const char* const InfoLever;
// The value box text when the window opens, and after the display timer's tick.
extern const char* const HNameInitial;
extern const char* const HNameWaiting;

// The help window's own artwork and where its demonstration elements sit (platform/pictures.h,
// shared with the artwork that draws them).
using pictures::HelpLogoPicture;
using pictures::HelpPanelPicture;
using pictures::help_panel::PosSwLeft;
using pictures::help_panel::PosSwBottom;
using pictures::help_panel::TuneLeft;
using pictures::help_panel::TuneTop;
using pictures::help_panel::SliderLeft;
using pictures::help_panel::SliderBase;
using pictures::help_panel::SwitchLeft;
using pictures::help_panel::SwitchBottom;
using pictures::help_panel::LedLeft0;
using pictures::help_panel::LedStep;
using pictures::help_panel::LedTop;

class Help : public ui::Form {
 public:
  explicit Help(DialogContext& p);
  ~Help() override;

  DialogContext& program;

  // Filled when the window opens.
  HelpTopicTable HelpTopics;
  CreditTable CreditEntries;

  ui::Control Cmd_About{*this, "Cmd_About", ui::Kind::Button};
  ui::Control Cmd_Search{*this, "Cmd_Search", ui::Kind::Button};
  ui::Control Cmd_Howto{*this, "Cmd_Howto", ui::Kind::Button};
  ui::Control Pic_Contents{*this, "Pic_Contents", ui::Kind::Picture};
  ui::Control Pic_Search{*this, "Pic_Search", ui::Kind::Picture};
  ui::Control Pic_Howto{*this, "Pic_Howto", ui::Kind::Picture};

  // About page.
  ui::Control Pic_Zephyra{*this, "Pic_Zephyra", ui::Kind::Image};
  ui::Control Pic_Version{*this, "Pic_Version", ui::Kind::Image};
  ui::Control Pic_MS{*this, "Pic_MS", ui::Kind::Image};
  ui::Control Lbl_Informations{*this, "Lbl_Informations", ui::Kind::Label};
  ui::Control About{*this, "About", ui::Kind::TextBox};
  ui::Control Lbl_Credits{*this, "Lbl_Credits", ui::Kind::Label};
  ui::Control Credits{*this, "Credits", ui::Kind::List};
  ui::Control Credits_Why{*this, "Credits_Why", ui::Kind::Label};

  // Search page.
  ui::Control Lbl_Keyword{*this, "Lbl_Keyword", ui::Kind::Label};
  ui::Control Help_Keyword{*this, "Help_Keyword", ui::Kind::TextBox};
  ui::Control Lbl_Topic{*this, "Lbl_Topic", ui::Kind::Label};
  ui::Control Help_KeyList{*this, "Help_KeyList", ui::Kind::List};
  ui::Control Lbl_Description{*this, "Lbl_Description", ui::Kind::Label};
  ui::Control Help_Description{*this, "Help_Description", ui::Kind::Label};

  // How-to page.
  ui::Control Label4{*this, "Label4", ui::Kind::Label};
  ui::Control Picture4{*this, "Picture4", ui::Kind::Picture};
  ui::Control Pos_Sw{*this, "Pos_Sw", ui::Kind::Picture};
  ui::Control Tune{*this, "Tune", ui::Kind::Picture};
  ui::Control Tune_Knopf{*this, "Tune_Knopf", ui::Kind::Picture};
  ui::Control Slider{*this, "Slider", ui::Kind::Picture};
  ui::Control Switch{*this, "Switch", ui::Kind::Picture};
  std::array<ui::Control, 4> LED_SW{ui::Control{*this, "LED_SW", ui::Kind::Picture, 0},
                                    ui::Control{*this, "LED_SW", ui::Kind::Picture, 1},
                                    ui::Control{*this, "LED_SW", ui::Kind::Picture, 2},
                                    ui::Control{*this, "LED_SW", ui::Kind::Picture, 3}};
  ui::Control HName_Frame{*this, "HName_Frame", ui::Kind::Shape};
  ui::Control HName{*this, "HName", ui::Kind::Label};
  ui::Control Info{*this, "Info", ui::Kind::Label};

  // The demonstration elements bound to DemoValues (position switch, knob, slider, lever).
  const panel::Element& posSwElement() const { return elements_[0]; }
  const panel::Element& tuneElement() const { return elements_[1]; }
  const panel::Element& sliderElement() const { return elements_[2]; }
  const panel::Element& switchElement() const { return elements_[3]; }

  // The window opens: placed at 25, 25; topics, list and pictures filled; dialog mode; the page
  // named by HelpPage.
  void Form_Load();
  // Shows a page ("About", "Search" or "Howto") as its button does.
  void Cmd_About_Click();
  void Cmd_Search_Click();
  void Cmd_Howto_Click();
  void Help_Keyword_Change();
  void Help_KeyList_Click();
  void Credits_Click();
  void Form_KeyDown(ui::KeyEvent& k);
  void Form_Unload();
  // The main window's display timer ticked while the help window is the open dialog.
  void DisplayTimer();
  // A lamp of the group was clicked, or a key pressed on it.
  void LED_SW_Click(int index);
  void LED_SW_KeyDown(int index, ui::KeyEvent& k);
  // The shown page.
  const std::string& page() const { return page_; }

 private:
  void buildAbout();
  void buildSearch();
  void buildHowto();
  void showPage(const std::string& name);
  void setDemo(int entry, int value);
  void placeDemo();
  void placeLeds();
  void selectDemo(ui::Control& c, const char* info);
  std::array<panel::Element, 4> elements_;
  std::vector<std::string> sortedNames_;
  std::string page_;
};

// Opens the help window on a page ("About", "Search", "Howto"); when it is open already, it
// shows that page. Nothing while another dialog holds dialog mode.
void ShowHelp(DialogContext& p, const std::string& page);
// The Help menu commands.
void Menu_Help_Howto_Click(DialogContext& p);
void Menu_Help_Search_Click(DialogContext& p);  // F1; the focus goes into the keyword box
void Menu_Help_About_Click(DialogContext& p);
// Connects the three Help menu commands.
void WireHelpMenus(DialogContext& p);
// The display timer's tick while the help window is the open dialog: the value box shows
// "Waiting...".
void Help_Timer_Display(DialogContext& p);

}  // namespace zephyra
