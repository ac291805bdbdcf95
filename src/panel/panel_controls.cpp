/*
 * Turns mouse, key and blink-timer events on panel elements into values from 0 to 127, element
 * positions and pictures. Small functions compute a value or a position from numbers alone or with
 * the shared drag state; the event handlers read the element's value through its Binding, apply
 * the rule for its kind, then write back through setParam, or through store, send and markChanged
 * separately. PanelState carries the grab point, the lever's last sent value and the last knob
 * position from one event to the next, so a press has to come before the moves and the release
 * that rely on it. The selection half works from the look that dressing writes into a control's
 * tag and blinking reads back.
 */
#include "panel/panel_controls.h"

#include <algorithm>
#include <cmath>

#include "panel/panel_context.h"
#include "platform/pictures.h"
#include "tone/tone_model.h"

namespace zephyra::panel {

using pictures::Button;
using pictures::LedColor;

namespace {

int clamp7(int v) { return std::clamp(v, 0, 127); }
// Placement treats a stored value above 127 like 127; it does not change the stored value.
int placed(int v) { return std::clamp(v, 0, 127); }

// To the nearest integer, halves to even (the default floating-point rounding mode).
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const double Pi = 4.0 * std::atan(1.0);

bool isPlus(int k) { return k == ui::keys::Add || k == ui::keys::Up; }
bool isMinus(int k) { return k == ui::keys::Subtract || k == ui::keys::Down; }
// The digit row and the numeric pad report different key codes for 0, so both are tested.
bool isZero(int k) { return k == '0' || k == ui::keys::Numpad0; }

void setPointer(const Element& e, Point pt) {
  if (!e.pointer) return;
  e.pointer->left = pt.x;
  e.pointer->top = pt.y;
}

}  // namespace

// ---- geometry --------------------------------------------------------------------------------

int SliderTop(int base, int value) { return base - (placed(value) * 80 / 127); }

// The integer division picks the position: 70 / 32 is 2, so the lever sits at bottom - 20.
int Switch4Top(int bottom, int value) { return bottom - 10 * (placed(value) / 32); }

// The quotient reaches 3 for 96..127; the cap at 2 keeps those values on the third position.
int Switch3Top(int bottom, int value) { return bottom - 10 * std::min(placed(value) / 32, 2); }

int ToggleTop(int bottom, int value) { return placed(value) >= 64 ? bottom - 10 : bottom; }

// Knob bodies stay at base whatever the value; only their pointer moves.
int ElementTop(ElementKind kind, int base, int value) {
  switch (kind) {
    case ElementKind::Slider: return SliderTop(base, value);
    case ElementKind::Switch4: return Switch4Top(base, value);
    case ElementKind::Switch3: return Switch3Top(base, value);
    case ElementKind::Toggle: return ToggleTop(base, value);
    case ElementKind::Tune:
    case ElementKind::Fine: return base;
  }
  // Reached only by a kind outside the enumerators; it gives every path a result.
  return base;
}

// Angle 0 points left, 90 up and 180 right: the results are (5, 10), (10, 5) and (15, 10).
// Rounding also removes the tiny remainder that cos leaves at 90 degrees.
Point KnobPointer(double degrees) {
  const double t = degrees * Pi / 180.0;
  return Point{10 - roundEven(5.0 * std::cos(t)), 10 - roundEven(5.0 * std::sin(t))};
}

// Twelve semitones either way turn the pointer 144 degrees from the top, from -54 to 234.
Point TunePointer(int value) { return KnobPointer(90.0 + 12.0 * TuneToSemitones(placed(value))); }

// Fifty cents either way turn the pointer 150 degrees from the top, from -60 to 240.
Point FinePointer(int value) { return KnobPointer(90.0 + 3.0 * FineTuneToCents(placed(value))); }

// ---- value rules -------------------------------------------------------------------------------

std::optional<int> SliderKey(int value, int k) {
  int v;
  if (isPlus(k)) v = value + 1;
  else if (isMinus(k)) v = value - 1;
  else if (k == ui::keys::PageUp) v = value + 16;
  else if (k == ui::keys::PageDown) v = value - 16;
  else if (k == ui::keys::Home) v = 127;
  else if (k == ui::keys::End) v = 0;
  else return std::nullopt;
  // At an end the key still yields a value (127 + 1 gives 127), not nullopt, so the caller treats
  // it as handled.
  return clamp7(v);
}

// A step of 32 moves one lever position and keeps the offset within it, 40 becoming 72. Clamping
// loses that offset: 100 goes to 127, and a step back then gives 95.
std::optional<int> SwitchKey(int value, int k) {
  int v;
  if (k == ui::keys::PageUp || isPlus(k)) v = value + 32;
  else if (k == ui::keys::PageDown || isMinus(k)) v = value - 32;
  else if (k == ui::keys::Home) v = 127;
  else if (k == ui::keys::End) v = 0;
  else return std::nullopt;
  return clamp7(v);
}

// Direction does not matter here: Up flips a toggle that is already up back down.
bool IsToggleKey(int k) {
  return k == ui::keys::PageUp || k == ui::keys::PageDown || k == ui::keys::Up || k == ui::keys::Down ||
         k == ui::keys::Home || k == ui::keys::End || k == ui::keys::Add || k == ui::keys::Subtract;
}

// A value above 127 toggles like 127 (to 63): the result is always one of the toggle's two ranges.
int Toggled(int value) {
  // The offset within the half is kept (10 to 74 and back to 10), so two flips restore a value in
  // 0..127.
  const int v = placed(value);
  return v >= 64 ? v - 64 : v + 64;
}

int TuneKey(int s, int k) {
  if (isPlus(k) || k == ui::keys::Right) s += 1;
  else if (isMinus(k) || k == ui::keys::Left) s -= 1;
  else if (k == ui::keys::PageUp) s += 6;
  else if (k == ui::keys::PageDown) s -= 6;
  else if (k == ui::keys::Home) s = 12;
  else if (k == ui::keys::End) s = -12;
  else if (isZero(k)) s = 0;
  return std::clamp(s, -12, 12);
}

int FineKey(int value, int k) {
  int v = value;
  if (isPlus(k) || k == ui::keys::Right) v += 1;
  else if (isMinus(k) || k == ui::keys::Left) v -= 1;
  else if (k == ui::keys::PageUp) v += 10;
  else if (k == ui::keys::PageDown) v -= 10;
  else if (k == ui::keys::Home) v = 127;
  else if (k == ui::keys::End) v = 0;
  else if (isZero(k)) v = 63;
  return clamp7(v);
}

int SliderDrag(PanelState& st, int value, int y) {
  // Moving up makes y negative, which raises the value: 60 with y = -5 gives 65. The handle then
  // rises only 3 pixels, from base - 37 to base - 40, so the next event measures what is left of
  // the distance.
  st.WorkingValue = std::clamp(static_cast<double>(value) - y, 0.0, 127.0);
  return static_cast<int>(st.WorkingValue);
}

int SwitchDrag(int value, int y) { return clamp7(value - y); }

// The recorded value follows every event, sent or not. A slow drag 50, 54, 58 therefore never
// sends from here, and the release has to deliver the final value.
bool SwitchDragSends(PanelState& st, int index, int v) {
  const bool sends = st.LastSwitchIndex == index && std::abs(v - st.LastSwitchValue) > 4;
  st.LastSwitchIndex = index;
  st.LastSwitchValue = v;
  return sends;
}

void LeverDragStart(PanelState& st, int index, int value) {
  st.DragLeverIndex = index;
  st.DragLeverSent = value;
}

void LeverDragSent(PanelState& st, int index, int value) {
  if (st.DragLeverIndex == index) st.DragLeverSent = value;
}

// A press at 40 dragged to 43 sends nothing on the way, so this answers true at the release.
// Clearing the index makes a second release without a new press answer false.
bool LeverDragEndSends(PanelState& st, int index, int value) {
  const bool sends = st.DragLeverIndex == index && value != st.DragLeverSent;
  if (st.DragLeverIndex == index) st.DragLeverIndex = -1;
  return sends;
}

namespace {
// Steps since the last knob position, in units of q; moves the last position along.
int knobSteps(PanelState& st, int q) {
  // A knob body does not follow the mouse as a slider handle does, so only the change since the
  // previous event may count; using the position itself would add the whole distance again on each
  // move.
  const int d = q - st.LastKnobPos;
  st.LastKnobPos = q;
  return d;
}
}  // namespace

int TuneDrag(PanelState& st, int semitones, int x) {
  // From a last position of 0, x = 9 rounds to 2 and adds two semitones. The last position moves
  // on even when the result is clamped, so turning back at an end takes effect without first
  // undoing the overshoot.
  const int q = roundEven(x / 4.0);
  return std::clamp(semitones + knobSteps(st, q), -12, 12);
}

int FineDrag(PanelState& st, int value, int x) {
  st.WorkingValue = std::clamp(static_cast<double>(value + knobSteps(st, x)), 0.0, 127.0);
  return static_cast<int>(st.WorkingValue);
}

// ---- a panel element bound to one value ------------------------------------------------------

void Place(const Element& e) {
  const int v = e.bind.value();
  switch (e.kind) {
    case ElementKind::Tune: setPointer(e, TunePointer(v)); break;
    case ElementKind::Fine: setPointer(e, FinePointer(v)); break;
    default:
      // Sliders, levers and toggles move the control itself, and an element without a control is
      // skipped.
      if (e.control) e.control->top = ElementTop(e.kind, e.base, v);
      break;
  }
}

void MouseDown(PanelContext& p, const Element& e, const ui::MouseEvent& m) {
  switch (e.kind) {
    case ElementKind::Slider:
      // The grab is recorded before the fall-through, which then resends the value as for the
      // knobs.
      p.panel.GrabbedSlider = e.control;
      p.panel.SliderGrabY = m.y;
      [[fallthrough]];
    case ElementKind::Tune:
    case ElementKind::Fine:
      // The value is shown and sent again.
      e.bind.setParam(e.bind.value());
      break;
    case ElementKind::Switch4:
    case ElementKind::Switch3:
      // A lever press sends nothing; it notes the value that the release is compared with.
      LeverDragStart(p.panel, e.index, e.bind.value());
      break;
    case ElementKind::Toggle: Toggle(e); break;
  }
}

void Toggle(const Element& e) {
  // The order matters: placing and sending both read the stored value, so the new one must be
  // stored first.
  e.bind.store(Toggled(e.bind.value()));
  Place(e);
  e.bind.send();
  e.bind.markChanged();
}

void MouseMove(PanelContext& p, const Element& e, const ui::MouseEvent& m) {
  if (m.button == 0) return;
  PanelState& st = p.panel;
  // A drag held past the end does not send the end value again and again.
  MidiOut::SkipRepeats noRepeats(p.midiOut, e.bind.value());
  switch (e.kind) {
    case ElementKind::Slider: {
      // Measured from the point of the handle that was grabbed, not from its top edge: the
      // handle does not jump when the drag starts, and moving up never lowers the value.
      const int grab = st.GrabbedSlider == e.control ? st.SliderGrabY : 0;
      const int v = SliderDrag(st, e.bind.value(), m.y - grab);
      // The value is set before Place, which reads it back through the binding.
      e.bind.setParam(v);
      Place(e);
      break;
    }
    case ElementKind::Switch4:
    case ElementKind::Switch3: {
      const int v = SwitchDrag(e.bind.value(), m.y);
      // Every move is stored and shown, but only larger jumps are sent. Setting the parameter
      // would send each time, so the steps are done singly here.
      e.bind.store(v);
      Place(e);
      if (SwitchDragSends(st, e.index, v)) {
        e.bind.send();
        LeverDragSent(st, e.index, v);
      }
      e.bind.markChanged();
      break;
    }
    case ElementKind::Toggle: break;
    case ElementKind::Tune: {
      // The raw value is reduced to whole semitones first, so a drag steps from semitone to
      // semitone and stores the value that stands for each.
      const int s = TuneDrag(st, TuneToSemitones(placed(e.bind.value())), m.x);
      setPointer(e, KnobPointer(90.0 + 12.0 * s));
      e.bind.setParam(SemitonesToTune(s));
      break;
    }
    case ElementKind::Fine: {
      const int v = FineDrag(st, e.bind.value(), m.x);
      e.bind.store(v);
      setPointer(e, FinePointer(v));
      e.bind.setParam(v);
      break;
    }
  }
}

void MouseUp(PanelContext& p, const Element& e, const ui::MouseEvent&) {
  switch (e.kind) {
    case ElementKind::Switch4:
    case ElementKind::Switch3:
      // The synthesizer gets the value the drag ended on.
      if (LeverDragEndSends(p.panel, e.index, e.bind.value())) e.bind.send();
      break;
    case ElementKind::Slider:
      // Only the slider that holds the grab releases it.
      if (p.panel.GrabbedSlider == e.control) p.panel.GrabbedSlider = nullptr;
      break;
    default: break;
  }
}

void KeyDown(PanelContext& p, const Element& e, ui::KeyEvent& k) {
  // Tab moves the focus; it never edits.
  if (k.keyCode == ui::keys::Tab) return;
  // A key held at the end does not send the end value again and again.
  MidiOut::SkipRepeats noRepeats(p.midiOut, e.bind.value());
  switch (e.kind) {
    case ElementKind::Slider:
    case ElementKind::Switch4:
    case ElementKind::Switch3: {
      const bool slider = e.kind == ElementKind::Slider;
      const auto v = slider ? SliderKey(e.bind.value(), k.keyCode) : SwitchKey(e.bind.value(), k.keyCode);
      // A key without a meaning for the element leaves handled untouched and the value unchanged.
      if (v) {
        e.bind.setParam(*v);
        k.handled = true;
      }
      Place(e);
      break;
    }
    case ElementKind::Toggle:
      if (IsToggleKey(k.keyCode)) {
        Toggle(e);
        k.handled = true;
      }
      break;
    case ElementKind::Tune: {
      // Every key normalises the value to the lowest value of its semitone and sends it.
      const int s = TuneKey(TuneToSemitones(placed(e.bind.value())), k.keyCode);
      setPointer(e, KnobPointer(90.0 + 12.0 * s));
      e.bind.setParam(SemitonesToTune(s));
      k.handled = true;
      break;
    }
    case ElementKind::Fine: {
      const int v = FineKey(e.bind.value(), k.keyCode);
      setPointer(e, FinePointer(v));
      e.bind.setParam(v);
      // Set for every key but Tab, including those that leave the value as it was.
      k.handled = true;
      break;
    }
  }
}

// ---- selection and blink ---------------------------------------------------------------------

ui::PictureRef NormalPicture(PanelLook look) {
  switch (look) {
    case PanelLook::None: return {};
    case PanelLook::LeverLeft: return ref(Button::LeverLeft);
    case PanelLook::LeverRight: return ref(Button::LeverRight);
    case PanelLook::Slider: return ref(Button::SliderCap);
    case PanelLook::Lamp: return ref(LedColor::Off);
    default: return ref(Button::Knob);  // the knobs
  }
}

void DressPanelWindow(ui::Form& f, ui::Form::Border border, int width, int height, const std::string& artwork) {
  f.zoomable = true;
  f.border = border;
  f.width = width;
  f.height = height;
  f.backColor = PanelBackColor;
  f.picture = {artwork, -1};
}

void Dress(ui::Control& c, PanelLook look) {
  // The tag is what blinking later uses to find the element's pictures, so it has to match the
  // picture set here.
  c.tag = LookTag(look);
  c.picture = NormalPicture(look);
  c.transparent = true;
}

// The pointer carries the look's tag because it, not the body, is what blinks. Left 10 with the
// default top of 5 is the place KnobPointer gives for 90 degrees.
void DressPointer(ui::Control& body, ui::Control& pointer, PanelLook look, int top) {
  pointer.container = &body;
  pointer.tag = LookTag(look);
  pointer.left = 10;
  pointer.top = top;
  pointer.width = 4;
  pointer.height = 4;
  pointer.picture = ref(Button::Pointer);
  pointer.transparent = true;
}

ui::PictureRef BlinkPicture(const std::string& tag, int phase) {
  phase = phase ? 1 : 0;
  const PanelLook look = LookOfTag(tag);
  if (look == PanelLook::None) return {};
  // The knobs blink their pointer; the other elements their own picture.
  ui::PictureRef pic = IsKnob(look) ? ref(Button::Pointer) : NormalPicture(look);
  // Relies on each phase-1 picture following its phase-0 picture directly in the store.
  pic.index += phase;
  return pic;
}

// Only the address is kept, so the control must outlive its selection: the blink timer goes on
// using it.
void Select(PanelContext& p, ui::Control& c) { p.panel.SelectedControl = &c; }

// SelectedControl is left as it is. Resetting the knob position keeps the next knob's drag from
// being measured against this one's.
void Deselect(PanelContext& p, ui::Control& c) {
  const ui::PictureRef normal = BlinkPicture(c.tag, 0);
  if (!normal.empty()) c.picture = normal;
  p.panel.LastKnobPos = 0;
}

// The blink phase is not touched, so the next tick carries on from where it stood.
void RestoreSelectedPicture(PanelContext& p) {
  ui::Control* c = p.panel.SelectedControl;
  if (!c) return;
  const ui::PictureRef normal = BlinkPicture(c->tag, 0);
  if (!normal.empty()) c->picture = normal;
}

void BlinkTick(PanelContext& p) {
  PanelState& st = p.panel;
  ui::Control* c = st.SelectedControl;
  // Nobody sees a window that is hidden or minimised: it does not blink (nor wake the screen).
  ui::Ui* u = c ? c->form().ui() : nullptr;
  // Returning before the phase flips freezes the blink, which resumes from the same phase once the
  // window shows again.
  if (c && u && !u->onScreen(c->form())) return;
  // The phase keeps alternating even with nothing selected.
  st.BlinkPhase = st.BlinkPhase ? 0 : 1;
  if (!c) return;
  const ui::PictureRef pic = BlinkPicture(c->tag, st.BlinkPhase);
  // A control whose tag names no look keeps its own picture.
  if (pic.empty()) return;
  c->picture = pic;
  // The blink changes this one picture: only its control is brought in step.
  if (u) u->refreshControl(*c);
}

}  // namespace zephyra::panel
