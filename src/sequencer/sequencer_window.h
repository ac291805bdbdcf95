#pragma once
// The "Sequencer" window: the 8 x 13 matrix, the vertical one-octave keyboard, the clock lamps,
// tempo, range, transpose, the direction lamps, the NEW key and the four transport buttons.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace zephyra {

class SequencerContext;

class Sequencer : public ui::Form {
 public:
  explicit Sequencer(SequencerContext& p);
  ~Sequencer() override;

  SequencerContext& program;

  // ---- controls ------------------------------------------------------------------------------
  ui::Control Seq_Matrix{*this, "Seq_Matrix", ui::Kind::Picture};
  ui::Control Seq_Clr{*this, "Seq_Clr", ui::Kind::Picture};
  ui::Control Seq_Clr_Pic{*this, "Seq_Clr_Pic", ui::Kind::Image};
  ui::Control Seq_Start{*this, "Seq_Start", ui::Kind::Picture};
  ui::Control Seq_Start_Pic{*this, "Seq_Start_Pic", ui::Kind::Image};
  ui::Control Seq_Stop{*this, "Seq_Stop", ui::Kind::Picture};
  ui::Control Seq_Stop_Pic{*this, "Seq_Stop_Pic", ui::Kind::Image};
  ui::Control Seq_Open{*this, "Seq_Open", ui::Kind::Picture};
  ui::Control Seq_Open_Pic{*this, "Seq_Open_Pic", ui::Kind::Image};
  ui::Control Seq_Save{*this, "Seq_Save", ui::Kind::Picture};
  ui::Control Seq_Save_Pic{*this, "Seq_Save_Pic", ui::Kind::Image};
  ui::Control Label_Tempo{*this, "Label_Tempo", ui::Kind::Label};
  ui::Control Seq_Tempo_Label{*this, "Seq_Tempo_Label", ui::Kind::Label};
  ui::Control Label_Bpm{*this, "Label_Bpm", ui::Kind::Label};
  ui::Control Seq_Tempo{*this, "Seq_Tempo", ui::Kind::HScroll};
  ui::Control Label_Slow{*this, "Label_Slow", ui::Kind::Label};
  ui::Control Label_Fast{*this, "Label_Fast", ui::Kind::Label};
  ui::Control Label_Range{*this, "Label_Range", ui::Kind::Label};
  ui::Control Seq_Range{*this, "Seq_Range", ui::Kind::Combo};
  ui::Control Label_Trans{*this, "Label_Trans", ui::Kind::Label};
  ui::Control Seq_Trans{*this, "Seq_Trans", ui::Kind::Combo};
  ui::Control Label_Direction{*this, "Label_Direction", ui::Kind::Label};
  ui::Control Label_Velocity{*this, "Label_Velocity", ui::Kind::Label};

  // Control arrays: keys 0 (bottom, C) .. 12 (top, C), clock lamps 0..7, the direction lamps
  // 0, 1, 2, 7, 8, 9 with their labels, and the seven lamp pictures of the window.
  ui::Control& Seq_Keys(int k) { return *keys_.at(static_cast<std::size_t>(k)); }
  ui::Control& Seq_Clock(int i) { return *clock_.at(static_cast<std::size_t>(i)); }
  ui::Control& Seq_Directions(int index);
  ui::Control& Seq_Direction_Label(int index);
  ui::Control& Seq_Pics(int i) { return *pics_.at(static_cast<std::size_t>(i)); }
  ui::Control& Seq_Legend(int i) { return *legend_.at(static_cast<std::size_t>(i)); }  // "63", "127", "0"

  // ---- operations other parts call -----------------------------------------------------------
  // Everything the window does when it is created (positions, lists, tempo, direction, MIDI).
  void Form_Load();
  // Paints every cell of the matrix from SeqCells.
  void Seq_Redraw();
  // The direction lamps' initial look: element 0 lit, the others unlit.
  void Seq_Pics_();
  // Sets the caption from SeqTitleName.
  void ShowTitle();
  // The start button raised (face and icon).
  void RaiseStartButton();
  // The lamp picture a cell value shows (Seq_Pics 2 for 127, 3 for 63, else 0).
  static ui::PictureRef CellPicture(int value);
  // Paints one cell of the matrix.
  void PaintCell(int index);

  // ---- event handlers ------------------------------------------------------------------------
  void Form_QueryUnload(bool& cancel);
  void Form_Unload();
  void Form_KeyDown(ui::KeyEvent& e);
  void Seq_Matrix_MouseDown(const ui::MouseEvent& e);
  void Seq_Keys_MouseDown(int k, const ui::MouseEvent& e);
  void Seq_Keys_MouseUp(int k, const ui::MouseEvent& e);
  void Seq_Range_Click();
  void Seq_Trans_Click();
  void Seq_Tempo_Change();
  void Seq_Directions_Click(int index);
  void Seq_Start_Click();
  void Seq_Stop_Click();
  void Seq_Open_Click();
  void Seq_Save_Click();
  void Seq_Clr_MouseDown(const ui::MouseEvent& e);
  void Seq_Clr_MouseUp(const ui::MouseEvent& e);

  // Selects a range or transpose item as the user would (the list's handler runs).
  void SelectRange(int index);
  void SelectTranspose(int index);

 private:
  void pressButton(ui::Control& face, ui::Control& icon);
  void releaseButton(ui::Control& face, ui::Control& icon);
  std::vector<std::unique_ptr<ui::Control>> keys_, clock_, dirs_, dirLabels_, pics_, legend_;
};

// "Sequencer" or "Sequencer - " + the title name in upper case.
std::string SeqWindowCaption(const SequencerContext& p);

// The window as the menu entry shows it: created (and loaded) when needed, then shown.
// "Not enough memory to display the Sequencer Window." when the creation runs out of memory.
void ShowSequencer(SequencerContext& p);
// The window's state without showing it (what the clock needs when the window is closed).
Sequencer& LoadSequencerWindow(SequencerContext& p);

}  // namespace zephyra
