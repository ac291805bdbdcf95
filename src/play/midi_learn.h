#pragma once
// MIDI learn: a controller of the keyboard input bound to a tone parameter. The parameter is
// armed (a right click on its panel element, or Learn in MIDI Setup); the next controller moved
// on the keyboard input is bound to it, and from then on each value of that controller edits
// the parameter as the panel does (SetToneParam: stored, shown, sent to the synthesizer or the
// built-in voice, paced, the latest value winning).
#include <optional>
#include <string>
#include <vector>

#include "play/play_context.h"

namespace zephyra {

// The parameters a controller can edit: every element of the Editor's panel.
bool LearnableParam(int param);
// The parameter value for a controller value 0..127: levels take it as it stands; levers and
// switches by quarters of the controller's range (the lowest value of each position); the tune
// knobs over their semitones, the fine knob over its values.
int LearnedValue(int param, int ccValue);
// The controllers that can be learned: 0..119 but the sustain pedal (64), which always plays.
bool LearnableController(int cc);
// The parameter's name as MIDI Setup lists it ("VCF Cutoff Freq", "DCO1 Range").
std::string LearnParamName(int param);
// "CC 74 - VCF Cutoff Freq".
std::string LearnBindingText(const LearnBinding& b);

// Arms the parameter (a second arming of the same parameter disarms it).
void Learn_Arm(PlayContext& p, int param);
void Learn_Disarm(PlayContext& p);
// A controller from the keyboard input: bound to the armed parameter (replacing the controller's
// and the parameter's earlier bindings), or editing the parameter it is bound to. False when the
// controller is neither armed for nor bound (it is played on).
bool Learn_Controller(PlayContext& p, int cc, int value);
void Learn_Remove(PlayContext& p, int cc);

// The bindings as kept in the settings: "74=VCF_CutoffF,71=VCF_Res" (controller = the panel
// element's name); what cannot be read is left out.
std::string LearnSettingText(const std::vector<LearnBinding>& bindings);
std::vector<LearnBinding> ParseLearnSetting(const std::string& text);

}  // namespace zephyra
