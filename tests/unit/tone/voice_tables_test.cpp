// The built-in voice builds without the rest of the program and so keeps its own copy of the
// JX-8P's parameter numbers, message bytes and tune tables (synth/jx8p_format.h). These tests
// hold that copy against the tone layer's tables: a number or a table changed on one side only
// fails here.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "synth/jx8p_format.h"
#include "tone/jx8p_protocol.h"
#include "tone/patch_params.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {
namespace {

namespace sj = synth::jx8p;

// Each row joins the two tables: the control text is the key looked up in the tone layer, and the
// number is what the voice uses for the same parameter.
struct Named {
  std::string_view control;  // the Editor's control in tone/'s table
  int voiceNumber;           // the voice's number for it
};

// Every parameter the voice plays, by the Editor control that edits it.
const std::vector<Named> kVoiceParams{
    {"DCO1_Range", sj::tp::DCO1_Range},       {"DCO1_Waveform", sj::tp::DCO1_Waveform},
    {"DCO1_Tune", sj::tp::DCO1_Tune},         {"DCO1_LFO", sj::tp::DCO1_LFO},
    {"DCO1_ENV", sj::tp::DCO1_ENV},           {"DCO2_Range", sj::tp::DCO2_Range},
    {"DCO2_Waveform", sj::tp::DCO2_Waveform}, {"DCO2_Crossmod", sj::tp::DCO2_Crossmod},
    {"DCO2_Tune", sj::tp::DCO2_Tune},         {"DCO2_FTune", sj::tp::DCO2_FTune},
    {"DCO2_LFO", sj::tp::DCO2_LFO},           {"DCO2_ENV", sj::tp::DCO2_ENV},
    {"DCO_Dynamics", sj::tp::DCO_Dynamics},   {"DCO_Mode", sj::tp::DCO_Mode},
    {"Mixer_DCO1", sj::tp::Mixer_DCO1},       {"Mixer_DCO2", sj::tp::Mixer_DCO2},
    {"Mixer_ENV", sj::tp::Mixer_ENV},         {"Mixer_Dynamics", sj::tp::Mixer_Dynamics},
    {"Mixer_Mode", sj::tp::Mixer_Mode},       {"VCF_HPF", sj::tp::VCF_HPF},
    {"VCF_CutoffF", sj::tp::VCF_Cutoff},      {"VCF_Res", sj::tp::VCF_Res},
    {"VCF_LFO", sj::tp::VCF_LFO},             {"VCF_ENV", sj::tp::VCF_ENV},
    {"VCF_Keyfollow", sj::tp::VCF_Keyfollow}, {"VCF_Dynamics", sj::tp::VCF_Dynamics},
    {"VCF_Mode", sj::tp::VCF_Mode},           {"VCA_Level", sj::tp::VCA_Level},
    {"VCA_Dynamics", sj::tp::VCA_Dynamics},   {"Chorus_Mode", sj::tp::Chorus_Mode},
    {"LFO_Waveform", sj::tp::LFO_Waveform},   {"LFO_DelayT", sj::tp::LFO_Delay},
    {"LFO_Rate", sj::tp::LFO_Rate},           {"ENV1_Attack", sj::tp::ENV1_Attack},
    {"ENV1_Decay", sj::tp::ENV1_Decay},       {"ENV1_Sustain", sj::tp::ENV1_Sustain},
    {"ENV1_Release", sj::tp::ENV1_Release},   {"ENV1_Keyfollow", sj::tp::ENV1_Keyfollow},
    {"ENV2_Attack", sj::tp::ENV2_Attack},     {"ENV2_Decay", sj::tp::ENV2_Decay},
    {"ENV2_Sustain", sj::tp::ENV2_Sustain},   {"ENV2_Release", sj::tp::ENV2_Release},
    {"ENV2_Keyfollow", sj::tp::ENV2_Keyfollow}, {"VCA_Mode", sj::tp::VCA_Mode},
};

// Checks the two tables in both directions. The first loop goes from the voice's rows to the tone
// layer and compares the numbers; the second goes from the panel's parameters back to the rows, so
// a parameter added to the panel alone is noticed too.
TEST(VoiceTables, EveryPanelParameterHasTheSameNumberInTheVoice) {
  for (const Named& n : kVoiceParams) {
    const ToneParam* t = FindToneParam(n.control);
    // ASSERT ends the test here because the next line dereferences the pointer. The comparisons
    // use EXPECT, so one run reports each number that differs.
    ASSERT_NE(t, nullptr) << n.control;
    EXPECT_EQ(t->index, n.voiceNumber) << n.control;
  }
  // And the voice knows every parameter that has an element on the panel.
  int onPanel = 0;
  // Entries without a panel element are skipped and not counted, so the voice needs no row for
  // them.
  for (const ToneParam& t : ToneParams) {
    if (t.panel.look == PanelLook::None) continue;
    ++onPanel;
    bool known = false;
    // Both sides are compared as text through string_view, so a control spelled differently in the
    // two tables counts as unknown.
    for (const Named& n : kVoiceParams) known = known || n.control == t.control;
    EXPECT_TRUE(known) << t.control << " is not played by the voice";
  }
  // Catches what both loops let through: a row listed twice, or a row for a parameter that has no
  // panel element. With 44 rows for 44 panel parameters, one repeated row would give 45 against
  // 44.
  EXPECT_EQ(onPanel, static_cast<int>(kVoiceParams.size()));

  // Patch parameters are compared constant by constant, since the names differ between the sides
  // (PortamentoTime and PortaTime) and no table pairs them. A new one needs its own line here.
  EXPECT_EQ(sj::pp::BendRange, patchparam::BendRange);
  EXPECT_EQ(sj::pp::PortamentoTime, patchparam::PortaTime);
  EXPECT_EQ(sj::pp::PortamentoSwitch, patchparam::PortaSwitch);
  EXPECT_EQ(sj::pp::KeyMode, patchparam::KeyMode);
  EXPECT_EQ(sj::pp::AfterTouch, patchparam::AfterTouch);
  EXPECT_EQ(sj::pp::BendLFO, patchparam::BendLfo);
  EXPECT_EQ(sj::pp::UDTune, patchparam::UdTune);
}

TEST(VoiceTables, MessageBytesAndSizesAgree) {
  EXPECT_EQ(sj::SysexStart, jx8p::SysEx);
  EXPECT_EQ(sj::SysexEnd, jx8p::Eox);
  EXPECT_EQ(sj::Roland, jx8p::Roland);
  EXPECT_EQ(sj::OpWholeTone, jx8p::OpAllParams);
  EXPECT_EQ(sj::OpParams, jx8p::OpIndividual);
  EXPECT_EQ(sj::FormatJX8P, jx8p::FormatJx8p);
  EXPECT_EQ(sj::LevelTone, jx8p::LevelTone);
  EXPECT_EQ(sj::LevelPatch, jx8p::LevelPatch);
  EXPECT_EQ(sj::Group, jx8p::Group);
  // The cast makes the voice's size a std::size_t first; comparing a signed with an unsigned
  // number inside EXPECT_EQ would draw a compiler warning.
  EXPECT_EQ(static_cast<std::size_t>(sj::HeaderSize), jx8p::HeaderSize);
  EXPECT_EQ(sj::ToneSize, ToneSize);
  EXPECT_EQ(sj::ToneNameLength, ToneNameLength);
  EXPECT_EQ(sj::PatchSize, PatchSize);
  EXPECT_EQ(static_cast<std::size_t>(sj::WholeToneMessageSize), jx8p::ToneMessageSize);
  // Positions are checked apart from the byte values above: a message can hold the right bytes and
  // still be misread if one side looks for them at another offset.
  EXPECT_EQ(static_cast<std::size_t>(sj::OffOperation), jx8p::AtOp);
  EXPECT_EQ(static_cast<std::size_t>(sj::OffChannel), jx8p::AtChannel);
  EXPECT_EQ(static_cast<std::size_t>(sj::OffFormat), jx8p::AtFormat);
  EXPECT_EQ(static_cast<std::size_t>(sj::OffLevel), jx8p::AtLevel);
  EXPECT_EQ(static_cast<std::size_t>(sj::OffGroup), jx8p::AtGroup);
}

// Runs through all 128 values a seven-bit MIDI data byte can hold, so steps and end points of the
// tables are covered without choosing samples.
TEST(VoiceTables, TuneAndFineTuneReadEveryValueAlike) {
  for (int v = 0; v <= 127; ++v) {
    // The comparison is exact, without a tolerance, and the value in the message shows where the
    // two readings part.
    EXPECT_EQ(sj::tuneSemitones(v), TuneToSemitones(v)) << "tune value " << v;
    EXPECT_EQ(sj::fineTuneCents(v), FineTuneToCents(v)) << "fine tune value " << v;
  }
}

}  // namespace
}  // namespace zephyra
