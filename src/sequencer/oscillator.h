#pragma once
// The "Oscillator" window: a slow, stepped modulation source. A cycle of 18 slots, each with a
// level, is played one slot per tick of Timer_Osc; each tick sends the slot's level to the chosen
// destination (a tone parameter, a patch parameter, the DCO1/DCO2 mixer cross-fade or a note).
// The cycle is one of nine built-in curves or a curve drawn with the mouse, scaled by an
// amplitude, shifted by an offset and optionally inverted. Only the synthesizer changes: the
// tone and the patch values stay as they are.
//
// Levels are display units: y = 0 (top) .. 127 (bottom); the value sent is 127 - y.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

class SequencerContext;

inline constexpr int OscSlots = 18;
inline constexpr int OscSlotWidth = 7;
inline constexpr int OscWidth = 394, OscHeight = 192;
inline constexpr const char* OscPanelPicture = "Osc_Panel";

// The destination codes that are no tone parameter.
inline constexpr int OscTargetMixerFade = 99;  // Mixer DCO1 = v, Mixer DCO2 = 127 - v
inline constexpr int OscTargetPortaTime = 98;  // patch parameter 1
inline constexpr int OscTargetBendLfo = 97;    // patch parameter 5
inline constexpr int OscTargetNotes = 96;      // Note On, level as note number, velocity 127

struct OscDestination {
  std::string item;  // the list text
  int code;          // the OscTarget it selects
};
// Combo1's 27 items in list order; the tone parameters take their labels from the parameter
// table.
const std::vector<OscDestination>& OscDestinations();

// The curve names of Osc_Wave 0..9.
inline constexpr std::array<const char*, 10> OscCurveNames{
    "Sawtooth 1", "Sawtooth 2", "Square", "Triangle", "Sine 1", "Sine 2", "Pulse", "Pulses", "Custom", "Random"};

using OscCurve = std::array<std::array<int, 2>, OscSlots>;  // [slot][0 start, 1 end]

class Oscillator : public ui::Form {
 public:
  explicit Oscillator(SequencerContext& p);
  ~Oscillator() override;

  SequencerContext& program;

  // ---- controls (declaration order is the stacking order) -------------------------------------
  ui::Control Picture1{*this, "Picture1", ui::Kind::Picture};
  ui::Control VScrollDelta{*this, "VScrollDelta", ui::Kind::VScroll};
  ui::Control VScrollA{*this, "VScrollA", ui::Kind::VScroll};
  ui::Control Osc_Time{*this, "Osc_Time", ui::Kind::VScroll};
  ui::Control Label1{*this, "Label1", ui::Kind::Label};  // TIME value
  ui::Control Label2{*this, "Label2", ui::Kind::Label};  // the level last sent or drawn
  ui::Control Label3{*this, "Label3", ui::Kind::Label};  // offset value
  ui::Control Label4{*this, "Label4", ui::Kind::Label};  // amplitude value
  ui::Control Combo1{*this, "Combo1", ui::Kind::Combo};
  ui::Control Osc_Invert{*this, "Osc_Invert", ui::Kind::Picture};
  ui::Control Osc_Start{*this, "Osc_Start", ui::Kind::Picture};
  ui::Control Osc_Start_Pic{*this, "Osc_Start_Pic", ui::Kind::Image};
  ui::Control Osc_Stop{*this, "Osc_Stop", ui::Kind::Picture};
  ui::Control Osc_Stop_Pic{*this, "Osc_Stop_Pic", ui::Kind::Image};

 private:
  // Lines in Picture1, from the bottom of the stack up: the grid, the marks, the curve, the
  // cursor.
  std::vector<std::unique_ptr<ui::Control>> vline_ = makeLines(*this, "VLine", OscSlots - 1);

 public:
  ui::Control ZLine1{*this, "ZLine1", ui::Kind::Line};
  ui::Control ZLine2{*this, "ZLine2", ui::Kind::Line};
  ui::Control HLine{*this, "HLine", ui::Kind::Line};

 private:
  std::vector<std::unique_ptr<ui::Control>> line1_ = makeLines(*this, "Line1", 2 * OscSlots);

 public:
  ui::Control TimeLine{*this, "TimeLine", ui::Kind::Line};

  // Control arrays: Line1 0..17 the slots, 18..35 the connectors; VLine 0..16 the grid;
  // Osc_Wave 0..9 the curve lamps.
  ui::Control& Line1(int i) { return *line1_.at(static_cast<std::size_t>(i)); }
  ui::Control& VLine(int i) { return *vline_.at(static_cast<std::size_t>(i)); }
  ui::Control& Osc_Wave(int i) { return *wave_.at(static_cast<std::size_t>(i)); }

  std::unique_ptr<platform::Timer> Timer_Osc;

  // ---- state -----------------------------------------------------------------------------------
  OscCurve OscBase{};   // the curve before amplitude and offset
  OscCurve OscShape{};  // the curve drawn and sent
  int OscSlot = 0;      // the slot the next tick plays
  int OscTarget = 14;
  int OscLevel = 63;    // the working level the curve builders walk with
  bool isOpen() const { return open_; }

  // ---- operations --------------------------------------------------------------------------------
  void Form_Load();
  void Form_Unload();
  void OscTick();
  void OscRecompute();
  void CheckVLines();
  void Osc_Pics();
  void OscSendValue(int v);
  // OscBase from curve k (0..9; 8 Custom leaves it as it is).
  void BuildCurve(int k);

  // ---- events ------------------------------------------------------------------------------------
  void Combo1_Click();
  void Osc_Wave_Click(int k);
  void Osc_Wave_DblClick(int k);
  void Osc_Invert_Click();
  void VScrollA_Change();
  void VScrollDelta_Change();
  void Osc_Time_Change();
  void Picture1_MouseMove(const ui::MouseEvent& m);
  void Picture1_MouseUp(const ui::MouseEvent& m);
  void Osc_Start_Click();
  void Osc_Stop_Click();
  void Osc_Button_MouseDown(ui::Control& face, ui::Control& icon);
  void Osc_Stop_MouseUp();

  // Selects a destination as the user would (the list's handler runs).
  void SelectDestination(int listIndex);

  // The timer's interval: TIME, but never shorter than one slot's messages take on a MIDI cable
  // when the output paces to one (a mixer fade sends two parameter messages a slot).
  int TickIntervalMs() const;

 private:
  // The clock: slot n of a run is meant for n intervals after its start (on the output's clock),
  // whenever the window thread gets round to it; a tick that comes late plays every slot that
  // has come due since, each with its own moment.
  void startClock(std::int64_t slotsBefore);
  void playSlot(std::int64_t dueUs);
  std::int64_t clockStartMs_ = 0, clockStartUs_ = 0, slotsPlayed_ = 0;
  int clockMs_ = 0;

  static std::vector<std::unique_ptr<ui::Control>> makeLines(ui::Form& f, const char* name, int n);
  std::vector<std::unique_ptr<ui::Control>> wave_;
  bool open_ = false;
};

// "Osc&illator...": shows the oscillator window (loaded afresh when it was closed).
void Menu_MIDI_Osc_Click(SequencerContext& p);
Oscillator& ShowOscillator(SequencerContext& p);

}  // namespace zephyra
