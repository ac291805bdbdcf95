/*
 * Runs the JX-8P patch window: it turns mouse and key input on levers, sliders, lamps and a knob
 * into bytes of PatchData, and places the same controls from those bytes again. The lamps and the
 * keys of sliders and knob go through SetPatchParam, which stores, displays and sends; the two
 * levers store their byte themselves and call SendPatchParam directly. The form is built once,
 * kept in the PatchContext and loaded afresh at each opening, so an existing pointer does not mean
 * an open window. Closing can save the place and hands the panel's selection back.
 */
#include "patch/patch.h"

#include <algorithm>
#include <string>

#include "midi/midi_out.h"
#include "patch/mks_patch.h"
#include "patch/patch_context.h"
#include "platform/host.h"
#include "platform/pictures.h"
#include "tone/patch_params.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {

using pictures::LedColor;
using pictures::MksToneIcon;

namespace {

namespace pp = patchparam;

constexpr LedColor LampOn = LedColor::Red;

int clamp7(int v) { return std::clamp(v, 0, 127); }

bool isUp(int k) { return k == ui::keys::Up || k == ui::keys::PageUp; }
bool isDown(int k) { return k == ui::keys::Down || k == ui::keys::PageDown; }

// In KeyModeValues, 4 stands at position 3 and so lights lamp 3. The value 3 is in neither table
// and falls back to lamp 0, so a group never ends up without a selected lamp.
template <std::size_t N>
int lampOf(const std::array<int, N>& values, int value) {
  for (std::size_t i = 0; i < N; ++i)
    if (values[i] == value) return static_cast<int>(i);
  return 0;
}

using ui::place;

void element(ui::Control& c, PanelLook look, int tab) {
  panel::Dress(c, look);
  c.tabIndex = tab;
}

std::uint8_t& patchByte(PatchContext& p, int index) { return p.tone.PatchData[static_cast<std::size_t>(index)]; }

// setParam is the full path with display, message and changed mark, while store writes the clamped
// byte alone. The lambdas hold the context by reference and the index by value, so the context
// must outlive the binding.
panel::Binding patchBinding(PatchContext& p, int index) {
  panel::Binding b;
  b.value = [&p, index] { return static_cast<int>(patchByte(p, index)); };
  b.setParam = [&p, index](int v) { SetPatchParam(p, v, index); };
  b.store = [&p, index](int v) { patchByte(p, index) = static_cast<std::uint8_t>(clamp7(v)); };
  b.send = [&p, index] { SendPatchParam(p, index); };
  b.markChanged = [&p] { p.tone.ToneSaved = false; };
  return b;
}

// The patch window's own ids for the lever send rule, apart from the Editor's tone indexes.
constexpr int BendRangeDragId = 1000;

}  // namespace

// ---- tables ---------------------------------------------------------------------------------------

std::optional<int> PatchSliderKey(int v, int key) {
  if (key == ui::keys::Add || key == ui::keys::Up) v += 1;
  else if (key == ui::keys::Subtract || key == ui::keys::Down) v -= 1;
  else if (key == ui::keys::PageUp) v += 10;
  else if (key == ui::keys::PageDown) v -= 10;
  else if (key == ui::keys::Home) v = 127;
  else if (key == ui::keys::End) v = 0;
  else return std::nullopt;
  // The limits apply after the step: PgUp at 125 gives 135 and then 127, PgDn at 4 gives -6 and
  // then 0.
  return clamp7(v);
}

std::optional<int> PatchKnobKey(int v, int key) {
  // The fine knob's rules, without its arrow keys.
  const bool listed = key == ui::keys::Add || key == ui::keys::Subtract || key == ui::keys::PageUp ||
                      key == ui::keys::PageDown || key == ui::keys::Home || key == ui::keys::End || key == '0' ||
                      key == ui::keys::Numpad0;
  // With nullopt the key handler set up in build returns early, so an unlisted key changes nothing
  // and is not marked as handled.
  if (!listed) return std::nullopt;
  return panel::FineKey(clamp7(v), key);
}

int KeyModeLamp(int value) { return lampOf(KeyModeValues, value); }
int AfterTouchLamp(int value) { return lampOf(AfterTouchValues, value); }

void RegisterPatchPictures(ui::PictureStore& s) {
  s.add(PatchPanelPicture, -1, PatchWidth, PatchHeight);
  s.add(MksPatchPanelPicture, -1, MksPatchWidth, MksPatchHeight);
  s.add(pictures::MksTone, static_cast<int>(MksToneIcon::A), 14, 14);
  s.add(pictures::MksTone, static_cast<int>(MksToneIcon::B), 14, 14);
}

// ---- the window -----------------------------------------------------------------------------------

Patch::Patch(PatchContext& p) : ui::Form("Patch", "Patch Parameter"), program(p) {
  panel::DressPanelWindow(*this, Border::Dialog, PatchWidth, PatchHeight, PatchPanelPicture);
  keyPreview = true;
  RegisterPatchPictures(p.ui().pictures);
  build();
  onKeyDown = [this](ui::KeyEvent& k) { Form_KeyDown(k); };
  onUnload = [this] { Form_Unload(); };
}

Patch::~Patch() { Patch_ReleaseSelection(program, *this); }

void Patch::build() {
  PatchContext& p = program;

  // Tab order: the portamento, the bend, the selected key mode lamp, the selected after touch
  // lamp, the knob (only the selected lamp of a group is a tab stop).
  place(Portamento_Time, 20, PatchSliderBase, 16, 16);
  element(Portamento_Time, PanelLook::Slider, 0);
  place(Portamento_Switch, 20, PortaSwitchOff, 16, 16);
  element(Portamento_Switch, PanelLook::LeverRight, 1);
  place(Pitch_Bend_LFO, 86, PatchSliderBase, 16, 16);
  element(Pitch_Bend_LFO, PanelLook::Slider, 2);
  place(Pitch_Bend_Range, 117, BendRangeBottom, 16, 16);
  element(Pitch_Bend_Range, PanelLook::LeverRight, 3);

  for (int i = 0; i < 6; ++i) {
    auto c = std::make_unique<ui::Control>(*this, "Key_Mode", ui::Kind::Picture, i);
    place(*c, 152, 17 + 15 * i, 14, 14);  // lamp 0 at the top
    element(*c, PanelLook::Lamp, 4);
    keyMode_.push_back(std::move(c));
  }
  // The index runs against the screen here: lamp 3 gets top 17 and lamp 0 gets 17 + 45 = 62.
  // After_Touch_KeyDown relies on this direction.
  for (int i = 0; i < 4; ++i) {
    auto c = std::make_unique<ui::Control>(*this, "After_Touch", ui::Kind::Picture, i);
    place(*c, 222, 17 + 15 * (3 - i), 14, 14);  // lamp 3 at the top
    element(*c, PanelLook::Lamp, 5);
    afterTouch_.push_back(std::move(c));
  }

  place(UDTune, 163, 132, 24, 24);
  element(UDTune, PanelLook::PatchFineKnob, 6);
  panel::DressPointer(UDTune, UDTune_Knopf, PanelLook::PatchFineKnob);
  // Knob and pointer together are one tab stop. Focus lands on the knob, and selectionOf passes
  // the highlight on to the pointer.
  UDTune_Knopf.tabStop = false;

  // The bound elements.
  auto bound = [&p](ui::Control* c, ui::Control* ptr, panel::ElementKind kind, int base, int index) {
    panel::Element e;
    e.control = c;
    e.pointer = ptr;
    e.kind = kind;
    e.base = base;
    e.index = index;
    e.bind = patchBinding(p, index);
    return e;
  };
  // The order is fixed: timeSlider, lfoSlider and udKnob read positions 0, 1 and 2 of this vector.
  elements_.push_back(bound(&Portamento_Time, nullptr, panel::ElementKind::Slider, PatchSliderBase, pp::PortaTime));
  elements_.push_back(bound(&Pitch_Bend_LFO, nullptr, panel::ElementKind::Slider, PatchSliderBase, pp::BendLfo));
  elements_.push_back(bound(&UDTune, &UDTune_Knopf, panel::ElementKind::Fine, 132, pp::UdTune));

  // Sliders and the knob: the shared mechanics for the mouse, the patch window's own keys.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // The handlers keep the position i and look the element up at each event, so they hold no
    // reference into the vector's storage.
    auto wire = [this, &p, i](ui::Control& c) {
      c.onMouseDown = [this, &p, i](const ui::MouseEvent& m) { panel::MouseDown(p, elements_[i], m); };
      c.onMouseMove = [this, &p, i](const ui::MouseEvent& m) { panel::MouseMove(p, elements_[i], m); };
      c.onMouseUp = [this, &p, i](const ui::MouseEvent& m) { panel::MouseUp(p, elements_[i], m); };
      c.onKeyDown = [this, i](ui::KeyEvent& k) {
        const panel::Element& e = elements_[i];
        const auto v = e.kind == panel::ElementKind::Fine ? PatchKnobKey(e.bind.value(), k.keyCode)
                                                          : PatchSliderKey(e.bind.value(), k.keyCode);
        if (!v) return;
        // The value has to be stored before Place, which is handed only the element and no value.
        e.bind.setParam(*v);
        panel::Place(e);
        k.handled = true;
      };
    };
    wire(*elements_[i].control);
    // The pointer lies on the knob and gets the same handlers, so pressing either one works the
    // same element. The sliders have no pointer.
    if (elements_[i].pointer) wire(*elements_[i].pointer);
  }

  // The bend lever is not among the bound elements, so its drag is wired by hand: the press
  // records the starting value, moves store and sometimes send, and the release settles the last
  // message.
  Pitch_Bend_Range.onMouseDown = [this](const ui::MouseEvent&) {
    panel::LeverDragStart(program.panel, BendRangeDragId, clamp7(program.tone.PatchData[pp::BendRange]));
  };
  Pitch_Bend_Range.onMouseMove = [this](const ui::MouseEvent& m) { Pitch_Bend_Range_MouseMove(m); };
  Pitch_Bend_Range.onMouseUp = [this](const ui::MouseEvent&) { Pitch_Bend_Range_MouseUp(); };
  Pitch_Bend_Range.onKeyDown = [this](ui::KeyEvent& k) { Pitch_Bend_Range_KeyDown(k); };
  Portamento_Switch.onMouseDown = [this](const ui::MouseEvent&) { Portamento_Switch_Toggle(); };
  Portamento_Switch.onKeyDown = [this](ui::KeyEvent& k) {
    // Up and Down do the same thing here: the switch has two positions, and either key flips it
    // whatever its present state.
    if (!isUp(k.keyCode) && !isDown(k.keyCode)) return;
    Portamento_Switch_Toggle();
    k.handled = true;
  };
  for (int i = 0; i < 6; ++i) {
    Key_Mode(i).onMouseDown = [this, i](const ui::MouseEvent&) { Key_Mode_Click(i); };
    Key_Mode(i).onKeyDown = [this, i](ui::KeyEvent& k) { Key_Mode_KeyDown(i, k); };
  }
  for (int i = 0; i < 4; ++i) {
    After_Touch(i).onMouseDown = [this, i](const ui::MouseEvent&) { After_Touch_Click(i); };
    After_Touch(i).onKeyDown = [this, i](ui::KeyEvent& k) { After_Touch_KeyDown(i, k); };
  }

  // This comes last so that the lamps created in the loops above get their focus handlers too.
  for (ui::Control* c : controls()) wireFocus(*c);
}

void Patch::wireFocus(ui::Control& c) {
  PatchContext& p = program;
  c.onGotFocus = [this, &p, &c] {
    // A focus change that the window system hands over after the window has closed (a click
    // just before Escape) selects nothing: the blink belongs to the windows that are open.
    if (!open_) return;
    // For the knob, the control selected is its pointer, not the one that has the focus. Deselect
    // below must be given the same control, so both go through selectionOf.
    panel::Select(p, selectionOf(c));
  };
  c.onLostFocus = [this, &p, &c] {
    panel::Deselect(p, selectionOf(c));
    if (LookOfTag(c.tag) == PanelLook::Lamp) showLamps();  // a lit lamp stays lit
  };
}

void Patch::Form_Load() {
  PatchContext& p = program;
  left = TwipsToPixelsX(p.host, p.PatchLeft);
  top = TwipsToPixelsY(p.host, p.PatchTop);
  open_ = true;
  p.PatchOpen = true;
  // The form is kept between openings: no element keeps the highlight of its last blink.
  for (ui::Control* c : controls()) {
    // An empty reference means that the control has no such picture; it then keeps the one it has.
    const ui::PictureRef normal = panel::BlinkPicture(c->tag, 0);
    if (!normal.empty()) c->picture = normal;
  }
  // This must follow the loop, which may have replaced the lamp pictures; showLamps then lights
  // the selected ones again.
  ShowPatch();  // the lamps
  p.panel.SelectedControl = &Portamento_Time;
}

void Patch::ShowPatch() {
  const auto& d = program.tone.PatchData;
  Pitch_Bend_Range.top = panel::Switch4Top(BendRangeBottom, d[pp::BendRange]);
  Portamento_Switch.top = panel::ToggleTop(PortaSwitchOff, d[pp::PortaSwitch]);
  for (const panel::Element& e : elements_) panel::Place(e);
  KeyModeSel = KeyModeLamp(d[pp::KeyMode]);
  AfterTouchSel = AfterTouchLamp(d[pp::AfterTouch]);
  showLamps();
}

// Works from KeyModeSel and AfterTouchSel, not from PatchData, so callers must set those two
// first.
void Patch::showLamps() {
  for (int i = 0; i < 6; ++i) {
    Key_Mode(i).picture = ref(i == KeyModeSel ? LampOn : LedColor::Off);
    Key_Mode(i).tabStop = i == KeyModeSel;
  }
  for (int i = 0; i < 4; ++i) {
    After_Touch(i).picture = ref(i == AfterTouchSel ? LampOn : LedColor::Off);
    After_Touch(i).tabStop = i == AfterTouchSel;
  }
}

// ---- events ---------------------------------------------------------------------------------------

void Patch::Form_KeyDown(ui::KeyEvent& k) {
  if (k.keyCode != ui::keys::Escape) return;
  k.handled = true;
  program.ui().close(*this);
}

void Patch::Form_Unload() {
  // open_ goes by reference, because Patch_Unload both tests it and clears it.
  Patch_Unload(program, *this, open_);
  // The form stays for the next opening (which loads it afresh).
}

void Patch::Key_Mode_Click(int i) {
  KeyModeSel = std::clamp(i, 0, 5);
  showLamps();
  // The table value is stored and sent, not the lamp number: lamp 3 gives 4, lamp 5 gives 6.
  SetPatchParam(program, KeyModeValues[static_cast<std::size_t>(KeyModeSel)], pp::KeyMode);
}

void Patch::After_Touch_Click(int i) {
  AfterTouchSel = std::clamp(i, 0, 3);
  showLamps();
  SetPatchParam(program, AfterTouchValues[static_cast<std::size_t>(AfterTouchSel)], pp::AfterTouch);
}

void Patch::Key_Mode_KeyDown(int, ui::KeyEvent& k) {
  // Lamp 0 is the top one: Up goes to the lower index.
  int sel = KeyModeSel;
  // The step starts from the selected lamp, not from the lamp that received the key. At either end
  // the selection stays, and the click below runs again with the same lamp.
  if (isUp(k.keyCode)) sel = std::max(sel - 1, 0);
  else if (isDown(k.keyCode)) sel = std::min(sel + 1, 5);
  else return;
  k.handled = true;
  Key_Mode_Click(sel);
  // The focus moves only after the click, when showLamps has already made the new lamp the group's
  // tab stop.
  Key_Mode(sel).setFocus();
}

void Patch::After_Touch_KeyDown(int, ui::KeyEvent& k) {
  // Lamp 3 is the top one: Up goes to the higher index.
  int sel = AfterTouchSel;
  if (isUp(k.keyCode)) sel = std::min(sel + 1, 3);
  else if (isDown(k.keyCode)) sel = std::max(sel - 1, 0);
  else return;
  k.handled = true;
  After_Touch_Click(sel);
  After_Touch(sel).setFocus();
}

void Patch::Pitch_Bend_Range_KeyDown(ui::KeyEvent& k) {
  PatchContext& p = program;
  int v = clamp7(p.tone.PatchData[pp::BendRange]);
  if (isUp(k.keyCode)) {
    // The lever's position, not the value, decides whether a step is left. Each step is 10 pixels
    // and 32 in value, so 70 goes to 102 and keeps its offset of 6 within the band.
    if (Pitch_Bend_Range.top > BendRangeTopmost) {
      Pitch_Bend_Range.top -= 10;
      // A drag can leave the lever behind the value. With 112 stored and the lever still below its
      // top position, the step gives 144, which is cut to 127.
      v = std::min(v + 32, 127);
    }
  } else if (isDown(k.keyCode)) {
    if (Pitch_Bend_Range.top < BendRangeBottom) {
      Pitch_Bend_Range.top += 10;
      v = std::max(v - 32, 0);
    }
  } else {
    return;
  }
  k.handled = true;
  // The byte is written directly, without SetPatchParam, so no value text appears and the display
  // timer is not restarted. Storing comes first because SendPatchParam reads the byte back from
  // PatchData.
  p.tone.PatchData[pp::BendRange] = static_cast<std::uint8_t>(v);
  SendPatchParam(p, pp::BendRange);
  p.tone.ToneSaved = false;
}

void Patch::Pitch_Bend_Range_MouseMove(const ui::MouseEvent& m) {
  if (m.button == 0) return;
  PatchContext& p = program;
  // Each move starts from the value the previous move stored, so the drag builds up in PatchData.
  // For the lever test below, 40 leaves 8 and moves it, while 50 leaves 18 and does not.
  const int v = panel::SwitchDrag(clamp7(p.tone.PatchData[pp::BendRange]), m.y);
  p.tone.PatchData[pp::BendRange] = static_cast<std::uint8_t>(v);
  // The lever follows only into the lower half of a band; in the upper half it stays.
  if (v % 32 < 16) Pitch_Bend_Range.top = panel::Switch4Top(BendRangeBottom, v);
  // Not every move sends a message. LeverDragSent notes the value that did go out, and the release
  // then decides with the final value whether one more is due.
  if (panel::SwitchDragSends(p.panel, BendRangeDragId, v)) {
    SendPatchParam(p, pp::BendRange);
    panel::LeverDragSent(p.panel, BendRangeDragId, v);
  }
  p.tone.ToneSaved = false;
}

void Patch::Pitch_Bend_Range_MouseUp() {
  PatchContext& p = program;
  // The synthesizer gets the value the drag ended on.
  if (panel::LeverDragEndSends(p.panel, BendRangeDragId, clamp7(p.tone.PatchData[pp::BendRange])))
    SendPatchParam(p, pp::BendRange);
}

void Patch::Portamento_Switch_Toggle() {
  PatchContext& p = program;
  // The lever position and the message both come from this one new value, so window and
  // synthesizer get the same state.
  const int v = panel::Toggled(clamp7(p.tone.PatchData[pp::PortaSwitch]));
  p.tone.PatchData[pp::PortaSwitch] = static_cast<std::uint8_t>(v);
  Portamento_Switch.top = panel::ToggleTop(PortaSwitchOff, v);
  SendPatchParam(p, pp::PortaSwitch);
  p.tone.ToneSaved = false;
}

// ---- values and messages --------------------------------------------------------------------------

void SetPatchParam(PatchContext& p, int value, int index) {
  // The index is checked before anything else because it addresses both PatchData and PatchParams.
  if (index < 0 || index >= PatchSize) return;
  value = clamp7(value);
  p.tone.PatchData[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
  // While a whole tone is being applied the byte is still stored, but there is no display, no
  // message and no changed mark. The test must therefore stay after the store.
  if (p.tone.LoadingTone) return;
  // The sliders as 0..99, the UD tune in cents.
  if (auto text = ParamDisplayText(PatchParams[static_cast<std::size_t>(index)].kind, value))
    CallLink(p.patchLinks.showValue, *text);
  CallLink(p.shellLinks.restartDisplayTimer);
  SendPatchParam(p, index);
  p.tone.ToneSaved = false;
}

void SendPatchParam(PatchContext& p, int index) {
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  // The levers call this function without passing through SetPatchParam, so the range check is
  // needed here as well.
  if (index < 0 || index >= PatchSize) return;
  MIDI_SendSysEx(p.midiOut, ComposePatchParamMessage(p, PatchSynth::JX8P, index, p.tone.PatchData[static_cast<std::size_t>(index)]));
}

void ShowPatch(PatchContext& p) {
  // The form outlives its closing, so the pointer alone does not tell whether the window is
  // showing.
  if (p.patch && p.patch->isOpen()) p.patch->ShowPatch();
}

// ---- opening --------------------------------------------------------------------------------------

Patch& ShowPatchWindow(PatchContext& p) {
  if (!p.patch) p.patch = std::make_unique<Patch>(p);
  Patch& w = *p.patch;
  // Read before Form_Load, which sets the flag. A window that is already open is only shown again
  // and keeps its place and focus.
  const bool opening = !w.isOpen();
  if (opening) w.Form_Load();
  p.ui().show(w);
  // The focus handler ignores a window that is not open, so this works only after Form_Load.
  if (opening) w.Portamento_Time.setFocus();
  return w;
}

void Menu_Tone_Patch_Click(PatchContext& p) {
  // One patch window at a time: the one of the other synthesizer closes.
  if (IsMks70(p)) {
    if (p.patch && p.patch->isOpen()) p.ui().close(*p.patch);
    ShowMksPatchWindow(p);
  } else {
    // The old window closes first because both share PatchOpen and the remembered place. Closing
    // it afterwards would clear PatchOpen while the new window is open.
    if (p.mksPatch && p.mksPatch->isOpen()) p.ui().close(*p.mksPatch);
    ShowPatchWindow(p);
  }
}

void Patch_Unload(PatchContext& p, ui::Form& f, bool& open) {
  if (!open) return;
  if (CallLink(p.shellLinks.savePositions)) {
    p.PatchLeft = PixelsToTwipsX(p.host, f.left);
    p.PatchTop = PixelsToTwipsY(p.host, f.top);
  }
  // The flag goes down before the selection is released, so a focus event arriving from now on
  // selects nothing.
  open = false;
  p.PatchOpen = false;
  Patch_ReleaseSelection(p, f);
}

void Patch_ReleaseSelection(PatchContext& p, ui::Form& f) {
  auto mine = [&f](ui::Control* c) { return c && &c->form() == &f; };
  ui::Control* back = CallLink(p.patchLinks.editorSelection);
  if (mine(p.panel.SelectedControl)) {
    // The picture is restored while SelectedControl still points to this window's control; after
    // the assignment the call would act on the Editor's element instead.
    panel::RestoreSelectedPicture(p);  // it leaves without its highlight
    p.panel.SelectedControl = back;
  }
  // Checked separately, because the remembered control can belong to this form even when the
  // selected one does not.
  if (mine(p.panel.RememberedSelection)) p.panel.RememberedSelection = back;
}

PatchContext::PatchContext(platform::Host& h) : MidiContext(h), ToneContext(h), PanelContext(h) {}
// Defined here, where Patch and MksPatch are complete types; the header only declares them, and
// unique_ptr needs the full type to delete its object.
PatchContext::~PatchContext() = default;

}  // namespace zephyra
