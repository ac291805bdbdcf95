#pragma once
// "Generate" (Tone > Generate...): new tones from the current one and from others, each heard
// the moment it is made.
//  - Mutate: the current tone changed by the amount (each level moves by at most amount x 127,
//    each switch changes with probability amount); locked sections stay; the name stays.
//  - Breed: a child of the parents in the list (the current tone, Library slots, Compare's A and
//    B): each level between the parents', each switch one parent's; the sections marked "Whole"
//    come entire from one parent.
//  - Morph: a slider in the panel's look between A and B; dragging it, the Editor and the
//    synthesizer follow (parameter messages, paced); the release takes the tone.
// Each made tone is taken at once: the tone before it stays for Undo, and the history has it.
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

class GenerateWindow : public ui::Form {
 public:
  GenerateWindow(ToneContext& p, GenerateLinks links, GenerateSettings& settings);
  ~GenerateWindow() override;

  // Mutate.
  ui::Control Gen_Mutate_Head{*this, "Gen_Mutate_Head", ui::Kind::Label};
  ui::Control Label_Amount{*this, "Label_Amount", ui::Kind::Label};
  ui::Control Gen_Amount{*this, "Gen_Amount", ui::Kind::HScroll};
  ui::Control Gen_Amount_Text{*this, "Gen_Amount_Text", ui::Kind::Label};
  ui::Control Gen_Mutate{*this, "Gen_Mutate", ui::Kind::Button};
  ui::Control Label_Lock{*this, "Label_Lock", ui::Kind::Label};
  std::array<std::unique_ptr<ui::Control>, ToneSectionCount> Gen_Lock;
  ui::Control Gen_Line1{*this, "Gen_Line1", ui::Kind::Line};
  // Breed.
  ui::Control Gen_Breed_Head{*this, "Gen_Breed_Head", ui::Kind::Label};
  ui::Control Gen_Parents{*this, "Gen_Parents", ui::Kind::List};
  ui::Control Gen_AddCurrent{*this, "Gen_AddCurrent", ui::Kind::Button};
  ui::Control Gen_AddLibrary{*this, "Gen_AddLibrary", ui::Kind::Button};
  ui::Control Gen_AddAB{*this, "Gen_AddAB", ui::Kind::Button};
  ui::Control Gen_Remove{*this, "Gen_Remove", ui::Kind::Button};
  ui::Control Gen_Clear{*this, "Gen_Clear", ui::Kind::Button};
  ui::Control Gen_Breed{*this, "Gen_Breed", ui::Kind::Button};
  ui::Control Label_Whole{*this, "Label_Whole", ui::Kind::Label};
  std::array<std::unique_ptr<ui::Control>, ToneSectionCount> Gen_Whole;
  ui::Control Gen_Line2{*this, "Gen_Line2", ui::Kind::Line};
  // Morph.
  ui::Control Gen_Morph_Head{*this, "Gen_Morph_Head", ui::Kind::Label};
  ui::Control Gen_SetA{*this, "Gen_SetA", ui::Kind::Button};
  ui::Control Gen_AName{*this, "Gen_AName", ui::Kind::Label};
  ui::Control Gen_SetB{*this, "Gen_SetB", ui::Kind::Button};
  ui::Control Gen_BName{*this, "Gen_BName", ui::Kind::Label};
  ui::Control Gen_FromCompare{*this, "Gen_FromCompare", ui::Kind::Button};
  ui::Control Gen_Morph{*this, "Gen_Morph", ui::Kind::Picture};      // the slider's panel
  ui::Control Gen_Morph_Cap{*this, "Gen_Morph_Cap", ui::Kind::Image};  // its cap
  ui::Control Gen_Morph_Text{*this, "Gen_Morph_Text", ui::Kind::Label};
  ui::Control Gen_Status{*this, "Gen_Status", ui::Kind::Label};

  // ---- commands --------------------------------------------------------------------------------
  void Mutate();
  void Breed();
  void AddCurrent();
  void AddLibrary();
  void AddAB();
  void RemoveParent();
  void ClearParents();
  void SetA();
  void SetB();
  void FromCompare();
  // Places the slider at a position 0..1000 (per mille from A to B) as a drag does: the tone
  // follows, paced; `done` ends the move (the tone is taken, the history has it).
  void MorphTo(int perMille, bool done);

  const std::vector<NamedTone>& parents() const { return parents_; }
  int morphPosition() const { return morphAt_; }
  bool morphing() const { return morphBefore_.has_value(); }
  const PacedToneFollower* follower() const { return follower_.get(); }

  // The slider's geometry: the groove runs from GrooveLeft to GrooveLeft + GrooveWidth.
  static constexpr int GrooveLeft = 28, GrooveWidth = 468, SliderTop = 0, CapSize = 16;

 private:
  void layout();
  void syncSettings();
  void showStatus(const std::string& text);
  void showParents();
  void showMorph();
  void drawSlider();
  int perMilleAt(int x) const;
  void morphMouse(const ui::MouseEvent& e, bool done);

  ToneContext& p_;
  GenerateLinks links_;
  GenerateSettings& settings_;
  std::vector<NamedTone> parents_;
  std::optional<NamedTone> a_, b_;
  int morphAt_ = 0;  // per mille
  bool dragging_ = false;
  std::optional<ToneSnapshot> morphBefore_;  // the tone before the slider began to move
  std::unique_ptr<PacedToneFollower> follower_;
};

// Tone > Mutate with the Generate window's amount and locks, without the window.
void MutateCurrentTone(ToneContext& p, const GenerateSettings& s);

}  // namespace zephyra
