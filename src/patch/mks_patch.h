#pragma once
// The MKS-70 "Patch Parameter" window: the MKS-70 patch panel with its controls in place. The
// user picks the tone the window shows (A or B), that tone's split point and tone number, and
// turns its UD tune knob; only the UD tune is sent. The other panel controls are drawn but do not
// react.
//
// MksPatchData elements used here: 0..17 the patch name, 20 / 21 the split points of tone A / B
// (note numbers, 21 = A0 .. 108 = C8), 29 / 38 the tone numbers (0..99, shown "1".."100"),
// 32 / 41 the UD tunes (centre 63).
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_controls.h"
#include "platform/ui.h"
#include "tone/patch_params.h"

namespace zephyra {

class PatchContext;

inline constexpr int MksPatchWidth = 332, MksPatchHeight = 421;
inline constexpr const char* MksTestPatchName = "TEST PATCH MKS-70";

// The 88 split point names "A0", "A#0", "B0", "C1" .. "B7", "C8"; entry i is note 21 + i.
const std::vector<std::string>& SplitPointNames();

class MksPatch : public ui::Form {
 public:
  explicit MksPatch(PatchContext& p);
  ~MksPatch() override;

  PatchContext& program;

  // ---- active controls ------------------------------------------------------------------------
  ui::Control Shape1{*this, "Shape1", ui::Kind::Shape};
  ui::Control Patch_Name{*this, "Patch_Name", ui::Kind::TextBox};
  ui::Control Tone_A{*this, "Tone_A", ui::Kind::Picture};
  ui::Control Tone_A_Pic{*this, "Tone_A_Pic", ui::Kind::Image};
  ui::Control Tone_B{*this, "Tone_B", ui::Kind::Picture};
  ui::Control Tone_B_Pic{*this, "Tone_B_Pic", ui::Kind::Image};
  ui::Control Tone_Number{*this, "Tone_Number", ui::Kind::Combo};
  ui::Control Split_Point{*this, "Split_Point", ui::Kind::Combo};
  ui::Control UDTune{*this, "UDTune", ui::Kind::Picture};
  ui::Control UDTune_Knopf{*this, "UDTune_Knopf", ui::Kind::Picture};

  // ---- the panel's other controls, drawn in place ----------------------------------------------
  ui::Control LFO_Mod_Depth{*this, "LFO_Mod_Depth", ui::Kind::Image};
  ui::Control Total_Volume{*this, "Total_Volume", ui::Kind::Image};
  ui::Control Bend_range{*this, "Bend_range", ui::Kind::Image};
  ui::Control AFT_Volume{*this, "AFT_Volume", ui::Kind::Image};
  ui::Control AFT_Brilliance{*this, "AFT_Brilliance", ui::Kind::Image};
  ui::Control Chase_Play{*this, "Chase_Play", ui::Kind::Image};
  ui::Control Chase_Level{*this, "Chase_Level", ui::Kind::Image};
  ui::Control Portamento{*this, "Portamento", ui::Kind::Image};
  ui::Control Portamento_Sw{*this, "Portamento_Sw", ui::Kind::Image};
  ui::Control Chase_Time{*this, "Chase_Time", ui::Kind::Image};
  ui::Control Bender{*this, "Bender", ui::Kind::Image};
  ui::Control AFT_Vibrato{*this, "AFT_Vibrato", ui::Kind::Image};
  ui::Control Hold{*this, "Hold", ui::Kind::Image};
  ui::Control Dual_Detune{*this, "Dual_Detune", ui::Kind::Image};
  ui::Control Dual_Detune_Knopf{*this, "Dual_Detune_Knopf", ui::Kind::Image};
  ui::Control Chromatic_Shift{*this, "Chromatic_Shift", ui::Kind::Image};
  ui::Control Chromatic_Shift_Knopf{*this, "Chromatic_Shift_Knopf", ui::Kind::Image};
  ui::Control UL_Balance{*this, "UL_Balance", ui::Kind::Image};
  ui::Control UL_Balance_Knopf{*this, "UL_Balance_Knopf", ui::Kind::Image};
  // Lamp groups by member number: Key_Mode 0, 1, 2, 3, 4, 8; Chase_Mode 0..2; Key_Assign 0, 1, 2,
  // 4, 5, 6. Null for a member the group does not have.
  ui::Control* Key_Mode(int member) const { return member_(keyMode_, member); }
  ui::Control* Chase_Mode(int member) const { return member_(chaseMode_, member); }
  ui::Control* Key_Assign(int member) const { return member_(keyAssign_, member); }

  // "A" or "B": the tone the window shows.
  std::string MksToneSel = "A";
  // The patch name as the window shows it when no value is on display (at most 18 characters).
  std::string PatchNameText;
  bool isOpen() const { return open_; }
  // The MksPatchData element of the shown tone's UD tune (32 for A, 41 for B).
  int udTuneIndex() const { return MksToneSel == "A" ? mkspatch::UdTuneA : mkspatch::UdTuneB; }
  const panel::Element& udKnob() const { return udKnob_; }

  // ---- operations ------------------------------------------------------------------------------
  void Form_Load();
  // The patch name from elements 0..17; the lists and the knob for the shown tone.
  void ShowMksPatch();
  void Tone_A_Select();
  void Tone_B_Select();
  // The display timer fired: the patch name text comes back.
  void RestorePatchName() { Patch_Name.text = PatchNameText; }

  // ---- events ----------------------------------------------------------------------------------
  void Tone_A_Click();
  void Tone_B_Click();
  void Split_Point_Change();   // typed text
  void Split_Point_Click();    // an entry picked from the list
  void Tone_Number_Change();
  void Tone_Number_Click();
  void Form_KeyDown(ui::KeyEvent& k);
  void Form_Unload();

 private:
  static ui::Control* member_(const std::vector<std::unique_ptr<ui::Control>>& v, int member);
  void build();
  void showTone(int splitElement, int numberElement);
  void storeShown(int splitElement, int numberElement);
  void placeKnob();
  std::vector<std::unique_ptr<ui::Control>> keyMode_, chaseMode_, keyAssign_;
  panel::Element udKnob_;
  bool open_ = false;
};

// The single entry for a changed MKS-70 patch value: stores it and, unless a whole tone is being
// applied, shows a UD tune in cents in the window's name box, restarts the display timer, sends
// it and marks the tone changed.
void SetMksPatchParam(PatchContext& p, int value, int index);
// Sends MksPatchData[index] as an MKS-70 patch parameter message on the control channel when
// MIDI is on and AutoSend = 1.
void SendMksPatchParam(PatchContext& p, int index);
// Redisplays the MKS-70 patch window when it is open.
void ShowMksPatch(PatchContext& p);
// Opens (or brings forward) the MKS-70 patch window.
MksPatch& ShowMksPatchWindow(PatchContext& p);

}  // namespace zephyra
