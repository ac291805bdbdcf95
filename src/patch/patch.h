#pragma once
// The JX-8P "Patch Parameter" window: the performance values that travel with a tone (bend
// range, portamento time and switch, key mode, after touch, bend LFO depth, UD tune), edited with
// the panel elements of the programmer and sent as patch parameter messages.
//
// PatchData index: 0 bend range (four-position lever), 1 portamento time (slider), 2 portamento
// switch (two positions), 3 key mode (six lamps), 4 after touch (four lamps), 5 bend LFO depth
// (slider), 6 UD tune (knob, centre 63).
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "panel/panel_controls.h"
#include "platform/ui.h"

namespace zephyra {

class PatchContext;

// Picture store names of the patch windows' own artwork.
inline constexpr const char* PatchPanelPicture = "Patch_Panel";        // 288 x 164
inline constexpr const char* MksPatchPanelPicture = "MksPatch_Panel";  // 332 x 421
inline constexpr int PatchWidth = 288, PatchHeight = 164;

// The lamp values: lamp i of Key_Mode stands for KeyModeValues[i], of After_Touch for
// AfterTouchValues[i]. 3 is never used by either.
inline constexpr std::array<int, 6> KeyModeValues{0, 1, 2, 4, 5, 6};
inline constexpr std::array<int, 4> AfterTouchValues{0, 1, 2, 4};
// The lamp of a value: its position in the table, 0 for a value the table does not hold.
int KeyModeLamp(int value);
int AfterTouchLamp(int value);

// Lever and slider geometry of the window (tops in pixels).
inline constexpr int BendRangeBottom = 58;  // 58, 48, 38, 28
inline constexpr int BendRangeTopmost = 28;
inline constexpr int PortaSwitchOff = 143;  // on: 133
inline constexpr int PatchSliderBase = 108;  // top = 108 - value * 80 \ 127

// The keys of the patch windows' sliders: numeric-pad + / Up +1, numeric-pad - / Down -1,
// PgUp +10, PgDn -10, Home 127, End 0 (kept in 0..127); nullopt for any other key.
std::optional<int> PatchSliderKey(int value, int keyCode);
// The keys of the patch windows' UD tune knobs: numeric-pad + / - by 1, PgUp / PgDn by 10,
// Home 127, End 0, the digit 0 (either keyboard) 63; nullopt for any other key.
std::optional<int> PatchKnobKey(int value, int keyCode);

// Registers the patch windows' own pictures with their sizes.
void RegisterPatchPictures(ui::PictureStore& store);

class Patch : public ui::Form {
 public:
  explicit Patch(PatchContext& p);
  ~Patch() override;

  PatchContext& program;

  ui::Control Pitch_Bend_Range{*this, "Pitch_Bend_Range", ui::Kind::Picture};
  ui::Control Portamento_Time{*this, "Portamento_Time", ui::Kind::Picture};
  ui::Control Portamento_Switch{*this, "Portamento_Switch", ui::Kind::Picture};
  ui::Control Pitch_Bend_LFO{*this, "Pitch_Bend_LFO", ui::Kind::Picture};
  ui::Control UDTune{*this, "UDTune", ui::Kind::Picture};
  ui::Control UDTune_Knopf{*this, "UDTune_Knopf", ui::Kind::Picture};
  ui::Control& Key_Mode(int i) { return *keyMode_.at(static_cast<std::size_t>(i)); }
  ui::Control& After_Touch(int i) { return *afterTouch_.at(static_cast<std::size_t>(i)); }

  // The selected lamp of each group.
  int KeyModeSel = 0;
  int AfterTouchSel = 0;
  // True from Form_Load until the window closes.
  bool isOpen() const { return open_; }

  // Placement, pictures, the open flag, ShowPatch.
  void Form_Load();
  // Every element placed from PatchData; the lamps of the two values lit.
  void ShowPatch();

  // ---- events -----------------------------------------------------------------------------------
  void Form_KeyDown(ui::KeyEvent& k);
  void Form_Unload();
  void Key_Mode_Click(int i);
  void After_Touch_Click(int i);
  void Key_Mode_KeyDown(int i, ui::KeyEvent& k);
  void After_Touch_KeyDown(int i, ui::KeyEvent& k);
  void Pitch_Bend_Range_KeyDown(ui::KeyEvent& k);
  void Pitch_Bend_Range_MouseMove(const ui::MouseEvent& m);
  void Pitch_Bend_Range_MouseUp();
  void Portamento_Switch_Toggle();

  // The bound elements: the two sliders and the knob.
  const panel::Element& timeSlider() const { return elements_[0]; }
  const panel::Element& lfoSlider() const { return elements_[1]; }
  const panel::Element& udKnob() const { return elements_[2]; }

 private:
  void build();
  void showLamps();
  ui::Control& selectionOf(ui::Control& c) { return &c == &UDTune ? UDTune_Knopf : c; }
  void wireFocus(ui::Control& c);
  std::vector<std::unique_ptr<ui::Control>> keyMode_, afterTouch_;
  std::vector<panel::Element> elements_;
  bool open_ = false;
};

// The single entry for a changed patch value: stores it and, unless a whole tone is being
// applied, shows it in the Editor's name display (portamento time and bend LFO depth as 0..99,
// the UD tune in cents), restarts the display timer, sends it and marks the tone changed.
void SetPatchParam(PatchContext& p, int value, int index);
// Sends PatchData[index] as a JX-8P patch parameter message when MIDI is on and AutoSend = 1.
void SendPatchParam(PatchContext& p, int index);
// Redisplays the JX-8P patch window when it is open.
void ShowPatch(PatchContext& p);

// "&Patch...": the JX-8P patch window for the JX-8P, the MKS-70 patch window otherwise.
void Menu_Tone_Patch_Click(PatchContext& p);
// Opens (or brings forward) the JX-8P patch window.
Patch& ShowPatchWindow(PatchContext& p);

// A patch window is going away: its selected element hands the blink back to the Editor.
void Patch_ReleaseSelection(PatchContext& p, ui::Form& f);
// Either patch window closes: its place is remembered when "&Save Positions" is checked, the
// open flags go down and the selection goes back. Closing a window that is not open changes
// nothing (not even the remembered place).
void Patch_Unload(PatchContext& p, ui::Form& f, bool& open);

}  // namespace zephyra
