#pragma once
// "Guided Search" (Tone > Guided Search...): a grid of 9 or 16 candidates grown from the current
// tone. A click on a candidate loads it for listening and plays the check note while the button
// is held (a note held on the Keyboard window sounds it instead) (the arrow keys move between candidates the same way); the user keeps the ones they
// like (the check box under each, or Space), and "Next Generation" grows the next grid from them:
// the kept candidates stay, the others are mutants of a kept one (one kept) or children of two
// kept ones, mutated a little (two or more). Any candidate can be taken into the Editor (Enter,
// a double click) or stored in the Library's selected slot. Closing the window without taking
// one puts back the tone from before listening.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generate/generate_links.h"
#include "generate/tone_making.h"
#include "platform/ui.h"
#include "tone/tone_context.h"

namespace zephyra {

class SearchWindow : public ui::Form {
 public:
  static constexpr int MaxCells = 16;
  SearchWindow(ToneContext& p, GenerateLinks links, GenerateSettings& settings);
  ~SearchWindow() override;

  std::array<std::unique_ptr<ui::Control>, MaxCells> Srch_Cell;  // Picture: the candidate
  std::array<std::unique_ptr<ui::Control>, MaxCells> Srch_Keep;  // CheckBox "Keep"
  ui::Control Srch_Size9{*this, "Srch_Size9", ui::Kind::Option};
  ui::Control Srch_Size16{*this, "Srch_Size16", ui::Kind::Option};
  ui::Control Label_Amount{*this, "Label_Amount", ui::Kind::Label};
  ui::Control Srch_Amount{*this, "Srch_Amount", ui::Kind::HScroll};
  ui::Control Srch_Amount_Text{*this, "Srch_Amount_Text", ui::Kind::Label};
  ui::Control Srch_Next{*this, "Srch_Next", ui::Kind::Button};
  ui::Control Srch_Restart{*this, "Srch_Restart", ui::Kind::Button};
  ui::Control Srch_Take{*this, "Srch_Take", ui::Kind::Button};
  ui::Control Srch_Store{*this, "Srch_Store", ui::Kind::Button};
  ui::Control Srch_Status{*this, "Srch_Status", ui::Kind::Label};

  // ---- commands --------------------------------------------------------------------------------
  // 9 or 16 candidates (a new first generation from the tone the search started from).
  void SetGridSize(int cells);
  // Loads candidate k for listening and plays the note (ended by Release).
  void Audition(int k);
  void Release();
  void ToggleKeep(int k);
  void NextGeneration();
  void StartOver();
  // The auditioned candidate becomes the current tone.
  void Take();
  void StoreInLibrary();

  int cells() const { return cells_; }
  int generation() const { return generation_; }
  const std::vector<ToneArray>& candidates() const { return candidates_; }
  bool kept(int k) const { return Srch_Keep[static_cast<std::size_t>(k)]->value != 0; }
  int auditioned() const { return current_; }
  bool listening() const { return before_.has_value(); }

 private:
  void layout();
  void firstGeneration();
  void showCells();
  void drawCell(int k);
  void showStatus(const std::string& text);
  double amount() const;
  void putBackIfListening();
  void cellKey(int k, ui::KeyEvent& e);

  ToneContext& p_;
  GenerateLinks links_;
  GenerateSettings& settings_;
  int cells_ = 9;
  int generation_ = 1;
  ToneArray origin_{};                  // the tone the search grows from
  std::vector<ToneArray> candidates_;
  int current_ = -1;                    // the candidate listened to last
  std::optional<ToneSnapshot> before_;  // the Editor's tone before listening began
  bool noteOn_ = false;
};

}  // namespace zephyra
