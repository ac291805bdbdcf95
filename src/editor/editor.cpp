/*
 * Builds the Editor's panel from the tone parameter table and ties it to the tone model in both
 * directions. Each table row with a panel look becomes an element whose binding reads and writes
 * ToneData, while the model's hooks bring value texts and whole tones back to the display. Mouse,
 * key and focus events go through the elements to the shared panel functions. The selected control
 * lives in the program's panel state, so the Editor sets it when it is built or activated and
 * withdraws it when it is destroyed.
 */
#include "editor/editor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/editor_api.h"
#include "editor/editor_audition.h"
#include "editor/editor_context.h"
#include "editor/tname.h"
#include "midi/midi_in.h"
#include "platform/pictures.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"
#include "tone/tone_params.h"

namespace zephyra {

using pictures::Button;

namespace {

// Translates a tone parameter's kind into the panel's own kind. A kind with no counterpart throws,
// so a wrong table row stops the Editor from being built instead of giving an element that reacts
// wrongly.
panel::ElementKind kindOf(ParamKind k) {
  switch (k) {
    case ParamKind::Level: return panel::ElementKind::Slider;
    case ParamKind::Switch4: return panel::ElementKind::Switch4;
    case ParamKind::Switch3: return panel::ElementKind::Switch3;
    case ParamKind::Toggle2: return panel::ElementKind::Toggle;
    case ParamKind::Tune: return panel::ElementKind::Tune;
    case ParamKind::FineTune: return panel::ElementKind::Fine;
    default: break;
  }
  throw std::logic_error("a panel element without a panel kind");
}

// The panel's elements in tab order.
std::vector<const ToneParam*> panelRows() {
  // Each row goes to the slot its tab number names, whatever the table's order. The tab numbers
  // must therefore run from 0 to PanelElementCount - 1 without gaps or repeats: a gap leaves a
  // null pointer, which buildLayout would follow, and a larger number writes past the end.
  std::vector<const ToneParam*> rows(PanelElementCount);
  for (const ToneParam& t : ToneParams)
    if (t.panel.look != PanelLook::None) rows[static_cast<std::size_t>(t.panel.tab)] = &t;
  return rows;
}

// Connects one panel element to one tone parameter. The callbacks keep a reference to the context
// and a copy of the index, so the context must outlive the element, and the value is read from
// ToneData at each call instead of being remembered.
panel::Binding toneBinding(EditorContext& p, int index) {
  const auto i = static_cast<std::size_t>(index);
  panel::Binding b;
  b.value = [&p, i] { return static_cast<int>(p.tone.ToneData[i]); };
  b.setParam = [&p, index](int v) { SetToneParam(p, v, index); };
  b.store = [&p, index](int v) { StoreToneValue(p, index, v); };
  b.send = [&p, index] { SendToneParam(p, index); };
  b.markChanged = [&p] { p.tone.ToneSaved = false; };
  return b;
}

// What the panel prints, from the tone parameter table: each element's caption (its words, under
// "caption:" and the control name) and each lever's position legends (lowest first, under the
// control name).
ui::PictureStore::Texts panelTexts() {
  ui::PictureStore::Texts texts;
  for (const ToneParam& t : ToneParams) {
    if (t.control.empty() || t.panel.look == PanelLook::None) continue;
    std::vector<std::string>& words = texts["caption:" + std::string(t.control)];
    const std::string_view caption = PanelCaption(t);
    // Splits the caption at single spaces. For "A B" the first pass takes "A" and moves from to 2,
    // the second finds no space, takes "B" and sets from to 4, which ends the loop. An empty
    // caption still gives one empty word, and two spaces in a row give an empty word between them.
    for (std::size_t from = 0; from <= caption.size();) {
      const std::size_t space = std::min(caption.find(' ', from), caption.size());
      words.emplace_back(caption.substr(from, space - from));
      from = space + 1;
    }
    if (t.panel.look != PanelLook::LeverLeft && t.panel.look != PanelLook::LeverRight) continue;
    std::vector<std::string>& legends = texts[std::string(t.control)];
    // The first empty position ends the list, so a lever's legends must fill the front of its
    // positions without a hole.
    for (std::size_t k = 0; k < t.positions.size() && !t.positions[k].empty(); ++k)
      legends.emplace_back(PanelPositionLegend(t, k));
  }
  return texts;
}

}  // namespace

void RegisterEditorPictures(ui::PictureStore& s) {
  s.add(EditorPanelPicture, -1, EditorWidth, EditorHeight);
  s.setTexts(EditorPanelPicture, panelTexts());
  s.add(EditorLogoPicture, -1, 107, 34);
  s.add(EditorVersionPicture, -1, 107, 14);
  s.add(EditorAuthorPicture, -1, 107, 14);
}

Editor::Editor(EditorContext& p) : ui::Form("Editor", "Editor"), program(p) {
  panel::DressPanelWindow(*this, Border::None, EditorWidth, EditorHeight, EditorPanelPicture);
  if (ui::Form* frame = CallLink(p.shellLinks.mainForm)) mdiParent = frame;
  RegisterEditorPictures(p.ui().pictures);
  buildLayout();

  // The tone model's announcements that this panel shows.
  listening_.to(p.tone.hooks.onValue, [&p](int, const std::string& text) { Editor_ShowValue(p, text); });
  listening_.to(p.tone.hooks.onWholeTone, [&p] { Editor_ShowTone(p); });

  Timer1 = p.host.createTimer();
  Timer1->setInterval(250);
  Timer1->setEnabled(false);
  Timer1->onTick = [&p] { panel::BlinkTick(p); };
  Timer1->light = true;  // the tick refreshes the blinking control itself

  // Activation selects the element that has the focus (DCO1_Range at first), phase 0;
  // deactivation shows the selected element without its highlight.
  onActivate = [this, &p] {
    p.panel.BlinkPhase = 0;
    ui::Control* a = activeControl();
    // The focus may be on nothing, or on a control that is no panel element; the selection then
    // falls back to DCO1_Range. For a knob selectionOf gives the pointer.
    p.panel.SelectedControl = (a && elementOf(*a)) ? &selectionOf(*a) : &DCO1_Range;
  };
  onDeactivate = [&p] { panel::RestoreSelectedPicture(p); };

  p.panel.BlinkPhase = 0;
  p.panel.SelectedControl = &DCO1_Range;
}

// The panel state outlives this window and may point to a control of another one, so each pointer
// is cleared only when its control belongs to this form. Left alone, it would dangle once the
// controls are gone. The controls are members and still exist while this body runs, so asking for
// their form is valid here.
Editor::~Editor() {
  if (program.panel.SelectedControl && &program.panel.SelectedControl->form() == this)
    program.panel.SelectedControl = nullptr;
  if (program.panel.RememberedSelection && &program.panel.RememberedSelection->form() == this)
    program.panel.RememberedSelection = nullptr;
}

// Works in two passes: the first dresses the controls and fills elements_, the second connects the
// events. The remaining controls, which are not bound to a parameter, follow with fixed positions.
void Editor::buildLayout() {
  EditorContext& p = program;
  int tab = 0;
  for (const ToneParam* param : panelRows()) {
    const PanelPlace& l = param->panel;
    const std::string name(param->control);
    // The table and the form's controls are matched by name only, so renaming a control in one
    // place and not the other throws here.
    ui::Control* c = find(name);
    if (!c) throw std::logic_error("panel element without a control: " + name);
    panel::Element e;
    e.control = c;
    e.kind = kindOf(param->kind);
    // The design top is kept apart because the control's own top moves with the value on sliders
    // and levers.
    e.base = l.top;
    e.index = param->index;
    e.bind = toneBinding(p, param->index);

    panel::Dress(*c, l.look);
    c->left = l.left;
    c->top = l.top;
    c->tabIndex = tab++;
    const bool knob = IsKnob(l.look);
    c->width = knob ? 24 : 16;
    c->height = knob ? 24 : 16;
    if (knob) {
      ui::Control* ptr = find(name + "_Knopf");
      if (!ptr) throw std::logic_error("knob without a pointer: " + name);
      panel::DressPointer(*c, *ptr, l.look, l.pointerTop);
      // The pointer is taken out of the tab order so that a knob is one tab stop, reached through
      // its body.
      ptr->tabIndex = -1;
      ptr->tabStop = false;
      e.pointer = ptr;
    }
    elements_.push_back(e);
  }

  // Events of the panel elements.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // A knob's body and its pointer get the same handlers, so either one can be clicked or
    // dragged. The handlers hold the element's index and look it up in elements_ when called,
    // which is complete by now.
    auto wire = [this, &p, i](ui::Control& c) {
      c.onGotFocus = [this, &p, &c] { panel::Select(p, selectionOf(c)); };
      c.onLostFocus = [this, &p, &c] { panel::Deselect(p, selectionOf(c)); };
      c.onMouseDown = [this, &p, i](const ui::MouseEvent& m) {
        // The right button arms MIDI learn for the element: the next controller moved on the
        // keyboard input edits it. It neither sends nor drags.
        if ((m.button & ui::RightButton) && p.editorLinks.learn) {
          p.editorLinks.learn(elements_[i].index);
          return;
        }
        panel::MouseDown(p, elements_[i], m);
      };
      c.onMouseMove = [this, &p, i](const ui::MouseEvent& m) {
        // While learn is available, a move or release with the right button alone is dropped, as
        // its press never reached the panel. With the left button down as well it passes, so a
        // drag in progress goes on.
        if ((m.button & ui::RightButton) && !(m.button & ui::LeftButton) && p.editorLinks.learn) return;
        panel::MouseMove(p, elements_[i], m);
      };
      c.onMouseUp = [this, &p, i](const ui::MouseEvent& m) {
        if ((m.button & ui::RightButton) && !(m.button & ui::LeftButton) && p.editorLinks.learn) return;
        panel::MouseUp(p, elements_[i], m);
      };
      c.onKeyDown = [this, &p, i](ui::KeyEvent& k) { panel::KeyDown(p, elements_[i], k); };
    };
    wire(*elements_[i].control);
    if (elements_[i].pointer) wire(*elements_[i].pointer);
  }

  // The name and value display in its grey frame.
  ui::place(Shape1, 104, 288, 130, 23);
  Shape1.borderColor = ui::rgb(150, 150, 150);
  Shape1.backColor = ui::colors::Black;
  Shape1.border = true;
  ui::place(Tone_Name, 105, 291, 128, 19);
  Tone_Name.backColor = ui::colors::Black;
  Tone_Name.foreColor = ui::colors::Green;
  Tone_Name.fontSize = 9.75;
  Tone_Name.maxLength = 10;
  Tone_Name.alignment = 2;
  // The text cannot be typed over; a new name comes from the dialog that a click opens.
  Tone_Name.locked = true;
  Tone_Name.tabStop = false;
  Tone_Name.text = "Zephyra";
  Tone_Name.onClick = [&p] { Tone_Name_Click(p); };
  // A text box reports the release of the button (a second open is refused while the first
  // dialog holds dialog mode).
  Tone_Name.onMouseUp = [&p](const ui::MouseEvent& m) {
    if (m.button & ui::LeftButton) Tone_Name_Click(p);
  };

  // Auditioning.
  Keys_Pic.left = 214;
  Keys_Pic.top = 222;
  Keys_Pic.width = 43;
  Keys_Pic.height = 22;
  Keys_Pic.picture = ref(Button::Keys);
  Keys_Pic.tabStop = false;
  Keys_Pic.transparent = true;
  Keys_Pic.onMouseDown = [&p](const ui::MouseEvent& m) { Keys_Pic_MouseDown(p, m); };
  Keys_Pic.onMouseUp = [&p](const ui::MouseEvent& m) { Keys_Pic_MouseUp(p, m); };

  auto button = [](ui::Control& b, ui::Control& icon, int left, int top, ui::PictureRef pic) {
    ui::place(b, left, top, 22, 22);
    pictures::DressButton(b, icon, std::move(pic));
  };
  // Both icons start as disabled, and EnableEditorPlay swaps them later. The handlers below are
  // connected in either state, so ED_Seq_Start_Click checks for itself whether there is a sequence
  // to play.
  button(ED_Seq_Start, ED_Seq_Start_Pic, 188, 221, {"Start_Disabled", -1});
  button(ED_Seq_Stop, ED_Seq_Stop_Pic, 261, 222, {"Stop_Disabled", -1});
  ED_Seq_Start.onMouseDown = [&p](const ui::MouseEvent& m) { ED_Seq_Start_MouseDown(p, m); };
  ED_Seq_Start.onMouseUp = [&p](const ui::MouseEvent& m) { ED_Seq_Start_MouseUp(p, m); };
  ED_Seq_Start.onClick = [&p] { ED_Seq_Start_Click(p); };
  ED_Seq_Stop.onMouseDown = [&p](const ui::MouseEvent& m) { ED_Seq_Stop_MouseDown(p, m); };
  ED_Seq_Stop.onMouseUp = [&p](const ui::MouseEvent& m) { ED_Seq_Stop_MouseUp(p, m); };
  ED_Seq_Stop.onClick = [&p] { ED_Seq_Stop_Click(p); };

  // Logo, version and author.
  auto logo = [](ui::Control& c, int top, int height, const char* pic) {
    c.left = 183;
    c.top = top;
    c.width = 107;
    c.height = height;
    c.picture = {pic, -1};
    c.transparent = true;
    c.tabStop = false;
  };
  // These heights and the width of 107 match the sizes given in RegisterEditorPictures; a change
  // to one belongs in both.
  logo(Pic_Zephyra, 155, 34, EditorLogoPicture);
  logo(Pic_Version, 191, 14, EditorVersionPicture);
  logo(Pic_MS, 206, 14, EditorAuthorPicture);
}

const panel::Element* Editor::elementOf(const ui::Control& c) const {
  for (const panel::Element& e : elements_)
    if (e.control == &c || e.pointer == &c) return &e;
  return nullptr;
}

ui::Control& Editor::selectionOf(ui::Control& c) {
  const panel::Element* e = elementOf(c);
  return (e && e->pointer) ? *e->pointer : c;
}

void Editor::placeAll() {
  for (const panel::Element& e : elements_) panel::Place(e);
}

// The context owns the Editor, and later calls return the same one. p.editor is set only after the
// constructor has finished, so code that checks it during construction still finds no Editor, and
// a constructor that throws leaves it empty.
Editor& LoadEditor(EditorContext& p) {
  if (!p.editor) p.editor = std::make_unique<Editor>(p);
  return *p.editor;
}

// ---- menu commands -------------------------------------------------------------------------------

void Tone_Name_Click(EditorContext& p) { ShowToneNameDialog(p); }


EditorContext::EditorContext(platform::Host& h) : MidiContext(h), ToneContext(h), PanelContext(h), SequencerContext(h) {}
// Defined here, where Editor is a complete type, as destroying a unique_ptr to it requires.
EditorContext::~EditorContext() = default;

}  // namespace zephyra
