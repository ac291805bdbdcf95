#pragma once
// The picture store's shared picture arrays: their names and, for each array, what its indexes
// show. The windows pick pictures by these names; the artwork (hosts/qt/artwork*.cpp) draws
// them by the same names and indexes.
#include <utility>

#include "platform/ui.h"

namespace zephyra::pictures {

// ---- names -----------------------------------------------------------------------------------

inline constexpr const char* Buttons = "Buttons";
inline constexpr const char* Led = "LED";
inline constexpr const char* SeqKeys = "Seq_Keys";
inline constexpr const char* SeqPics = "Seq_Pics";
inline constexpr const char* MksTone = "MksPatch_Tone";
inline constexpr const char* ButtonUp = "Button_Up3D";  // a raised button face
inline constexpr const char* ButtonDown = "Button_Dn3D";  // pressed

// ---- the arrays ------------------------------------------------------------------------------

// "Buttons": the panel elements.
enum class Button {
  LeverLeft = 0,      // a lever with its grip on the left (16 x 16)
  LeverLeftLit = 1,   //   selected
  LeverRight = 2,     // a lever with its grip on the right
  LeverRightLit = 3,  //   selected
  Pointer = 4,        // a knob's pointer (4 x 4)
  PointerLit = 5,     //   selected
  SliderCap = 6,      // a slider cap (16 x 16)
  SliderCapLit = 7,   //   selected
  Knob = 8,           // a knob body (24 x 24)
  Keys = 9,           // the Editor's small keyboard (41 x 20)
  KeysPressed = 10,   //   pressed
};

// "LED": the lamps (14 x 14).
enum class LedColor { Off = 0, Red = 1, Blue = 2, Green = 3, Yellow = 4 };

// "Seq_Keys": the sequencer's keys (38 x 12).
enum class SeqKey { White = 0, Black = 1, WhitePressed = 2, BlackPressed = 3 };

// "Seq_Pics": the sequencer's cell lamps (10 x 10).
enum class SeqPic {
  Unlit = 0,
  Clock = 1,       // the clock lamp
  Full = 2,        // a cell of velocity 127
  Half = 3,        // a cell of velocity 63
  LegendHalf = 4,  // the legend's lamps
  LegendFull = 5,
  LegendOff = 6,
};

// "MksPatch_Tone": the MKS-70 patch window's tone letters (14 x 14).
enum class MksToneIcon { A = 0, B = 1 };

// The help window's own artwork: its logo, and the demonstration panel (Picture4) under the
// elements that the window places; the artwork draws the legends at the same pixels.
inline constexpr const char* HelpLogoPicture = "Help_Logo";
inline constexpr const char* HelpPanelPicture = "Help_Panel";
namespace help_panel {
// Positions of the demonstration elements inside Picture4, pixels (Top values are for value 0).
inline constexpr int PosSwLeft = 36, PosSwBottom = 35;     // Top 35, 25, 15, 5
inline constexpr int TuneLeft = 64, TuneTop = 12;          // the 24 x 24 knob
inline constexpr int SliderLeft = 8, SliderBase = 85;      // Top = 85 - value * 80 \ 127
inline constexpr int SwitchLeft = 104, SwitchBottom = 35;  // Top 35 off, 25 on
inline constexpr int LedLeft0 = 42, LedStep = 20, LedTop = 80;
}  // namespace help_panel

// ---- references ------------------------------------------------------------------------------

inline ui::PictureRef ref(Button b) { return {Buttons, static_cast<int>(b)}; }
inline ui::PictureRef ref(LedColor c) { return {Led, static_cast<int>(c)}; }
inline ui::PictureRef ref(SeqKey k) { return {SeqKeys, static_cast<int>(k)}; }
inline ui::PictureRef ref(SeqPic s) { return {SeqPics, static_cast<int>(s)}; }
inline ui::PictureRef ref(MksToneIcon t) { return {MksTone, static_cast<int>(t)}; }

// A raised button face with its 14 x 14 icon at 3, 3, both drawn transparent and out of the
// tab order.
inline void DressButton(ui::Control& face, ui::Control& icon, ui::PictureRef iconPicture) {
  face.picture = {ButtonUp, -1};
  face.transparent = true;
  face.tabStop = false;
  icon.container = &face;
  ui::place(icon, 3, 3, 14, 14);
  icon.picture = std::move(iconPicture);
  icon.transparent = true;
  icon.tabStop = false;
}

}  // namespace zephyra::pictures
