#pragma once
// The mechanics of the programmer-style panel elements: where a slider handle, a lever or a
// knob pointer sits for a value, how a mouse drag and the keys change the value, the blinking
// selection and the shared drag state. The Editor, the patch windows and the help window's
// demonstration elements all use these functions, so that every panel element of the program
// behaves alike.
//
// All geometry is in pixels of the panel picture. A slider handle travels 80 pixels upwards from
// value 0 to value 127; a lever moves 10 pixels per position; a knob pointer (4 x 4) sits on a
// circle of radius 5 around 10, 10 inside its 24 x 24 knob.
#include <functional>
#include <optional>
#include <string>

#include "panel/panel_state.h"
#include "platform/ui.h"
#include "tone/tone_params.h"

namespace zephyra {

class PanelContext;

namespace panel {

enum class ElementKind {
  Slider,   // PanelLook::Slider
  Switch4,  // a lever, four positions
  Switch3,  // a lever, three positions (0..31, 32..63, 64..127)
  Toggle,   // two positions, toggled by a press (VCA_Mode)
  Tune,     // the tune knobs: semitones -12..+12
  Fine,     // the fine knobs: cents -50..+50, raw value steps
};

// ---- geometry --------------------------------------------------------------------------------

// Values above 127 (as read from a file) are placed like 127.
int SliderTop(int base, int value);  // base - value * 80 \ 127
int Switch4Top(int bottom, int value);  // bottom, -10, -20, -30 for 0..31, 32..63, 64..95, 96..127
int Switch3Top(int bottom, int value);  // bottom, -10, -20 for 0..31, 32..63, 64..127
int ToggleTop(int bottom, int value);   // bottom for 0..63, bottom - 10 for 64..127
int ElementTop(ElementKind kind, int base, int value);

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
// The pointer's Left, Top inside the knob for an angle in degrees (90 = top centre, 10, 5).
Point KnobPointer(double degrees);
Point TunePointer(int value);  // 90 + 12 degrees per semitone
Point FinePointer(int value);  // 90 + 3 degrees per cent

// ---- value rules -------------------------------------------------------------------------------

// Keys of a slider: numeric-pad + / Up +1, numeric-pad - / Down -1, PgUp +16, PgDn -16, Home 127,
// End 0; clamped to 0..127. nullopt for any other key.
std::optional<int> SliderKey(int value, int keyCode);
// Keys of a lever: PgUp, numeric-pad +, Up +32; PgDn, numeric-pad -, Down -32; Home 127; End 0.
std::optional<int> SwitchKey(int value, int keyCode);
// The keys that flip a toggle like a mouse press.
bool IsToggleKey(int keyCode);
// 0..63 -> +64, 64..127 -> -64.
int Toggled(int value);
// Keys of a tune knob, on semitones: numeric-pad + / Up / Right +1, - / Down / Left -1, PgUp +6,
// PgDn -6, Home +12, End -12, 0 -> 0; every other key keeps s. Clamped to -12..12.
int TuneKey(int semitones, int keyCode);
// Keys of the fine knob, on the raw value: +1 / -1 as for the tune knob, PgUp +10, PgDn -10,
// Home 127, End 0, 0 -> 63; every other key keeps the value. Clamped to 0..127.
int FineKey(int value, int keyCode);

// Drags. y and x are pixel positions of the mouse relative to the element that got the press.
// A slider: y is relative to the point where the handle was grabbed, which follows the pointer;
// returns the new value 0..127.
int SliderDrag(PanelState& st, int value, int y);
// A lever: v = value - y, clamped to 0..127.
int SwitchDrag(int value, int y);
// The lever's send rule: true when the previous switch drag event was on the same switch and v
// differs from the value recorded then by more than 4. Records index and v.
bool SwitchDragSends(PanelState& st, int index, int v);
// The end of a lever drag: the press recorded the value the synthesizer holds, each send of the
// drag the value sent. A drag ends with a send when the value differs from the one last sent
// (changes of 4 or less are stored but not sent while dragging).
void LeverDragStart(PanelState& st, int index, int value);
void LeverDragSent(PanelState& st, int index, int value);
bool LeverDragEndSends(PanelState& st, int index, int value);
// A tune knob: one semitone per 4 pixels relative to the last knob position; returns the new
// semitones, clamped to -12..12.
int TuneDrag(PanelState& st, int semitones, int x);
// The fine knob: one value step per pixel; returns the new value, clamped to 0..127.
int FineDrag(PanelState& st, int value, int x);

// ---- a panel element bound to one value ------------------------------------------------------

struct Binding {
  std::function<int()> value;         // the stored value
  std::function<void(int)> setParam;  // store, show, send and mark changed (SetToneParam)
  std::function<void(int)> store;     // store only (lever drags, the toggle)
  std::function<void()> send;         // send the stored value (SendToneParam)
  std::function<void()> markChanged;  // the tone (or patch) has unsaved changes
};

struct Element {
  ui::Control* control = nullptr;  // handle, lever or knob body
  ui::Control* pointer = nullptr;  // knobs: the pointer inside the body
  ElementKind kind = ElementKind::Slider;
  int base = 0;    // the Top at the lowest value
  int index = -1;  // the parameter number (the lever send rule tells switches apart by it)
  Binding bind;
};

// Sets the element's Top (or the knob pointer's place) from its value.
void Place(const Element& e);
// A toggle's value flipped, placed, sent and marked changed (its press, or its key).
void Toggle(const Element& e);
// The element's events (for knobs: of the body or the pointer, positions relative to the one
// that received the event).
void MouseDown(PanelContext& p, const Element& e, const ui::MouseEvent& m);
void MouseMove(PanelContext& p, const Element& e, const ui::MouseEvent& m);
void MouseUp(PanelContext& p, const Element& e, const ui::MouseEvent& m);
void KeyDown(PanelContext& p, const Element& e, ui::KeyEvent& k);

// ---- selection and blink ---------------------------------------------------------------------

// The picture an element's control shows while it is not selected: levers Buttons 0 (grip on
// the left) / 2 (on the right), sliders 6, knob bodies 8, lamps LED 0. Empty for None.
ui::PictureRef NormalPicture(PanelLook look);
// Makes a control an element of a look: its tag, its normal picture, drawn transparent.
void Dress(ui::Control& c, PanelLook look);
// The panel's dark grey behind its artwork.
inline constexpr ui::Color PanelBackColor = ui::rgb(40, 40, 42);
// A panel window (the Editor, the patch windows): its border, size in pixels at 100 %, the panel
// colour and its artwork picture; it grows with Windows > Zoom.
void DressPanelWindow(ui::Form& f, ui::Form::Border border, int width, int height, const std::string& artwork);
// A knob's pointer inside its body: at 10, top, 4 x 4, the pointer picture (Buttons 4), the
// look's tag, drawn transparent. Its tab order is the caller's.
void DressPointer(ui::Control& body, ui::Control& pointer, PanelLook look, int top = 5);
// The picture of the picture store for a tag (LookTag) and blink phase: levers Buttons 0/1 and
// 2/3, sliders 6/7, knob pointers 4/5, lamps LED 0/1. Empty for other tags.
ui::PictureRef BlinkPicture(const std::string& tag, int phase);
// The element got the focus: it becomes the selected control.
void Select(PanelContext& p, ui::Control& c);
// The element lost the focus: it gets its phase-0 picture and the last knob position is reset.
void Deselect(PanelContext& p, ui::Control& c);
// Restores the selected element's phase-0 picture (nothing when none is selected).
void RestoreSelectedPicture(PanelContext& p);
// One tick of the blink timer: toggles the phase and shows the selected element's picture.
void BlinkTick(PanelContext& p);

}  // namespace panel
}  // namespace zephyra
