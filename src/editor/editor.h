#pragma once
// The Editor: the panel that imitates the JX-8P's programmer. A 528 x 456 panel picture without a
// border inside the main window's workspace; on it one element per tone parameter (slider
// handles, levers, knobs), the name and value display, the small keyboard and the start and stop
// buttons for auditioning, and the logo pictures.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_controls.h"
#include "platform/hook.h"
#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

class EditorContext;

// The name of the Editor's background artwork and of its logo pictures in the picture store.
inline constexpr const char* EditorPanelPicture = "Editor_Panel";
inline constexpr const char* EditorLogoPicture = "Editor_Logo";
inline constexpr const char* EditorVersionPicture = "Editor_Version";
inline constexpr const char* EditorAuthorPicture = "Editor_Author";
inline constexpr int EditorWidth = 528, EditorHeight = 456;

class Editor : public ui::Form {
 public:
  explicit Editor(EditorContext& p);
  ~Editor() override;

  EditorContext& program;

  // ---- panel elements (design positions; sliders, levers and the toggle move with the value) --
  ui::Control DCO1_Range{*this, "DCO1_Range", ui::Kind::Picture};
  ui::Control DCO1_Waveform{*this, "DCO1_Waveform", ui::Kind::Picture};
  ui::Control DCO1_Tune{*this, "DCO1_Tune", ui::Kind::Picture};
  ui::Control DCO1_Tune_Knopf{*this, "DCO1_Tune_Knopf", ui::Kind::Picture};
  ui::Control DCO1_LFO{*this, "DCO1_LFO", ui::Kind::Picture};
  ui::Control DCO1_ENV{*this, "DCO1_ENV", ui::Kind::Picture};
  ui::Control DCO2_Range{*this, "DCO2_Range", ui::Kind::Picture};
  ui::Control DCO2_Waveform{*this, "DCO2_Waveform", ui::Kind::Picture};
  ui::Control DCO2_Crossmod{*this, "DCO2_Crossmod", ui::Kind::Picture};
  ui::Control DCO2_Tune{*this, "DCO2_Tune", ui::Kind::Picture};
  ui::Control DCO2_Tune_Knopf{*this, "DCO2_Tune_Knopf", ui::Kind::Picture};
  ui::Control DCO2_FTune{*this, "DCO2_FTune", ui::Kind::Picture};
  ui::Control DCO2_FTune_Knopf{*this, "DCO2_FTune_Knopf", ui::Kind::Picture};
  ui::Control DCO2_LFO{*this, "DCO2_LFO", ui::Kind::Picture};
  ui::Control DCO2_ENV{*this, "DCO2_ENV", ui::Kind::Picture};
  ui::Control DCO_Dynamics{*this, "DCO_Dynamics", ui::Kind::Picture};
  ui::Control DCO_Mode{*this, "DCO_Mode", ui::Kind::Picture};
  ui::Control Mixer_DCO1{*this, "Mixer_DCO1", ui::Kind::Picture};
  ui::Control Mixer_DCO2{*this, "Mixer_DCO2", ui::Kind::Picture};
  ui::Control Mixer_ENV{*this, "Mixer_ENV", ui::Kind::Picture};
  ui::Control Mixer_Dynamics{*this, "Mixer_Dynamics", ui::Kind::Picture};
  ui::Control Mixer_Mode{*this, "Mixer_Mode", ui::Kind::Picture};
  ui::Control VCF_HPF{*this, "VCF_HPF", ui::Kind::Picture};
  ui::Control VCF_CutoffF{*this, "VCF_CutoffF", ui::Kind::Picture};
  ui::Control VCF_Res{*this, "VCF_Res", ui::Kind::Picture};
  ui::Control VCF_LFO{*this, "VCF_LFO", ui::Kind::Picture};
  ui::Control VCF_ENV{*this, "VCF_ENV", ui::Kind::Picture};
  ui::Control VCF_Keyfollow{*this, "VCF_Keyfollow", ui::Kind::Picture};
  ui::Control VCF_Dynamics{*this, "VCF_Dynamics", ui::Kind::Picture};
  ui::Control VCF_Mode{*this, "VCF_Mode", ui::Kind::Picture};
  ui::Control VCA_Level{*this, "VCA_Level", ui::Kind::Picture};
  ui::Control VCA_Mode{*this, "VCA_Mode", ui::Kind::Picture};
  ui::Control VCA_Dynamics{*this, "VCA_Dynamics", ui::Kind::Picture};
  ui::Control LFO_Waveform{*this, "LFO_Waveform", ui::Kind::Picture};
  ui::Control LFO_DelayT{*this, "LFO_DelayT", ui::Kind::Picture};
  ui::Control LFO_Rate{*this, "LFO_Rate", ui::Kind::Picture};
  ui::Control ENV1_Attack{*this, "ENV1_Attack", ui::Kind::Picture};
  ui::Control ENV1_Decay{*this, "ENV1_Decay", ui::Kind::Picture};
  ui::Control ENV1_Sustain{*this, "ENV1_Sustain", ui::Kind::Picture};
  ui::Control ENV1_Release{*this, "ENV1_Release", ui::Kind::Picture};
  ui::Control ENV1_Keyfollow{*this, "ENV1_Keyfollow", ui::Kind::Picture};
  ui::Control ENV2_Attack{*this, "ENV2_Attack", ui::Kind::Picture};
  ui::Control ENV2_Decay{*this, "ENV2_Decay", ui::Kind::Picture};
  ui::Control ENV2_Sustain{*this, "ENV2_Sustain", ui::Kind::Picture};
  ui::Control ENV2_Release{*this, "ENV2_Release", ui::Kind::Picture};
  ui::Control ENV2_Keyfollow{*this, "ENV2_Keyfollow", ui::Kind::Picture};
  ui::Control Chorus_Mode{*this, "Chorus_Mode", ui::Kind::Picture};

  // ---- the other elements ----------------------------------------------------------------------
  ui::Control Shape1{*this, "Shape1", ui::Kind::Shape};
  ui::Control Tone_Name{*this, "Tone_Name", ui::Kind::TextBox};
  ui::Control Keys_Pic{*this, "Keys_Pic", ui::Kind::Picture};
  ui::Control ED_Seq_Start{*this, "ED_Seq_Start", ui::Kind::Picture};
  ui::Control ED_Seq_Start_Pic{*this, "ED_Seq_Start_Pic", ui::Kind::Image};
  ui::Control ED_Seq_Stop{*this, "ED_Seq_Stop", ui::Kind::Picture};
  ui::Control ED_Seq_Stop_Pic{*this, "ED_Seq_Stop_Pic", ui::Kind::Image};
  ui::Control Pic_Zephyra{*this, "Pic_Zephyra", ui::Kind::Image};
  ui::Control Pic_Version{*this, "Pic_Version", ui::Kind::Image};
  ui::Control Pic_MS{*this, "Pic_MS", ui::Kind::Image};

  std::unique_ptr<platform::Timer> Timer1;  // selection blink, 250 ms

  // The bound panel elements (one per edited tone parameter), in tab order.
  const std::vector<panel::Element>& elements() const { return elements_; }
  // The element of a control (a knob's body or pointer); null for other controls.
  const panel::Element* elementOf(const ui::Control& c) const;
  // The control that is selected (and blinks) when `c` gets the focus: a knob's pointer, else c.
  ui::Control& selectionOf(ui::Control& c);

  // Places every element from ToneData.
  void placeAll();

 private:
  void buildLayout();
  std::vector<panel::Element> elements_;
  Listening listening_;  // the tone model's hooks this panel listens to
};

// Registers the Editor's own pictures (the panel artwork and the logo pictures) with their sizes.
void RegisterEditorPictures(ui::PictureStore& store);

// Creates the Editor when it is not loaded (its controls get their pictures and geometry, the
// selection is DCO1_Range, phase 0).
Editor& LoadEditor(EditorContext& p);

// The name display: opens the Tone Name dialog when no dialog is open.
void Tone_Name_Click(EditorContext& p);

}  // namespace zephyra
