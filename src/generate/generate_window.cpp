/*
 * Makes new tones in three ways and hands each finished one to TakeMadeTone. Mutating and breeding
 * are single steps: the controls are read into the settings shared with the caller, then a newly
 * seeded random generator makes the tone. Morphing is a move with a beginning, steps and an end.
 * MorphTo runs all three for mouse, keys, lost focus and closing alike, and morphBefore_ holds a
 * snapshot while the move is open. The parents and the two ends of the morph are the window's own
 * copies, so later edits of the current tone do not reach them.
 */
#include "generate/generate_window.h"

#include <algorithm>
#include <cmath>

#include "generate/window_look.h"
#include "panel/panel_controls.h"
#include "platform/pictures.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

constexpr ui::Color Legend = ui::rgb(236, 236, 230);  // the panel's printed legends
constexpr ui::Color Groove = ui::rgb(12, 12, 12);

void heading(ui::Control& c, const std::string& text) {
  look::caption(c, text);
  c.fontBold = true;
}

// The name as the lists show it; a blank name as "(no name)".
std::string shownName(const ToneArray& t) {
  const std::string n = PrintableToneName(t);
  return n.empty() ? "(no name)" : n;
}

// Rounds to the nearest whole percent, halves upward: 504 gives "50 %" and 505 gives "51 %".
std::string percent(int perMille) { return std::to_string((perMille + 5) / 10) + " %"; }

// A row of section check boxes after its label, from x = 54, checked as `on` says; the rule under
// it at y = ruleY.
void sectionRow(ui::Form& f, ui::Control& label, const std::string& text,
                std::array<std::unique_ptr<ui::Control>, ToneSectionCount>& boxes, const char* name, int top,
                int firstTab, const SectionSet& on, ui::Control& rule, int ruleY) {
  ui::place(label, 8, top + 2, 44, 16);
  look::caption(label, text);
  int x = 54;
  for (ToneSection s : AllToneSections) {
    const auto k = static_cast<std::size_t>(s);
    // The boxes of a row share one name and differ by index. That index is the section's number,
    // which is also its place in the array and in the settings.
    boxes[k] = std::make_unique<ui::Control>(f, name, ui::Kind::CheckBox, static_cast<int>(k));
    ui::Control& c = *boxes[k];
    const std::string caption(SectionCaption(s));
    // The width follows the caption: four letters take 22 + 28 = 50 pixels, so a box after the
    // first would start at x = 104. The row does not wrap, so longer captions push it towards the
    // window's right edge.
    const int w = 22 + 7 * static_cast<int>(caption.size());
    ui::place(c, x, top, w, 18);
    look::caption(c, caption);
    c.tabStop = true;
    // The Lock row starts at 2 with the parent list at 11, and the Whole row at 18 with Set A at
    // 27. Each row thus has room for nine boxes before tab numbers collide.
    c.tabIndex = firstTab + static_cast<int>(k);
    c.value = Contains(on, s);
    x += w;
  }
  rule.left = 8;
  rule.top = ruleY;
  rule.x2 = 532;
  rule.y2 = ruleY;
  rule.borderColor = ui::colors::LightGrey;
}

}  // namespace

// The settings are kept by reference: they must outlive the window, and what is chosen here is
// still there for the next one.
GenerateWindow::GenerateWindow(ToneContext& p, GenerateLinks links, GenerateSettings& settings)
    : ui::Form("Generate", "Generate"), p_(p), links_(std::move(links)), settings_(settings) {
  look::toolWindow(*this);
  // Comes before the handlers because it creates the check boxes that the loops below dereference.
  layout();

  Gen_Amount.onChange = [this] { syncSettings(); };
  Gen_Amount.onScroll = [this] { syncSettings(); };
  for (auto& c : Gen_Lock) c->onClick = [this] { syncSettings(); };
  for (auto& c : Gen_Whole) c->onClick = [this] { syncSettings(); };
  Gen_Mutate.onClick = [this] { Mutate(); };
  Gen_Breed.onClick = [this] { Breed(); };
  Gen_AddCurrent.onClick = [this] { AddCurrent(); };
  Gen_AddLibrary.onClick = [this] { AddLibrary(); };
  Gen_AddAB.onClick = [this] { AddAB(); };
  Gen_Remove.onClick = [this] { RemoveParent(); };
  Gen_Clear.onClick = [this] { ClearParents(); };
  Gen_SetA.onClick = [this] { SetA(); };
  Gen_SetB.onClick = [this] { SetB(); };
  Gen_FromCompare.onClick = [this] { FromCompare(); };
  Gen_Parents.onKeyDown = [this](ui::KeyEvent& e) {
    if (e.keyCode == ui::keys::Delete) {
      RemoveParent();
      e.handled = true;
    }
  };
  Gen_Morph.onMouseDown = [this](const ui::MouseEvent& e) {
    if (!(e.button & ui::LeftButton)) return;
    dragging_ = true;
    morphMouse(e, false);
  };
  Gen_Morph.onMouseMove = [this](const ui::MouseEvent& e) {
    if (dragging_) morphMouse(e, false);
  };
  Gen_Morph.onMouseUp = [this](const ui::MouseEvent& e) {
    if (!dragging_) return;
    dragging_ = false;
    morphMouse(e, true);
  };
  // The keys of a panel slider: the arrows move it a step (Page keys ten), Home and End go to A
  // and B; each key is heard at once.
  Gen_Morph.onKeyDown = [this](ui::KeyEvent& e) {
    // Each key press is a step that leaves the move open, so a held key repeats inside one move
    // and its release takes a single tone. Page Up at 980 asks for 1080 and is clamped to 1000.
    int to = morphAt_;
    switch (e.keyCode) {
      case ui::keys::Left: case ui::keys::Down: to -= 10; break;
      case ui::keys::Right: case ui::keys::Up: to += 10; break;
      case ui::keys::PageDown: to -= 100; break;
      case ui::keys::PageUp: to += 100; break;
      case ui::keys::Home: to = 0; break;
      case ui::keys::End: to = 1000; break;
      default: return;
    }
    e.handled = true;
    MorphTo(std::clamp(to, 0, 1000), false);
  };
  Gen_Morph.onKeyUp = [this](ui::KeyEvent& e) {
    // While the mouse drags, a key release must not end the move; the mouse button does that.
    if (morphBefore_ && !dragging_) MorphTo(morphAt_, true);
    e.handled = true;
  };
  Gen_Morph.onLostFocus = [this] {
    // Without the focus the key release may not arrive here, so the move is ended now. Clearing
    // dragging_ keeps later mouse movement from opening a new move.
    if (morphBefore_) {
      dragging_ = false;
      MorphTo(morphAt_, true);
    }
  };
  onKeyDown = [this](ui::KeyEvent& e) { look::closeOnEscape(*this, e); };
  onUnload = [this] {
    // An open move is finished before onClosed, since the shell may destroy the window after that
    // call. Otherwise the morphed tone would stay in place without having been taken.
    if (morphBefore_) MorphTo(morphAt_, true);
    if (links_.onClosed) links_.onClosed();
  };
  showParents();
  showMorph();
}

GenerateWindow::~GenerateWindow() = default;

void GenerateWindow::layout() {
  width = 540;
  height = 404;
  // Mutate.
  ui::place(Gen_Mutate_Head, 8, 6, 200, 16);
  heading(Gen_Mutate_Head, "MUTATE");
  ui::place(Label_Amount, 8, 30, 56, 16);
  look::caption(Label_Amount, "Amount:");
  ui::place(Gen_Amount, 66, 28, 300, 18);
  ui::place(Gen_Amount_Text, 372, 28, 52, 18);
  look::amountBar(Gen_Amount, Gen_Amount_Text, settings_.amountPercent);
  Gen_Amount.tabIndex = 0;
  ui::place(Gen_Mutate, 438, 24, 94, 26);
  Gen_Mutate.caption = "&Mutate";
  Gen_Mutate.tabIndex = 1;
  sectionRow(*this, Label_Lock, "Lock:", Gen_Lock, "Gen_Lock", 56, 2, settings_.locked, Gen_Line1, 84);

  // Breed.
  ui::place(Gen_Breed_Head, 8, 92, 200, 16);
  heading(Gen_Breed_Head, "BREED");
  ui::place(Gen_Parents, 8, 112, 328, 96);
  look::display(Gen_Parents);
  Gen_Parents.tabStop = true;
  Gen_Parents.fontName = look::MonoFont;
  Gen_Parents.fontSize = 9;
  Gen_Parents.tabIndex = 11;
  struct B {
    ui::Control* c;
    const char* text;
    int x, y;
  };
  const B buttons[] = {{&Gen_AddCurrent, "Add &Current", 344, 112}, {&Gen_AddLibrary, "Add &Library", 344, 140},
                       {&Gen_AddAB, "Add A/B", 344, 168},          {&Gen_Remove, "&Remove", 438, 112},
                       {&Gen_Clear, "Cl&ear", 438, 140},           {&Gen_Breed, "&Breed", 438, 168}};
  int tab = 12;
  for (const B& b : buttons) {
    ui::place(*b.c, b.x, b.y, 94, 24);
    b.c->caption = b.text;
    b.c->tabIndex = tab++;
  }
  // The loop made it 24 high like the others; 168 + 40 = 208 brings its lower edge level with the
  // list's (112 + 96).
  Gen_Breed.height = 40;
  sectionRow(*this, Label_Whole, "Whole:", Gen_Whole, "Gen_Whole", 216, 18, settings_.whole, Gen_Line2, 244);

  // Morph.
  ui::place(Gen_Morph_Head, 8, 252, 200, 16);
  heading(Gen_Morph_Head, "MORPH");
  ui::place(Gen_SetA, 8, 272, 56, 24);
  Gen_SetA.caption = "Set &A";
  Gen_SetA.tabIndex = 27;
  ui::place(Gen_AName, 68, 274, 130, 20);
  look::display(Gen_AName);
  ui::place(Gen_SetB, 206, 272, 56, 24);
  Gen_SetB.caption = "Set B";
  Gen_SetB.tabIndex = 28;
  ui::place(Gen_BName, 266, 274, 130, 20);
  look::display(Gen_BName);
  ui::place(Gen_FromCompare, 404, 272, 128, 24);
  Gen_FromCompare.caption = "From Com&pare";
  Gen_FromCompare.tabIndex = 29;

  ui::place(Gen_Morph, 8, 304, 524, 44);
  Gen_Morph.backColor = panel::PanelBackColor;
  Gen_Morph.border = true;
  Gen_Morph.borderColor = ui::colors::Black;
  Gen_Morph.tabIndex = 30;
  Gen_Morph.tabStop = true;
  Gen_Morph_Cap.container = &Gen_Morph;
  Gen_Morph_Cap.picture = pictures::ref(pictures::Button::SliderCap);
  Gen_Morph_Cap.transparent = true;
  Gen_Morph_Cap.tabStop = false;
  Gen_Morph_Cap.width = CapSize;
  Gen_Morph_Cap.height = CapSize;
  // Puts the middle of the cap at 6 + 8 = 14, the height at which drawSlider centres the groove.
  Gen_Morph_Cap.top = 6;
  // The cap passes the mouse on to the slider (positions relative to the slider's panel).
  using MouseHandler = std::function<void(const ui::MouseEvent&)>;
  // The slider's handler is looked up when the event arrives, not here, so the constructor can
  // assign it after layout has run.
  const auto passOn = [this](MouseHandler ui::Control::*handler) {
    return [this, handler](const ui::MouseEvent& e) {
      ui::MouseEvent m = e;
      // With the cap at left 254, a press at its own x = 8 becomes 262, the slider's middle.
      // Unshifted, the 8 would lie left of the groove and throw the slider to A.
      m.x += Gen_Morph_Cap.left;
      m.y += Gen_Morph_Cap.top;
      if (Gen_Morph.*handler) (Gen_Morph.*handler)(m);
    };
  };
  Gen_Morph_Cap.onMouseDown = passOn(&ui::Control::onMouseDown);
  Gen_Morph_Cap.onMouseMove = passOn(&ui::Control::onMouseMove);
  Gen_Morph_Cap.onMouseUp = passOn(&ui::Control::onMouseUp);
  ui::place(Gen_Morph_Text, 232, 352, 76, 18);
  look::display(Gen_Morph_Text);
  Gen_Morph_Text.alignment = 2;

  ui::place(Gen_Status, 8, 378, 524, 18);
  look::statusLine(Gen_Status);
  // Reads every box of both rows, so it can only run once both sectionRow calls are done.
  syncSettings();
}

// Keeps the shared settings equal to the controls, so that MutateCurrentTone, called without the
// window, uses the same amount and locks. Mutate and Breed call it again before they read the
// settings.
void GenerateWindow::syncSettings() {
  settings_.amountPercent = look::readAmount(Gen_Amount, Gen_Amount_Text);
  for (ToneSection s : AllToneSections) {
    const auto k = static_cast<std::size_t>(s);
    settings_.locked[k] = Gen_Lock[k]->value != 0;
    settings_.whole[k] = Gen_Whole[k]->value != 0;
  }
}

void GenerateWindow::showStatus(const std::string& text) { Gen_Status.caption = " " + text; }

// ---- mutate ---------------------------------------------------------------------------------------

void MutateCurrentTone(ToneContext& p, const GenerateSettings& s) {
  ToneRng rng(FreshSeed(p.host));
  // The percentage becomes a fraction, 20 giving 0.2. The source is the current tone, so repeated
  // calls build on the previous result rather than on one fixed start.
  const ToneArray m = MutateTone(p.tone.ToneData, s.amountPercent / 100.0, s.locked, rng);
  TakeMadeTone(p, m, "Mutate " + std::to_string(s.amountPercent) + " %");
}

void GenerateWindow::Mutate() {
  syncSettings();
  MutateCurrentTone(p_, settings_);
  int locked = 0;
  for (bool b : settings_.locked) locked += b;
  showStatus("Mutated by " + std::to_string(settings_.amountPercent) + " %" +
             (locked ? ", " + std::to_string(locked) + (locked == 1 ? " section" : " sections") + " locked" : ""));
}

// ---- breed ----------------------------------------------------------------------------------------

void GenerateWindow::showParents() {
  Gen_Parents.items.clear();
  for (std::size_t k = 0; k < parents_.size(); ++k)
    Gen_Parents.items.push_back(std::to_string(k + 1) + "  " + parents_[k].label);
  // Only lowers the selection. Removing the last of three rows moves it from 2 to 1, and an
  // emptied list gives -1, no selection; after removing a middle row the same index selects the
  // next parent.
  if (Gen_Parents.listIndex >= static_cast<int>(parents_.size())) Gen_Parents.listIndex = static_cast<int>(parents_.size()) - 1;
  Gen_Breed.enabled = parents_.size() >= 2;
  Gen_Remove.enabled = !parents_.empty();
  Gen_Clear.enabled = !parents_.empty();
  // These two depend on whether the shell supplied the callback, not on whether it has anything to
  // offer at the moment; AddLibrary and AddAB report that themselves.
  Gen_AddLibrary.enabled = static_cast<bool>(links_.librarySelection);
  Gen_AddAB.enabled = static_cast<bool>(links_.compareAB);
}

void GenerateWindow::AddCurrent() {
  // Duplicates are not filtered: the same tone added twice counts as two parents and is enough to
  // enable Breed.
  parents_.push_back({"Current: " + shownName(p_.tone.ToneData), p_.tone.ToneData});
  Gen_Parents.listIndex = static_cast<int>(parents_.size()) - 1;
  showParents();
  showStatus("Added the current tone");
}

void GenerateWindow::AddLibrary() {
  std::vector<NamedTone> slots = links_.librarySelection ? links_.librarySelection() : std::vector<NamedTone>{};
  if (slots.empty()) {
    showStatus("Select slots in the Library first");
    return;
  }
  for (NamedTone& t : slots) parents_.push_back(std::move(t));
  Gen_Parents.listIndex = static_cast<int>(parents_.size()) - 1;
  showParents();
  // Moving the elements out does not change the length of slots, so the count is still right here.
  showStatus("Added " + std::to_string(slots.size()) + (slots.size() == 1 ? " Library slot" : " Library slots"));
}

void GenerateWindow::AddAB() {
  // A missing callback and a Library that is not comparing both end as nullopt and get the same
  // message.
  const auto ab = links_.compareAB ? links_.compareAB() : std::nullopt;
  if (!ab) {
    showStatus("Compare a slot in the Library first");
    return;
  }
  parents_.push_back(ab->first);
  parents_.push_back(ab->second);
  Gen_Parents.listIndex = static_cast<int>(parents_.size()) - 1;
  showParents();
  showStatus("Added Compare's A and B");
}

void GenerateWindow::RemoveParent() {
  const int row = Gen_Parents.listIndex;
  // The Delete key leads here even when the list is empty or no row is selected.
  if (row < 0 || row >= static_cast<int>(parents_.size())) return;
  parents_.erase(parents_.begin() + row);
  showParents();
}

void GenerateWindow::ClearParents() {
  parents_.clear();
  Gen_Parents.listIndex = -1;
  showParents();
}

void GenerateWindow::Breed() {
  syncSettings();
  // The button is disabled below two parents, but Breed can also be called directly.
  if (parents_.size() < 2) {
    showStatus("Add two or more parents first");
    return;
  }
  std::vector<ToneArray> tones;
  for (const NamedTone& t : parents_) tones.push_back(t.tone);
  ToneRng rng(FreshSeed(p_.host));
  const ToneArray child = BreedTones(tones, settings_.whole, rng);
  TakeMadeTone(p_, child, "Breed " + std::to_string(parents_.size()) + " parents");
  showStatus("Bred from " + std::to_string(parents_.size()) + " parents");
}

// ---- morph ----------------------------------------------------------------------------------------

void GenerateWindow::SetA() {
  // Only stores the end and redraws; the current tone stays as it is until the slider next moves.
  a_ = NamedTone{shownName(p_.tone.ToneData), p_.tone.ToneData};
  showMorph();
}

void GenerateWindow::SetB() {
  b_ = NamedTone{shownName(p_.tone.ToneData), p_.tone.ToneData};
  showMorph();
}

void GenerateWindow::FromCompare() {
  const auto ab = links_.compareAB ? links_.compareAB() : std::nullopt;
  if (!ab) {
    showStatus("Compare a slot in the Library first");
    return;
  }
  // Named from the tones themselves instead of the offered labels, which may carry a prefix such
  // as "A: " that the name boxes do not need.
  a_ = NamedTone{shownName(ab->first.tone), ab->first.tone};
  b_ = NamedTone{shownName(ab->second.tone), ab->second.tone};
  showMorph();
}

// Turns an x on the slider's panel into a position: 28 gives 0, 262 gives 234 / 468 = 500 per
// mille, 496 gives 1000. A drag beyond either end of the groove stays at that end.
int GenerateWindow::perMilleAt(int x) const {
  const double f = static_cast<double>(x - GrooveLeft) / GrooveWidth;
  return std::clamp(static_cast<int>(std::lround(f * 1000)), 0, 1000);
}

void GenerateWindow::morphMouse(const ui::MouseEvent& e, bool done) { MorphTo(perMilleAt(e.x), done); }

void GenerateWindow::showMorph() {
  Gen_AName.caption = a_ ? " " + a_->label : " (A: Set A)";
  Gen_BName.caption = b_ ? " " + b_->label : " (B: Set B)";
  // Until both ends are set the slider is disabled and its cap hidden. morphAt_ is kept, so
  // replacing an end leaves the cap where it was.
  const bool ready = a_ && b_;
  Gen_Morph.enabled = ready;
  Gen_Morph_Cap.visible = ready;
  Gen_Morph_Text.caption = ready ? percent(morphAt_) : "";
  // The reverse of perMilleAt, less half the cap: 500 gives 28 + 234 - 8 = 254. Multiplying before
  // dividing matters, as morphAt_ / 1000 in integers would be 0 everywhere short of B.
  Gen_Morph_Cap.left = GrooveLeft + morphAt_ * GrooveWidth / 1000 - CapSize / 2;
  drawSlider();
}

void GenerateWindow::drawSlider() {
  Gen_Morph.cls();
  const int y = 14;
  // Appends one operation to the panel's drawing list, which is why cls comes first. Text uses
  // only the first point.
  auto op = [this](ui::DrawOp::Type t, int x1, int y1, int x2, int y2, ui::Color c, std::string text = {}) {
    ui::DrawOp d;
    d.type = t;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    d.color = c;
    d.text = std::move(text);
    Gen_Morph.drawing.push_back(std::move(d));
  };
  // The groove, with the scale's marks under it every tenth, longer at the ends and the middle.
  op(ui::DrawOp::Type::FillRect, GrooveLeft, y - 2, GrooveLeft + GrooveWidth, y + 2, Groove);
  for (int k = 0; k <= 10; ++k) {
    // Mark 5 falls at 28 + 234 = 262, the x that perMilleAt reads as 500, so the marks and the
    // positions agree.
    const int x = GrooveLeft + k * GrooveWidth / 10;
    const int len = (k % 5 == 0) ? 8 : 4;
    op(ui::DrawOp::Type::Line, x, y + 10, x, y + 10 + len, Legend);
  }
  op(ui::DrawOp::Type::Text, 8, 6, 0, 0, Legend, "A");
  op(ui::DrawOp::Type::Text, GrooveLeft + GrooveWidth + 12, 6, 0, 0, Legend, "B");
}

void GenerateWindow::MorphTo(int perMille, bool done) {
  // Lets the mouse and key handlers call without checking; a move can therefore only open when
  // both ends exist.
  if (!a_ || !b_) return;
  morphAt_ = std::clamp(perMille, 0, 1000);
  // The first step of a move. The snapshot and the follower must both be made before
  // ApplyWholeTone below changes the current tone. A call with done and no earlier step passes
  // through here too, so MorphTo(250, true) alone is a complete move.
  if (!morphBefore_) {
    morphBefore_ = SnapshotOf(p_);
    follower_ = std::make_unique<PacedToneFollower>(p_, p_.tone.ToneData);
  }
  // Made from A and B alone, never from the tone on show, so steps do not add up and m stays valid
  // when the earlier tone is put back below.
  const ToneArray m = MorphTones(a_->tone, b_->tone, morphAt_ / 1000.0);
  if (!done) {
    // Shown at once; the synthesizer follows value by value, paced.
    ApplyWholeTone(p_, &m, {});
    follower_->changed();
    showMorph();
    return;
  }
  // The move ends: the tone before it comes back quietly, and the morph is taken as a made tone
  // (the backup, the history and one whole tone sent).
  follower_->flush();
  // Released together with the snapshot, so the next move builds a new follower on the tone it
  // then finds.
  follower_.reset();
  // Copied out first, because the reset that marks the move as over destroys the stored snapshot.
  const ToneSnapshot before = *morphBefore_;
  morphBefore_.reset();
  ApplyWholeTone(p_, &before.tone, before.patch);
  // The saved mark goes back as well, so that TakeMadeTone meets the state from before the move
  // and not the last step of the drag.
  p_.tone.ToneSaved = before.saved;
  TakeMadeTone(p_, m, "Morph " + percent(morphAt_));
  showMorph();
  showStatus("Morphed to " + percent(morphAt_) + " from " + a_->label + " to " + b_->label);
}

}  // namespace zephyra
