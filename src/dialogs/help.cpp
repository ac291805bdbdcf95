/*
 * Builds and runs a window with three pages stacked in the same area; page_ names the shown one,
 * and each page switch ends in placeLeds, which resets the tab order to match. ShowHelp is the way
 * in: it either switches the page of the open window or creates the form and calls Form_Load,
 * which enters dialog mode before it picks a page. The how-to elements go through the ordinary
 * panel code, but their bindings read and write only shell.DemoValues. Closing leaves dialog mode
 * first and deletes the form later, from a posted call.
 */
#include "dialogs/help.h"

#include <algorithm>
#include <cmath>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "editor/editor.h"
#include "platform/pictures.h"
#include "tone/tone_model.h"

namespace zephyra {

using pictures::Button;
using pictures::LedColor;

namespace {

constexpr const char* DialogName = "Help";
constexpr int LedCount = 4;
// Lever drags remember the last switch by its number; the demonstration elements use numbers
// no tone or patch parameter has.
constexpr int DemoIndexBase = 1000;

void styleLabel(ui::Control& c, const std::string& caption) {
  ui::styleCaption(c, caption);
  c.tabStop = false;
}

void styleBox(ui::Control& c) {
  c.backColor = ui::colors::LightGrey;
  c.foreColor = ui::colors::Black;
}

// A caption and the box below it (210 twips lower, as wide), as the pages' fields stand; a box
// with a tab index >= 0 gets it.
void captionedBox(const platform::Host& host, ui::Control& label, const std::string& caption, ui::Control& box,
                  int left, int top, int width, int boxHeight, int tabIndex) {
  ui::placeTwips(host, label, left, top, width, 195);
  styleLabel(label, caption);
  // The label is 195 twips high, so 15 twips stay free above the box: a label at top 690 ends at
  // 885 and its box starts at 900.
  ui::placeTwips(host, box, left, top + 210, width, boxHeight);
  styleBox(box);
  if (tabIndex >= 0) box.tabIndex = tabIndex;
}

void stylePage(ui::Control& c) {
  c.backColor = ui::colors::DarkGrey;
  c.tabStop = false;
}

// Guards every use of listIndex as a subscript. It is false for -1, which this form assigns to
// mean that nothing is selected, and for any index into an empty list.
bool validIndex(const ui::Control& list) {
  return list.listIndex >= 0 && list.listIndex < static_cast<int>(list.items.size());
}

// Climbs the container chain, so nested controls count as well: Slider sits in Picture4, which
// sits in Pic_Howto. The climb starts at the parent, so a page is not on itself.
bool onPage(const ui::Control& c, const ui::Control& page) {
  for (const ui::Control* k = c.container; k; k = k->container)
    if (k == &page) return true;
  return false;
}

}  // namespace

Help::Help(DialogContext& p) : ui::Form("Help", "Zephyra Help"), program(p) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  keyPreview = true;
  const double tx = p.host.twipsPerPixelX(), ty = p.host.twipsPerPixelY();
  // Sizes are given in twips and converted per axis. At 15 twips per pixel the window is 379 by
  // 223 pixels.
  width = ui::twipsToPixels(5685, tx);
  height = ui::twipsToPixels(3345, ty);

  ui::placeTwips(program.host, Cmd_About, 0, 0, 1875, 315);
  Cmd_About.caption = "About";
  ui::placeTwips(program.host, Cmd_Search, 1905, 0, 1875, 315);
  Cmd_Search.caption = "Search";
  ui::placeTwips(program.host, Cmd_Howto, 3810, 0, 1875, 315);
  Cmd_Howto.caption = "How to use Zephyra";
  // The buttons take 9, 10 and 11, after the fields of the pages: 0 to 4 on the how-to page, 5 and
  // 6 on the search page, 7 and 8 on the about page.
  int tab = 9;
  for (ui::Control* b : {&Cmd_About, &Cmd_Search, &Cmd_Howto}) {
    b->backColor = ui::colors::DarkGrey;
    b->tabIndex = tab++;
  }
  Cmd_About.onClick = [this] { Cmd_About_Click(); };
  Cmd_Search.onClick = [this] { Cmd_Search_Click(); };
  Cmd_Howto.onClick = [this] { Cmd_Howto_Click(); };

  // All three pages cover the same rectangle below the button row (330 + 3015 = 3345, the form's
  // height), so exactly one may be visible. They start hidden until showPage picks one.
  for (ui::Control* pg : {&Pic_Contents, &Pic_Search, &Pic_Howto}) {
    ui::placeTwips(program.host, *pg, 0, 330, 5685, 3015);
    stylePage(*pg);
    pg->visible = false;
  }

  buildAbout();
  buildSearch();
  buildHowto();

  onKeyDown = [this](ui::KeyEvent& k) { Form_KeyDown(k); };
  onUnload = [this] { Form_Unload(); };
}

Help::~Help() {
  // The selection must not outlive the elements it points to.
  PanelState& st = program.panel;
  // The owning form is compared, not just the pointer for null, so a selection that belongs to the
  // Editor or to a newer help window is left alone. The remembered selection is a second pointer
  // and needs the same check.
  if (st.SelectedControl && &st.SelectedControl->form() == this) st.SelectedControl = nullptr;
  if (st.RememberedSelection && &st.RememberedSelection->form() == this) st.RememberedSelection = nullptr;
}

void Help::buildAbout() {
  DialogContext& p = program;
  for (ui::Control* c : {&Pic_Zephyra, &Pic_Version, &Pic_MS, &Lbl_Informations, &About, &Lbl_Credits, &Credits,
                         &Credits_Why})
    c->container = &Pic_Contents;

  ui::placeTwips(program.host, Pic_Zephyra, 1065, 120, 3540, 915);
  Pic_Zephyra.picture = {HelpLogoPicture, -1};
  Pic_Zephyra.transparent = true;
  Pic_Zephyra.tabStop = false;
  // The picture is registered with the control's pixel size, so this has to come after placeTwips
  // has set it.
  p.ui().pictures.add(HelpLogoPicture, -1, Pic_Zephyra.width, Pic_Zephyra.height);

  // The version and author pictures are the Editor's (copied when the page is shown).
  RegisterEditorPictures(p.ui().pictures);
  for (ui::Control* c : {&Pic_Version, &Pic_MS}) {
    // Only the top matters here. The size follows in pixels, whatever the twips per pixel, and
    // left waits for Cmd_About_Click, which knows the screen's resolution.
    ui::placeTwips(program.host, *c, 0, 1110, 0, 0);
    c->width = 107;
    c->height = 14;
    c->transparent = true;
    c->tabStop = false;
  }

  captionedBox(program.host, Lbl_Informations, "Information:", About, 75, 1545, 2715, 1140, 8);
  About.multiLine = true;
  About.locked = true;
  // The text is for reading: the focus passes on to the "About" button.
  About.onGotFocus = [this] { Cmd_About.setFocus(); };

  captionedBox(program.host, Lbl_Credits, "Credits:", Credits, 2865, 1530, 2715, 840, 7);
  Credits.onClick = [this] { Credits_Click(); };
  ui::placeTwips(program.host, Credits_Why, 2865, 2610, 2715, 285);
  Credits_Why.foreColor = ui::colors::White;
  Credits_Why.backColor = ui::colors::DarkGrey;
  Credits_Why.border = true;
  Credits_Why.tabStop = false;
}

void Help::buildSearch() {
  for (ui::Control* c : {&Lbl_Keyword, &Help_Keyword, &Lbl_Topic, &Help_KeyList, &Lbl_Description, &Help_Description})
    c->container = &Pic_Search;
  captionedBox(program.host, Lbl_Keyword, "&Enter a keyword:", Help_Keyword, 60, 30, 2700, 315, 5);
  Help_Keyword.onChange = [this] { Help_Keyword_Change(); };
  captionedBox(program.host, Lbl_Topic, "&Select a topic:", Help_KeyList, 60, 690, 2700, 2010, 6);
  Help_KeyList.onClick = [this] { Help_KeyList_Click(); };
  // The description is a label that is only read, so it passes -1 and gets no tab index.
  captionedBox(program.host, Lbl_Description, "Description:", Help_Description, 2850, 690, 2730, 2010, -1);
  // A little smaller than the list, so that the longest description fits the box whole.
  Help_Description.fontSize = 7.5;
  Help_Description.border = true;
  Help_Description.tabStop = false;
}

// Lays out the fixed parts first, then the demonstration elements in pixels, then connects them.
// Four elements are driven by the panel code through elements_; the lamps are not panel::Element
// objects and have their own click and key handlers.
void Help::buildHowto() {
  DialogContext& p = program;
  for (ui::Control* c : {&Label4, &Picture4, &HName_Frame, &HName, &Info}) c->container = &Pic_Howto;

  ui::placeTwips(program.host, Label4, 90, 45, 5505, 720);
  styleLabel(Label4,
               "Zephyra has different control elements to change parameters. A selected element blinks. Select a "
               "control element below and read the corresponding description on the right side:");

  ui::placeTwips(program.host, Picture4, 90, 825, 2205, 1650);
  Picture4.picture = {HelpPanelPicture, -1};
  Picture4.backColor = panel::PanelBackColor;
  Picture4.tabStop = false;
  p.ui().pictures.add(HelpPanelPicture, -1, Picture4.width, Picture4.height);

  ui::placeTwips(program.host, HName_Frame, 90, 2535, 2205, 405);
  HName_Frame.backColor = ui::colors::Black;
  HName_Frame.borderColor = ui::rgb(150, 150, 150);
  HName_Frame.border = true;
  HName_Frame.tabStop = false;
  ui::placeTwips(program.host, HName, 105, 2565, 2175, 345);
  HName.backColor = ui::colors::Black;
  HName.foreColor = ui::colors::Green;
  HName.fontSize = 9.75;
  HName.alignment = 2;
  HName.tabStop = false;
  HName.caption = HNameInitial;

  ui::placeTwips(program.host, Info, 2400, 810, 3135, 1650);
  styleBox(Info);
  Info.border = true;
  Info.tabStop = false;

  // The demonstration elements (pixels inside Picture4).
  auto element = [this](ui::Control& c, PanelLook look, int left, int size) {
    // No top is set here. The knob and the lamps get theirs below, while the other elements hand a
    // vertical reference to the panel code in Element::base.
    c.container = &Picture4;
    panel::Dress(c, look);
    c.left = left;
    c.width = size;
    c.height = size;
  };
  element(Pos_Sw, PanelLook::LeverLeft, PosSwLeft, 16);
  element(Tune, PanelLook::HelpKnob, TuneLeft, 24);
  Tune.top = TuneTop;
  // The knob has two controls, and the focus belongs to its pointer, Tune_Knopf. If Tune were a
  // stop too, Tab would halt twice on one element.
  Tune.tabStop = false;
  panel::DressPointer(Tune, Tune_Knopf, PanelLook::HelpKnob, 0);
  element(Slider, PanelLook::Slider, SliderLeft, 16);
  element(Switch, PanelLook::LeverRight, SwitchLeft, 16);
  Pos_Sw.tabIndex = 0;
  Tune_Knopf.tabIndex = 1;
  Slider.tabIndex = 2;
  Switch.tabIndex = 3;
  for (int i = 0; i < LedCount; ++i) {
    ui::Control& led = LED_SW[static_cast<std::size_t>(i)];
    element(led, PanelLook::Lamp, LedLeft0 + i * LedStep, 14);
    led.top = LedTop;
    // The group is one stop of the tab order: its lit lamp (see placeLeds).
    led.tabIndex = 4;
    // The handlers copy i, because the loop variable is gone when they run. The reference to led
    // stays good, since the lamps are members of the form.
    led.onClick = [this, i] { LED_SW_Click(i); };
    led.onKeyDown = [this, i](ui::KeyEvent& k) { LED_SW_KeyDown(i, k); };
    led.onGotFocus = [this, &led] { selectDemo(led, InfoLever); };
    led.onLostFocus = [this, &led] {
      panel::Deselect(program, led);
      placeLeds();  // the lit lamp stays lit
    };
  }

  struct DemoElement {
    ui::Control* control;
    ui::Control* pointer;
    panel::ElementKind kind;
    int base;
    int entry;
    const char* info;
  };
  // The order of the rows is fixed: row i fills elements_[i], and posSwElement, tuneElement,
  // sliderElement and switchElement return entries 0 to 3 by position.
  const DemoElement demos[] = {
      {&Pos_Sw, nullptr, panel::ElementKind::Switch4, PosSwBottom, DemoPosSw, InfoPosSwitch},
      {&Tune, &Tune_Knopf, panel::ElementKind::Tune, TuneTop, DemoTune, InfoKnob},
      {&Slider, nullptr, panel::ElementKind::Slider, SliderBase, DemoSlider, InfoSlider},
      {&Switch, nullptr, panel::ElementKind::Toggle, SwitchBottom, DemoSwitch, InfoLever},
  };
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const DemoElement& s = demos[i];
    panel::Element& e = elements_[i];
    e.control = s.control;
    e.pointer = s.pointer;
    e.kind = s.kind;
    e.base = s.base;
    // This gives 1000 for the position switch up to 1003 for the lever, so the numbers also differ
    // among the demonstration elements themselves.
    e.index = DemoIndexBase + s.entry;
    const int entry = s.entry;
    // The elements change only DemoValues: nothing is sent and the tone stays as it is.
    e.bind.value = [&p, entry] { return p.shell.DemoValues[static_cast<std::size_t>(entry)]; };
    // Both setters end in setDemo, so whichever one the panel code calls, the value is clamped and
    // the value box follows.
    e.bind.setParam = [this, entry](int v) { setDemo(entry, v); };
    e.bind.store = [this, entry](int v) { setDemo(entry, v); };
    e.bind.send = [] {};
    e.bind.markChanged = [] {};

    // Selection goes to the pointer where there is one. A click on the knob or on its pointer
    // therefore selects the same control, Tune_Knopf, and losing the focus deselects that same
    // one.
    ui::Control* selected = s.pointer ? s.pointer : s.control;
    const char* info = s.info;
    // Everything is captured by value except the form and the context, because demos and s are
    // locals that end with buildHowto. The element is looked up as elements_[i] when the event
    // arrives.
    auto wire = [this, &p, i, selected, info](ui::Control& c) {
      c.onGotFocus = [this, selected, info] { selectDemo(*selected, info); };
      c.onLostFocus = [&p, selected] { panel::Deselect(p, *selected); };
      c.onMouseDown = [this, &p, i](const ui::MouseEvent& m) { panel::MouseDown(p, elements_[i], m); };
      c.onMouseMove = [this, &p, i](const ui::MouseEvent& m) { panel::MouseMove(p, elements_[i], m); };
      c.onKeyDown = [this, &p, i](ui::KeyEvent& k) { panel::KeyDown(p, elements_[i], k); };
    };
    wire(*s.control);
    if (s.pointer) wire(*s.pointer);
  }
  // page_ is still empty at this point, so the placeLeds call inside leaves only the three buttons
  // as tab stops until a page is chosen.
  placeDemo();
}

// ---- opening and the pages -------------------------------------------------------------------------

void Help::Form_Load() {
  DialogContext& p = program;
  // 1. The element selected last gets its normal picture.
  panel::RestoreSelectedPicture(p);
  // 2.
  left = 25;
  top = 25;
  // 3. Topics, list, pictures and the two values that start anew.
  HelpTopics = MakeHelpTopics();
  CreditEntries = MakeCredits();
  sortedNames_ = SortedTopicNames(HelpTopics);
  Help_KeyList.items = sortedNames_;
  Help_KeyList.listIndex = -1;
  Pos_Sw.picture = ref(Button::LeverLeft);
  Switch.picture = ref(Button::LeverRight);
  Slider.picture = ref(Button::SliderCap);
  Tune.picture = ref(Button::Knob);
  Tune_Knopf.picture = ref(Button::Pointer);
  // Only the knob and the slider start anew. The position switch, the lever and the lamps keep
  // their last values, because DemoValues lives in the shell and outlasts the form. placeDemo has
  // to follow to move the elements to these values.
  p.shell.DemoValues[DemoTune] = 63;
  p.shell.DemoValues[DemoSlider] = 0;
  placeDemo();
  // Dialog mode comes before the page: it stops the Editor's blink and keeps the Editor's
  // selection, so that the how-to page can start the blink for its own elements and the Editor
  // gets its selection back when the window closes.
  CallLink(p.shellLinks.openDialogMode, *this, DialogName);
  // The tick captures the context and not the form. Help_Timer_Display then looks for p.help on
  // each tick, so no pointer to a deleted form can be used.
  DialogContext* pp = &p;
  p.shell.DisplayTimerTick = [pp] { Help_Timer_Display(*pp); };
  p.ui().show(*this);
  // 6.
  Help_Keyword.text.clear();
  // 4.
  showPage(p.shell.HelpPage);
}

// The names are compared exactly; an empty or unknown name opens the about page.
void Help::showPage(const std::string& name) {
  if (name == "Search")
    Cmd_Search_Click();
  else if (name == "Howto")
    Cmd_Howto_Click();
  else
    Cmd_About_Click();
}

void Help::Cmd_About_Click() {
  DialogContext& p = program;
  page_ = "About";
  Pic_Contents.visible = true;
  Pic_Search.visible = false;
  Pic_Howto.visible = false;
  // The version and author pictures of the Editor, placed for the screen's font size.
  Pic_Version.picture = p.editor ? p.editor->Pic_Version.picture : ui::PictureRef{EditorVersionPicture, -1};
  Pic_MS.picture = p.editor ? p.editor->Pic_MS.picture : ui::PictureRef{EditorAuthorPicture, -1};
  // The pictures stay 107 pixels wide, so only their left edges change: at 120 pixels per inch the
  // first spans 95 to 202 and the second starts at 210, otherwise 76 to 183 and 194.
  const bool large = p.shell.ScreenPpi == 120;
  Pic_Version.left = large ? 95 : 76;
  Pic_MS.left = large ? 210 : 194;
  // The list is refilled on each visit, which also drops the selection and its reason. Unused
  // entries are left out, so a row number is not a table index; Credits_Click has to skip the same
  // entries to find its way back.
  Credits.items.clear();
  for (const Credit& c : CreditEntries)
    if (!c.contributor.empty()) Credits.items.push_back(c.contributor);
  Credits.listIndex = -1;
  Credits_Why.caption.clear();
  About.text = AboutText(CreditEntries);
  placeLeds();  // the tab stops follow the page
}

void Help::Cmd_Search_Click() {
  page_ = "Search";
  Pic_Contents.visible = false;
  Pic_Search.visible = true;
  Pic_Howto.visible = false;
  placeLeds();
  // The focus moves only while this window is the open dialog, and after placeLeds has made the
  // keyword box a tab stop.
  if (program.shell.ActiveDialog == DialogName) Help_Keyword.setFocus();
}

void Help::Cmd_Howto_Click() {
  DialogContext& p = program;
  page_ = "Howto";
  Pic_Contents.visible = false;
  Pic_Search.visible = false;
  Pic_Howto.visible = true;
  Info.caption = InfoIntro;
  panel::RestoreSelectedPicture(p);
  placeLeds();
  // The blinking switch takes the keys too; the page opens with its introduction.
  if (p.shell.ActiveDialog == DialogName) Pos_Sw.setFocus();
  // The focus handler has selected the switch already if setFocus ran; this call covers the case
  // in which it was skipped.
  panel::Select(p, Pos_Sw);
  // Set a second time because focusing Pos_Sw runs selectDemo, which replaces the introduction
  // with InfoPosSwitch.
  Info.caption = InfoIntro;
  // The Editor's timer drives the blinking. Entering dialog mode stopped it, so it is started
  // again for the demonstration elements.
  if (p.editor) p.editor->Timer1->setEnabled(true);
}

// ---- search --------------------------------------------------------------------------------------

void Help::Help_Keyword_Change() {
  const int i = KeywordSearch(Help_KeyList.items, Help_Keyword.text);
  // A negative result comes only from an empty list; any typed text otherwise finds some row.
  if (i < 0) return;
  Help_KeyList.listIndex = i;
  Help_KeyList_Click();
}

void Help::Help_KeyList_Click() {
  if (!validIndex(Help_KeyList)) return;
  const std::string& name = Help_KeyList.items[static_cast<std::size_t>(Help_KeyList.listIndex)];
  // The rows are sorted, so their numbers say nothing about the table and the topic is found by
  // its name. With two topics of one name, the first in the table would be shown.
  for (const HelpTopic& t : HelpTopics)
    if (t.name == name) {
      Help_Description.caption = t.description;
      return;
    }
}

void Help::Credits_Click() {
  if (!validIndex(Credits)) return;
  // Counts down over the used entries to turn the row into a table entry. For row 1, Qt lowers n
  // from 1 to 0, and RtMidi then matches and shows its reason.
  int n = Credits.listIndex;
  for (const Credit& c : CreditEntries) {
    if (c.contributor.empty()) continue;
    if (n-- == 0) {
      Credits_Why.caption = " " + c.why;
      return;
    }
  }
}

// ---- the how-to page -----------------------------------------------------------------------------

void Help::setDemo(int entry, int value) {
  DialogContext& p = program;
  // Stored values stay within 0 to 127, so a drag that reaches 130 is kept as 127.
  const int v = std::clamp(value, 0, 127);
  p.shell.DemoValues[static_cast<std::size_t>(entry)] = v;
  HName.caption = DemoText(entry, v);
  // Restarting gives the new text a full interval before DisplayTimer replaces it. Otherwise a
  // tick that was nearly due could wipe it at once.
  if (p.main) p.main->Timer_Display->restart();
}

void Help::placeDemo() {
  for (const panel::Element& e : elements_) panel::Place(e);
  placeLeds();
}

// Sets the lamps' pictures and also the tab stops of the whole form. A change of page_ or of the
// lamp value reaches the tab order only through this call.
void Help::placeLeds() {
  // setDemo allows values up to 127, but there are four lamps: a stored 7 lights lamp 3, the one
  // DemoText calls "D".
  const int lit = std::clamp(program.shell.DemoValues[DemoLed], 0, LedCount - 1);
  const bool howto = page_ == "Howto";
  for (int i = 0; i < LedCount; ++i) {
    ui::Control& led = LED_SW[static_cast<std::size_t>(i)];
    led.picture = ref(i == lit ? LedColor::Red : LedColor::Off);
    led.tabStop = howto && i == lit;
  }
  // Only the shown page takes part in the tab order; on the how-to page the demonstration
  // elements form a ring of their own.
  for (ui::Control* c : controls()) {
    // Skipped are controls without a tab index, labels, the knob body, whose pointer takes the
    // focus, and the lamps, which were set above. Without the lamp test the last branch would make
    // all four lamps stops.
    if (c->tabIndex < 0 || c->kind == ui::Kind::Label || c == &Tune || LookOfTag(c->tag) == PanelLook::Lamp) continue;
    if (c == &Cmd_About || c == &Cmd_Search || c == &Cmd_Howto)
      c->tabStop = !howto;
    else if (onPage(*c, Pic_Contents))
      c->tabStop = page_ == "About";
    else if (onPage(*c, Pic_Search))
      c->tabStop = page_ == "Search";
    else if (onPage(*c, Pic_Howto))
      c->tabStop = howto;
  }
}

void Help::selectDemo(ui::Control& c, const char* info) {
  DialogContext& p = program;
  panel::RestoreSelectedPicture(p);
  // Rewrites the pictures of all lamps, so it must run before Select; afterwards it would undo
  // whatever Select does to the picture of a lamp.
  placeLeds();
  panel::Select(p, c);
  Info.caption = info;
}

void Help::LED_SW_Click(int index) {
  if (index < 0 || index >= LedCount) return;
  setDemo(DemoLed, index);
  // The clicked lamp has to become the lit one and the tab stop before it takes the focus.
  // Clicking lamp 2 stores 2, shows "C", lights the lamp and then selects it through its focus
  // handler.
  placeLeds();
  LED_SW[static_cast<std::size_t>(index)].setFocus();
}

void Help::LED_SW_KeyDown(int, ui::KeyEvent& k) {
  // Steps from the lit lamp in DemoLed, not from the lamp that received the key. The ends hold
  // instead of wrapping: Down on lamp 3 stays on 3.
  int v = std::clamp(program.shell.DemoValues[DemoLed], 0, LedCount - 1);
  if (k.keyCode == ui::keys::Down || k.keyCode == ui::keys::PageDown)
    v = std::min(v + 1, LedCount - 1);
  else if (k.keyCode == ui::keys::Up || k.keyCode == ui::keys::PageUp)
    v = std::max(v - 1, 0);
  else
    return;
  // Reached only for the four keys above; other keys return unhandled and stay available to the
  // form, such as Escape.
  k.handled = true;
  setDemo(DemoLed, v);
  placeLeds();
  ui::Control& led = LED_SW[static_cast<std::size_t>(v)];
  // At either end the lamp does not change and has the focus already, so its focus handler need
  // not run again.
  if (!led.hasFocus()) led.setFocus();
}

void Help::DisplayTimer() { HName.caption = HNameWaiting; }

// ---- keys and closing --------------------------------------------------------------------------

void Help::Form_KeyDown(ui::KeyEvent& k) {
  if (k.keyCode == ui::keys::Escape) {
    k.handled = true;
    program.ui().close(*this);
  } else if (k.keyCode == ui::keys::F1 && k.shift == 0) {
    // The main window's menus are off while the window is open; F1 still leads to the search.
    k.handled = true;
    Cmd_Search_Click();
  }
}

void Help::Form_Unload() {
  DialogContext& p = program;
  p.shell.DisplayTimerTick = nullptr;
  CallLink(p.shellLinks.closeDialogMode);
  // The form goes after the event that closed it has returned.
  Help* self = this;
  // ShowHelp may have replaced the form before this runs, which deletes the old one. The pointers
  // are therefore compared first, and self is followed only when it is still the current form; a
  // window that is visible again is kept.
  p.host.post([&p, self] {
    if (p.help.get() == self && !self->visible) p.help.reset();
  });
}

// ---- the menu commands ---------------------------------------------------------------------------

void ShowHelp(DialogContext& p, const std::string& page) {
  // Stored before the checks, so the page is remembered even if nothing opens. Form_Load reads it
  // from here.
  p.shell.HelpPage = page;
  if (p.help && p.help->visible && p.shell.ActiveDialog == DialogName) {
    if (page == "Search")
      p.help->Cmd_Search_Click();
    else if (page == "Howto")
      p.help->Cmd_Howto_Click();
    else
      p.help->Cmd_About_Click();
    return;
  }
  if (!p.shell.ActiveDialog.empty()) return;
  // A closed form whose posted deletion is still waiting is destroyed by this assignment, after
  // the new one has been built. Form_Load comes afterwards because the timer and the menu commands
  // reach the form through p.help.
  p.help = std::make_unique<Help>(p);
  p.help->Form_Load();
}

void Menu_Help_Howto_Click(DialogContext& p) { ShowHelp(p, "Howto"); }

void Menu_Help_Search_Click(DialogContext& p) {
  ShowHelp(p, "Search");
  // ShowHelp may have returned because another dialog is open, in which case p.help can be null or
  // a closed form; both tests are needed before touching it.
  if (p.help && p.shell.ActiveDialog == DialogName) p.help->Help_Keyword.setFocus();
}

void Menu_Help_About_Click(DialogContext& p) { ShowHelp(p, "About"); }

void WireHelpMenus(DialogContext& p) {
  if (!p.main) return;
  // The menu handlers keep this pointer for as long as the menu items exist, so the context must
  // outlive them.
  DialogContext* pp = &p;
  p.main->Menu_Help_Howto.onClick = [pp] { Menu_Help_Howto_Click(*pp); };
  p.main->Menu_Help_Search.onClick = [pp] { Menu_Help_Search_Click(*pp); };
  p.main->Menu_Help_About.onClick = [pp] { Menu_Help_About_Click(*pp); };
}

void Help_Timer_Display(DialogContext& p) {
  if (p.help && p.shell.ActiveDialog == DialogName) p.help->DisplayTimer();
}

}  // namespace zephyra
