/*
 * Plays a drawn or built-in curve as a slow modulation, sending one level per slot to a tone
 * parameter, a patch value, the mixer balance or as notes. BuildCurve or the mouse sets OscBase,
 * OscRecompute applies amplitude and offset to give OscShape and the lines on screen, and playSlot
 * sends from OscShape. Levels are picture coordinates with 0 at the top, so the value sent is 127
 * minus the level. A timer drives OscTick, which compares elapsed time with the slots already
 * played. Form_Load must run before the window is used, and ShowOscillator sees to that.
 */
#include "sequencer/oscillator.h"

#include <algorithm>
#include <cmath>

#include "midi/midi_out.h"
#include "platform/pictures.h"
#include "sequencer/sequencer_context.h"
#include "tone/patch_params.h"
#include "tone/sysex.h"
#include "tone/tone_params.h"

namespace zephyra {

using pictures::LedColor;

namespace {

// To the nearest integer, halves to even.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

using ui::place;

void line(ui::Control& c, int x1, int y1, int x2, int y2) {
  c.left = x1;
  c.top = y1;
  c.x2 = x2;
  c.y2 = y2;
}

void valueLabel(ui::Control& c, int left, int top, int width) {
  place(c, left, top, width, 15);
  c.backColor = ui::colors::Black;
  c.foreColor = ui::colors::Green;
  c.alignment = 2;
  c.border = true;
  c.borderColor = ui::rgb(96, 96, 96);
  c.fontSize = 7.5;
}

constexpr ui::Color SlotColor = ui::colors::Cyan;
constexpr ui::Color ConnectorColor = ui::rgb(40, 110, 255);
constexpr ui::Color GridColor = ui::rgb(70, 70, 70);
constexpr ui::Color MarkColor = ui::rgb(128, 128, 128);
constexpr ui::Color CursorColor = ui::colors::Green;

// Where an unused connector waits, outside the curve.
void park(ui::Control& c, int index) {
  line(c, 130, index, 137, index);
  c.visible = false;
}

}  // namespace

// Built once, on first use. Combo1 is filled from this list in the same order, and Combo1_Click
// uses the chosen index to look up the code here, so the two must stay parallel.
const std::vector<OscDestination>& OscDestinations() {
  static const std::vector<OscDestination> list = [] {
    // The labelled tone parameters in their list order, then the mixer fade, the two labelled
    // patch values and the notes.
    std::vector<OscDestination> v(LabelledParamCount);
    // offerAt is the parameter's place in the list, negative when it is not offered. The places
    // must be distinct and below LabelledParamCount, since the vector is sized for exactly that
    // many.
    for (const ToneParam& t : ToneParams)
      if (t.offerAt >= 0) v[static_cast<std::size_t>(t.offerAt)] = {std::string(t.label), t.index};
    v.push_back({"Mixer DCO1 <-> DCO2", OscTargetMixerFade});
    v.push_back({std::string(PatchParams[patchparam::PortaTime].label), OscTargetPortaTime});
    v.push_back({std::string(PatchParams[patchparam::BendLfo].label), OscTargetBendLfo});
    v.push_back({"MIDI notes", OscTargetNotes});
    return v;
  }();
  return list;
}

// ---- the window -----------------------------------------------------------------------------------

Oscillator::Oscillator(SequencerContext& p) : ui::Form("Oscillator", "Oscillator"), program(p) {
  zoomable = true;  // grows with Windows > Zoom
  border = Border::Dialog;
  width = OscWidth;
  height = OscHeight;
  backColor = ui::colors::DarkGrey;
  picture = {OscPanelPicture, -1};
  p.ui().pictures.add(OscPanelPicture, -1, OscWidth, OscHeight);

  // Line1 holds two sets: the first OscSlots lines are the slots, the second half the vertical
  // connectors between them.
  for (int i = 0; i < 2 * OscSlots; ++i) {
    Line1(i).container = &Picture1;
    Line1(i).borderColor = i < OscSlots ? SlotColor : ConnectorColor;
  }
  for (int i = 0; i < OscSlots - 1; ++i) {
    VLine(i).container = &Picture1;
    VLine(i).borderColor = GridColor;
  }
  for (int i = 0; i < 10; ++i) {
    auto c = std::make_unique<ui::Control>(*this, "Osc_Wave", ui::Kind::Picture, i);
    c->picture = ref(LedColor::Off);
    c->transparent = true;
    c->tabStop = false;
    c->onClick = [this, i] { Osc_Wave_Click(i); };
    c->onDblClick = [this, i] { Osc_Wave_DblClick(i); };
    wave_.push_back(std::move(c));
  }
  for (ui::Control* c : {&HLine, &ZLine1, &ZLine2, &TimeLine}) c->container = &Picture1;
  HLine.borderColor = MarkColor;
  ZLine1.borderColor = MarkColor;
  ZLine2.borderColor = MarkColor;
  TimeLine.borderColor = CursorColor;

  // Created stopped; only Osc_Start_Click enables it.
  Timer_Osc = p.host.createTimer();
  Timer_Osc->setEnabled(false);
  Timer_Osc->setInterval(500);
  Timer_Osc->onTick = [this] { OscTick(); };

  Picture1.backColor = ui::colors::Black;
  Picture1.tabStop = false;
  Picture1.onMouseMove = [this](const ui::MouseEvent& m) { Picture1_MouseMove(m); };
  Picture1.onMouseUp = [this](const ui::MouseEvent& m) { Picture1_MouseUp(m); };
  for (ui::Control* s : {&VScrollDelta, &VScrollA, &Osc_Time}) s->smallChange = 1;
  // Both events share a handler, here and for the next two scroll bars, so that the curve follows
  // a drag as well as its final position.
  VScrollDelta.onChange = VScrollDelta.onScroll = [this] { VScrollDelta_Change(); };
  VScrollA.onChange = VScrollA.onScroll = [this] { VScrollA_Change(); };
  Osc_Time.onChange = Osc_Time.onScroll = [this] { Osc_Time_Change(); };
  Combo1.onClick = [this] { Combo1_Click(); };
  Osc_Invert.onClick = [this] { Osc_Invert_Click(); };
  Osc_Invert.transparent = true;
  Osc_Invert.tabStop = false;

  for (auto [face, icon, pic] : {std::tuple{&Osc_Start, &Osc_Start_Pic, "Start_Enabled"},
                                 std::tuple{&Osc_Stop, &Osc_Stop_Pic, "Stop_Enabled"}}) {
    pictures::DressButton(*face, *icon, {pic, -1});
    // The handler outlives this loop, so it captures copies of the two pointers instead of the
    // loop's own bindings.
    ui::Control* f = face;
    ui::Control* ic = icon;
    face->onMouseDown = [this, f, ic](const ui::MouseEvent&) { Osc_Button_MouseDown(*f, *ic); };
  }
  Osc_Start.onClick = [this] { Osc_Start_Click(); };
  Osc_Stop.onClick = [this] { Osc_Stop_Click(); };
  Osc_Stop.onMouseUp = [this](const ui::MouseEvent&) { Osc_Stop_MouseUp(); };

  onUnload = [this] { Form_Unload(); };
}

Oscillator::~Oscillator() = default;

std::vector<std::unique_ptr<ui::Control>> Oscillator::makeLines(ui::Form& f, const char* name, int n) {
  std::vector<std::unique_ptr<ui::Control>> v;
  for (int i = 0; i < n; ++i) v.push_back(std::make_unique<ui::Control>(f, name, ui::Kind::Line, i));
  return v;
}

// Fills the destination list and places the controls. Form_Load calls it before SelectDestination,
// which needs the items.
void Oscillator::Osc_Pics() {
  Combo1.items.clear();
  for (const OscDestination& d : OscDestinations()) Combo1.items.push_back(d.item);
  place(Picture1, 96, 3, 132, 132);
  place(VScrollDelta, 9, 22, 15, 100);
  place(VScrollA, 37, 22, 15, 100);
  place(Osc_Time, 66, 22, 15, 100);
  valueLabel(Label3, 3, 125, 27);
  valueLabel(Label4, 31, 125, 27);
  valueLabel(Label1, 60, 125, 27);
  place(Combo1, 233, 25, 147, 21);
  Combo1.backColor = ui::colors::White;
  valueLabel(Label2, 304, 3, 34);
  place(Osc_Invert, 234, 52, 14, 14);
  // Two columns of five: even waves on the left, odd on the right. Wave 7 lands at x 311, y 74 +
  // 16 * 3 = 122.
  for (int i = 0; i < 10; ++i) place(Osc_Wave(i), i % 2 == 0 ? 234 : 311, 74 + 16 * (i / 2), 14, 14);
  place(Osc_Start, 133, 138, 22, 22);
  place(Osc_Stop, 163, 138, 22, 22);
}

// Resets the whole window on each opening, because the form object survives being closed.
void Oscillator::Form_Load() {
  open_ = true;
  width = OscWidth;
  height = OscHeight;
  OscLevel = 63;
  OscSlot = 0;
  Timer_Osc->setEnabled(false);
  // The slots flat at the middle, the grid, the connectors parked.
  for (int i = 0; i < OscSlots; ++i) {
    line(Line1(i), OscSlotWidth * i, 63, OscSlotWidth * i + OscSlotWidth, 63);
    park(Line1(i + OscSlots), i + OscSlots);
  }
  for (int i = 0; i < OscSlots - 1; ++i) line(VLine(i), OscSlotWidth * i + OscSlotWidth, 0, OscSlotWidth * i + OscSlotWidth, 127);
  line(TimeLine, 0, 0, 0, 127);
  line(ZLine1, 0, 127, 131, 127);  // level 0
  line(ZLine2, OscSlots * OscSlotWidth, 0, OscSlots * OscSlotWidth, 127);  // the end of the cycle
  // The invert switch starts off.
  Osc_Invert.tag = "0";
  Osc_Invert.picture = ref(LedColor::Off);
  // Offset, amplitude and time with their handlers (top = highest value).
  VScrollDelta.min = 64;
  VScrollDelta.max = -64;
  VScrollDelta.largeChange = 8;
  VScrollDelta.value = 0;
  VScrollA.min = 127;
  VScrollA.max = 0;
  VScrollA.largeChange = 8;
  VScrollA.value = 64;
  Osc_Time.min = 999;
  Osc_Time.max = 0;
  Osc_Time.largeChange = 50;
  Osc_Time.value = 500;
  // The handlers are called directly to bring captions, zero line and timer interval in step with
  // the values. All three values are set first, as recomputing the curve reads both amplitude and
  // offset.
  VScrollDelta_Change();
  VScrollA_Change();
  Osc_Time_Change();
  Osc_Pics();
  for (ui::Control* f : {&Osc_Start, &Osc_Stop}) f->picture = {"Button_Up3D", -1};
  for (ui::Control* ic : {&Osc_Start_Pic, &Osc_Stop_Pic}) ic->left = ic->top = 3;
  Label2.caption.clear();
  // Comes after the invert switch is cleared, so the first curve arrives upright; it also replaces
  // whatever OscBase held from the last opening.
  Osc_Wave_Click(0);
  SelectDestination(0);
}

void Oscillator::Form_Unload() {
  Timer_Osc->setEnabled(false);
  // Makes the next ShowOscillator run Form_Load again.
  open_ = false;
  // The form stays for the next opening, which loads it afresh.
}

// ---- curves -------------------------------------------------------------------------------------

void Oscillator::BuildCurve(int k) {
  OscCurve& b = OscBase;
  // A reference, so the ramps and the random curve leave their last level in OscLevel. Random
  // picks up from there for its first slot.
  int& y = OscLevel;
  switch (k) {
    case 0:  // Sawtooth 1: two ramps of nine slots
      y = 96;
      for (auto& s : b) {
        // From 96 in steps of 7 the ninth slot starts at 40; the next would start at 33, below 38,
        // so the ramp begins again.
        if (y < 38) y = 96;
        s = {y, y - 7};
        y -= 7;
      }
      break;
    case 1:  // Sawtooth 2: one ramp over the cycle
      y = 96;
      for (auto& s : b) {
        s = {y, y - 4};
        y -= 4;
      }
      break;
    case 2:  // Square
      // With amplitude 64 and offset 0, level 96 is sent as 32 and level 32 as 96, so the low half
      // of the square comes first.
      for (int i = 0; i < OscSlots; ++i) b[static_cast<std::size_t>(i)] = i < 9 ? std::array{96, 96} : std::array{32, 32};
      break;
    case 3:  // Triangle
      y = 96;
      for (int i = 0; i < OscSlots; ++i) {
        const int step = i < 9 ? -7 : 7;
        b[static_cast<std::size_t>(i)] = {y, y + step};
        y += step;
      }
      break;
    case 4:  // Sine 1
    case 5: {  // Sine 2: rectified
      auto level = [k](int i) {
        // The angle is in radians, about 0.354 per slot. Slot 0 gives level 31 and slot 9, near
        // half a turn, gives 95; in the rectified form slot 9 is back at 31.
        const double c = std::cos(i * 45.0 / 127.0);
        return roundEven(63.0 - 32.0 * (k == 5 ? std::fabs(c) : c));
      };
      for (int i = 0; i < OscSlots; ++i) b[static_cast<std::size_t>(i)] = {level(i), level(i + 1)};
      break;
    }
    case 6:  // Pulse
      for (int i = 0; i < OscSlots; ++i) b[static_cast<std::size_t>(i)] = i == 0 ? std::array{32, 32} : std::array{96, 96};
      break;
    case 7:  // Pulses
      for (int i = 0; i < OscSlots; ++i)
        b[static_cast<std::size_t>(i)] = i % 2 == 0 ? std::array{32, 32} : std::array{96, 96};
      break;
    case 9:  // Random: each slot starts where the previous one ended
      for (auto& s : b) {
        const int start = y;
        y = roundEven(127.0 - 127.0 * program.host.random());
        s = {start, y};
      }
      break;
    default: break;  // 8 Custom: the drawn curve
  }
}

// Scales OscBase around level 64, which always lands on 63 - d before clamping. With a = 127 and d
// = 0, level 96 becomes 190.5 + 63 - 127 = 126.5, floored to 126. Amplitude 0 gives a flat line.
// OscBase itself is untouched, so peaks clipped here return when the amplitude is lowered.
void Oscillator::OscRecompute() {
  const int a = VScrollA.value, d = VScrollDelta.value;
  for (int i = 0; i < OscSlots; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double s = OscBase[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] * (a / 64.0) + 63 - a - d;
      OscShape[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = std::clamp(static_cast<int>(std::floor(s)), 0, 127);
    }
    Line1(i).top = OscShape[static_cast<std::size_t>(i)][0];
    Line1(i).y2 = OscShape[static_cast<std::size_t>(i)][1];
  }
  CheckVLines();
}

void Oscillator::CheckVLines() {
  // A staircase: every slot flat at its start level, joined by vertical connectors.
  Line1(0).y2 = Line1(0).top;
  // Goes left to right because each comparison needs the previous slot already flattened; only
  // then is prev.y2 that slot's level.
  for (int i = 1; i < OscSlots; ++i) {
    ui::Control& cur = Line1(i);
    const ui::Control& prev = Line1(i - 1);
    cur.y2 = cur.top;
    ui::Control& conn = Line1(i + OscSlots);
    // A connector is drawn only where adjoining slots differ in level; otherwise it is parked out
    // of sight.
    if (cur.top != prev.y2 && cur.left == prev.x2) {
      line(conn, cur.left, cur.top, cur.left, prev.y2);
      conn.visible = true;
    } else {
      park(conn, i);
    }
  }
}

// ---- events -------------------------------------------------------------------------------------

void Oscillator::SelectDestination(int listIndex) {
  Combo1.listIndex = listIndex;
  if (listIndex >= 0 && listIndex < static_cast<int>(Combo1.items.size()))
    Combo1.text = Combo1.items[static_cast<std::size_t>(listIndex)];
  // Called directly so that a selection made from code sets OscTarget just as a click does.
  Combo1_Click();
}

void Oscillator::Combo1_Click() {
  const auto& list = OscDestinations();
  if (Combo1.listIndex >= 0 && Combo1.listIndex < static_cast<int>(list.size()))
    OscTarget = list[static_cast<std::size_t>(Combo1.listIndex)].code;
  // The shortest allowed interval depends on the destination's message size, so a new destination
  // may need another one. When the interval stays the same, the running clock is left alone.
  if (Timer_Osc->interval() != TickIntervalMs()) Osc_Time_Change();
}

// Returns the interval asked for, lengthened if the messages of one slot would take longer than
// that on the wire. Zero stays zero, and OscTick then plays nothing.
int Oscillator::TickIntervalMs() const {
  const int ms = std::max(0, Osc_Time.value);
  if (ms == 0 || program.midiOut.pacing == platform::OutPacing::Fast) return ms;
  // A note takes 3 bytes, one parameter message 10, and the mixer fade sends two of those.
  const int bytes = OscTarget == OscTargetNotes ? 3 : OscTarget == OscTargetMixerFade ? 20 : 10;
  const auto wireUs = static_cast<int>(bytes * platform::PacedQueue::WireUsPerByte);
  // Rounds up to whole milliseconds. At 320 µs a byte, the standard MIDI rate, the fade's 6400 µs
  // become 7 ms.
  return std::max(ms, (wireUs + 999) / 1000);
}

// Order matters: the curve is built, then inverted if the switch is on, and only then shaped for
// display and sending.
void Oscillator::Osc_Wave_Click(int k) {
  if (k < 0 || k >= 10) return;
  for (int i = 0; i < 10; ++i) Osc_Wave(i).picture = ref(i == k ? LedColor::Green : LedColor::Off);
  BuildCurve(k);
  // A built-in curve arrives inverted while the switch is on; the Custom curve is already the
  // one the user sees (it was drawn, or inverted, as shown).
  if (Osc_Invert.tag == "1" && k != 8)
    for (auto& s : OscBase)
      for (int& b : s) b = 127 - b;
  OscRecompute();
}

void Oscillator::Osc_Wave_DblClick(int k) {
  if (k != 8) return;
  // Clears the custom curve to level 64, the one level that amplitude does not move.
  for (auto& s : OscBase) s = {64, 64};
  OscRecompute();
}

// Inverts the curve in place, including a drawn one, then flips the switch. Mapping b to 127 - b
// twice restores it: 96 becomes 31 and then 96 again.
void Oscillator::Osc_Invert_Click() {
  for (auto& s : OscBase)
    for (int& b : s) b = 127 - b;
  OscRecompute();
  if (Osc_Invert.tag == "1") {
    Osc_Invert.tag = "0";
    Osc_Invert.picture = ref(LedColor::Off);
  } else {
    Osc_Invert.tag = "1";
    Osc_Invert.picture = ref(LedColor::Yellow);
  }
}

void Oscillator::VScrollA_Change() {
  Label4.caption = std::to_string(VScrollA.value);
  OscRecompute();
}

void Oscillator::VScrollDelta_Change() {
  Label3.caption = std::to_string(VScrollDelta.value);
  // Marks where level 64 of the unscaled curve falls, the axis that the amplitude scales around.
  line(HLine, 0, 63 - VScrollDelta.value, 131, 63 - VScrollDelta.value);
  OscRecompute();
}

void Oscillator::Osc_Time_Change() {
  Label1.caption = std::to_string(Osc_Time.value);
  // Has to precede startClock, which reads the interval back from the timer.
  Timer_Osc->setInterval(TickIntervalMs());
  // A new countdown: the slots go on from here at the new interval.
  startClock(slotsPlayed_);
}

// Draws while a button is held. The level goes into the slot's line first; then all lines are read
// back and converted to OscBase, so the curve as shown, clipping included, becomes the new base.
void Oscillator::Picture1_MouseMove(const ui::MouseEvent& m) {
  if (m.button == 0) return;
  const int a = VScrollA.value, d = VScrollDelta.value;
  // The inverse of the shaping divides by the amplitude: no drawing at 0.
  if (a == 0) return;
  if (m.button & ui::LeftButton) {
    const int y = std::clamp(m.y, 0, 127);
    Label2.caption = std::to_string(127 - y);
    if (m.x >= 0) {
      // Positions right of the last slot draw into the last slot; those left of the picture are
      // ignored.
      const int k = std::min(m.x / OscSlotWidth, OscSlots - 1);
      Line1(k).top = y;
    }
  }
  for (int i = 0; i < OscSlots; ++i) {
    auto& shape = OscShape[static_cast<std::size_t>(i)];
    shape = {Line1(i).top, Line1(i).y2};
    // Undoes OscRecompute's scaling: with a = 64 and d = 0, a drawn level of 95 gives (95 + 64 + 0
    // - 63) / 64 * 64 = 96, which shapes back to 95.
    for (int c = 0; c < 2; ++c)
      OscBase[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
          roundEven((shape[static_cast<std::size_t>(c)] + a + d - 63) / static_cast<double>(a) * 64.0);
  }
  CheckVLines();
}

void Oscillator::Picture1_MouseUp(const ui::MouseEvent&) {
  // Lights the Custom lamp, as the curve may no longer match a built-in one.
  for (int i = 0; i < 10; ++i) Osc_Wave(i).picture = ref(i == 8 ? LedColor::Blue : LedColor::Off);
}

void Oscillator::Osc_Button_MouseDown(ui::Control& face, ui::Control& icon) {
  face.picture = {"Button_Dn3D", -1};
  icon.left = icon.top = 4;
}

void Oscillator::Osc_Stop_MouseUp() {
  for (ui::Control* f : {&Osc_Start, &Osc_Stop}) f->picture = {"Button_Up3D", -1};
  for (ui::Control* ic : {&Osc_Start_Pic, &Osc_Stop_Pic}) ic->left = ic->top = 3;
}

// The first slot goes out at once instead of one interval later. slotsPlayed_ stays 0, so OscTick
// counts the next slot as number 1, due one interval after the start.
void Oscillator::Osc_Start_Click() {
  OscSlot = 0;
  startClock(0);
  playSlot(clockStartUs_);
  program.host.doEvents();
  Timer_Osc->setEnabled(true);
  // Start has no mouse-up handler, so its face and icon are raised here.
  Osc_Start.picture = {"Button_Up3D", -1};
  Osc_Start_Pic.left = Osc_Start_Pic.top = 3;
}

void Oscillator::Osc_Stop_Click() {
  // Notes started in "MIDI notes" mode keep sounding.
  Timer_Osc->setEnabled(false);
  TimeLine.left = TimeLine.x2 = 0;
  OscSlot = 0;
}

// ---- ticks and sending --------------------------------------------------------------------------

void Oscillator::startClock(std::int64_t slotsBefore) {
  SequencerContext& p = program;
  clockMs_ = Timer_Osc->interval();
  slotsPlayed_ = slotsBefore;
  // Moves the start back by the slots already played, so the next falls one full interval from
  // now. With 4 slots of 500 ms played and the time at 10000, the start is 8000 and slot 5 is due
  // at 10500. The output clock gets the same shift in microseconds.
  clockStartMs_ = p.host.nowMs() - slotsBefore * clockMs_;
  clockStartUs_ = p.midiOut.devices.outClockUs() - slotsBefore * clockMs_ * 1000;
}

// Derives the number of slots due from elapsed time rather than from the number of ticks, so late
// or lost ticks do not slow the curve.
void Oscillator::OscTick() {
  SequencerContext& p = program;
  if (clockMs_ <= 0) return;
  // The slots that have come due by now; after a long stall (a box, a frozen window) the clock
  // goes on from the latest one rather than playing the missed ones in a burst.
  constexpr std::int64_t MaxCatchUpMs = 100;
  // At least 16 slots may be caught up, or 100 ms worth if that is more: 25 at 4 ms, 16 at 500 ms.
  const std::int64_t MaxCatchUp = std::max<std::int64_t>(16, MaxCatchUpMs / clockMs_);
  const std::int64_t due = (p.host.nowMs() - clockStartMs_) / clockMs_;
  // Leaves just one slot to play. The skipped ones do not advance OscSlot, so the curve resumes
  // where it stopped.
  if (due - slotsPlayed_ > MaxCatchUp) slotsPlayed_ = due - 1;
  // The timer is checked on each pass, so stopping it also ends a catch-up run.
  while (slotsPlayed_ < due && Timer_Osc->enabled()) {
    ++slotsPlayed_;
    // Each slot is stamped with its own place on the time grid, not with the moment this tick
    // happened to run.
    playSlot(clockStartUs_ + slotsPlayed_ * clockMs_ * 1000);
  }
  p.host.doEvents();
}

void Oscillator::playSlot(std::int64_t dueUs) {
  SequencerContext& p = program;
  const int slot = std::clamp(OscSlot, 0, OscSlots - 1);
  TimeLine.left = TimeLine.x2 = OscSlotWidth * slot;
  // Only the start level of a slot is sent; its end level plays no part here.
  const int v = 127 - OscShape[static_cast<std::size_t>(slot)][0];
  Label2.caption = std::to_string(v);
  {
    // The braces end this object's life right after the one send it applies to.
    MidiOut::DueTime at(p.midiOut, dueUs);
    if (OscTarget == OscTargetNotes) {
      MIDI_SendNote(p.midiOut, v, 127);
    } else {
      OscSendValue(v);
    }
  }
  // Wraps to slot 0 after the last one.
  OscSlot = slot > OscSlots - 2 ? 0 : slot + 1;
}

void Oscillator::OscSendValue(int v) {
  SequencerContext& p = program;
  // Both settings must be on for parameter messages. Notes do not pass this check, as playSlot
  // sends them directly.
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  v = std::clamp(v, 0, 127);
  auto send = [&p](const jx8p::Header& header, int number, int value) {
    MIDI_SendSysEx(p.midiOut, ComposeParamMessage(header, number, value));
  };
  switch (OscTarget) {
    case OscTargetMixerFade:
      // The two values always add up to 127, so one oscillator falls as the other rises: 100 goes
      // with 27.
      send(p.tone.ToneIprHeader, 28, v);
      send(p.tone.ToneIprHeader, 29, 127 - v);
      break;
    case OscTargetPortaTime: send(p.tone.PatchIprHeader, patchparam::PortaTime, v); break;
    case OscTargetBendLfo: send(p.tone.PatchIprHeader, patchparam::BendLfo, v); break;
    default:
      // Codes 0 to 89 are sent as tone parameter numbers; any other code sends nothing.
      if (OscTarget >= 0 && OscTarget < 90) send(p.tone.ToneIprHeader, OscTarget, v);
      break;
  }
}

// ---- opening ------------------------------------------------------------------------------------

Oscillator& ShowOscillator(SequencerContext& p) {
  // The window is created once and kept in the context. If it is already open it is only shown
  // again, so its curve and running clock are not reset.
  if (!p.oscillator) p.oscillator = std::make_unique<Oscillator>(p);
  Oscillator& w = *p.oscillator;
  if (!w.isOpen()) w.Form_Load();
  p.ui().show(w);
  return w;
}

void Menu_MIDI_Osc_Click(SequencerContext& p) { ShowOscillator(p); }

}  // namespace zephyra
