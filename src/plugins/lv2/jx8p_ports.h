#pragma once
// The control ports of the JX-8P plug-in: one per panel element of the tone (44) and per patch
// value the voice plays (7), in the panel's order. The plug-in links the voice alone, so the
// table carries what a host shows (symbol, the panel's name, the lever legends) beside the
// parameter number; a test holds the numbers and kinds against the editor's own tables.
//
// A port's value is what the panel shows, not the byte: a lever is its position (0 = bottom),
// a tune knob its semitones or cents, a slider 0..127, a lamp row the lamp's value.
#include <array>
#include <cstdint>
#include <string_view>

#include "synth/jx8p_format.h"

namespace zephyra::lv2 {

enum class PortKind { Level, Switch4, Switch3, Toggle2, Tune, FineTune, Lamps };

struct ControlPort {
  std::string_view symbol;
  std::string_view name;
  int number;    // the parameter number in the tone or patch
  bool patch;    // a patch value (F0 41 36 .. 21 30 01), else a tone parameter
  PortKind kind;
  std::array<std::string_view, 6> legends{};  // switches and lamps: one per position
  std::array<int, 6> lampValues{};            // lamps: the value of each lamp
};

namespace detail {
using K = PortKind;
namespace tp = synth::jx8p::tp;
namespace pp = synth::jx8p::pp;
inline constexpr std::array<std::string_view, 6> Range{"16'", "8'", "4'", "2'"};
inline constexpr std::array<std::string_view, 6> Wave{"NOISE", "SQUARE", "PULSE", "SAWTOOTH"};
inline constexpr std::array<std::string_view, 6> Dyn{"OFF", "1", "2", "3"};
inline constexpr std::array<std::string_view, 6> EnvMode{"ENV-2 INVERTED", "ENV-2 NORMAL", "ENV-1 INVERTED",
                                                         "ENV-1 NORMAL"};
inline constexpr std::array<std::string_view, 6> Hpf{"0", "1", "2", "3"};
}  // namespace detail

inline constexpr std::array<ControlPort, 51> ControlPorts = [] {
  using namespace detail;
  return std::array<ControlPort, 51>{{
      {"dco1_range", "DCO-1 RANGE", tp::DCO1_Range, false, K::Switch4, Range},
      {"dco1_waveform", "DCO-1 WAVEFORM", tp::DCO1_Waveform, false, K::Switch4, Wave},
      {"dco1_tune", "DCO-1 TUNE", tp::DCO1_Tune, false, K::Tune},
      {"dco1_lfo", "DCO-1 LFO", tp::DCO1_LFO, false, K::Level},
      {"dco1_env", "DCO-1 ENV", tp::DCO1_ENV, false, K::Level},
      {"dco2_range", "DCO-2 RANGE", tp::DCO2_Range, false, K::Switch4, Range},
      {"dco2_waveform", "DCO-2 WAVEFORM", tp::DCO2_Waveform, false, K::Switch4, Wave},
      {"dco2_crossmod", "DCO-2 CROSS MOD", tp::DCO2_Crossmod, false, K::Switch4, {"OFF", "SYNC 1", "SYNC 2", "X-MOD"}},
      {"dco2_tune", "DCO-2 TUNE", tp::DCO2_Tune, false, K::Tune},
      {"dco2_fine_tune", "DCO-2 FINE TUNE", tp::DCO2_FTune, false, K::FineTune},
      {"dco2_lfo", "DCO-2 LFO", tp::DCO2_LFO, false, K::Level},
      {"dco2_env", "DCO-2 ENV", tp::DCO2_ENV, false, K::Level},
      {"dco_dynamics", "DCO DYNAMICS", tp::DCO_Dynamics, false, K::Switch4, Dyn},
      {"dco_env_mode", "DCO ENV MODE", tp::DCO_Mode, false, K::Switch4, EnvMode},
      {"mixer_dco1", "MIXER DCO-1", tp::Mixer_DCO1, false, K::Level},
      {"mixer_dco2", "MIXER DCO-2", tp::Mixer_DCO2, false, K::Level},
      {"mixer_env", "MIXER ENV", tp::Mixer_ENV, false, K::Level},
      {"mixer_dynamics", "MIXER DYNAMICS", tp::Mixer_Dynamics, false, K::Switch4, Dyn},
      {"mixer_env_mode", "MIXER ENV MODE", tp::Mixer_Mode, false, K::Switch4, EnvMode},
      {"vcf_hpf", "VCF HPF", tp::VCF_HPF, false, K::Switch4, Hpf},
      {"vcf_cutoff", "VCF CUTOFF FREQ", tp::VCF_Cutoff, false, K::Level},
      {"vcf_res", "VCF RES", tp::VCF_Res, false, K::Level},
      {"vcf_lfo", "VCF LFO", tp::VCF_LFO, false, K::Level},
      {"vcf_env", "VCF ENV", tp::VCF_ENV, false, K::Level},
      {"vcf_key_follow", "VCF KEY FOLLOW", tp::VCF_Keyfollow, false, K::Level},
      {"vcf_dynamics", "VCF DYNAMICS", tp::VCF_Dynamics, false, K::Switch4, Dyn},
      {"vcf_env_mode", "VCF ENV MODE", tp::VCF_Mode, false, K::Switch4, EnvMode},
      {"vca_level", "VCA LEVEL", tp::VCA_Level, false, K::Level},
      {"vca_env_mode", "VCA ENV MODE", tp::VCA_Mode, false, K::Toggle2, {"GATE", "ENV-2"}},
      {"vca_dynamics", "VCA DYNAMICS", tp::VCA_Dynamics, false, K::Switch4, Dyn},
      {"lfo_waveform", "LFO WAVEFORM", tp::LFO_Waveform, false, K::Switch3, {"RANDOM", "SQUARE", "TRIANGLE"}},
      {"lfo_delay_time", "LFO DELAY TIME", tp::LFO_Delay, false, K::Level},
      {"lfo_rate", "LFO RATE", tp::LFO_Rate, false, K::Level},
      {"env1_attack", "ENV-1 ATTACK", tp::ENV1_Attack, false, K::Level},
      {"env1_decay", "ENV-1 DECAY", tp::ENV1_Decay, false, K::Level},
      {"env1_sustain", "ENV-1 SUSTAIN", tp::ENV1_Sustain, false, K::Level},
      {"env1_release", "ENV-1 RELEASE", tp::ENV1_Release, false, K::Level},
      {"env1_key_follow", "ENV-1 KEY FOLLOW", tp::ENV1_Keyfollow, false, K::Switch4, Dyn},
      {"env2_attack", "ENV-2 ATTACK", tp::ENV2_Attack, false, K::Level},
      {"env2_decay", "ENV-2 DECAY", tp::ENV2_Decay, false, K::Level},
      {"env2_sustain", "ENV-2 SUSTAIN", tp::ENV2_Sustain, false, K::Level},
      {"env2_release", "ENV-2 RELEASE", tp::ENV2_Release, false, K::Level},
      {"env2_key_follow", "ENV-2 KEY FOLLOW", tp::ENV2_Keyfollow, false, K::Switch4, Dyn},
      {"chorus", "CHORUS", tp::Chorus_Mode, false, K::Switch3, {"OFF", "I", "II"}},
      {"bend_range", "BEND RANGE", pp::BendRange, true, K::Switch4, {"2", "3", "4", "7"}},
      {"portamento_time", "PORTAMENTO TIME", pp::PortamentoTime, true, K::Level},
      {"portamento", "PORTAMENTO", pp::PortamentoSwitch, true, K::Toggle2, {"OFF", "ON"}},
      {"key_mode", "KEY MODE", pp::KeyMode, true, K::Lamps,
       {"POLY 1", "POLY 2", "UNISON 1", "UNISON 2", "MONO 1", "MONO 2"}, {0, 1, 2, 4, 5, 6}},
      {"after_touch", "AFTER TOUCH", pp::AfterTouch, true, K::Lamps, {"OFF", "VIBRATO", "BRILLIANCE", "VOLUME"},
       {0, 1, 2, 4}},
      {"bend_lfo", "BEND LFO", pp::BendLFO, true, K::Level},
      {"ud_tune", "UNISON DETUNE", pp::UDTune, true, K::FineTune},
  }};
}();

inline constexpr int ControlPortCount = static_cast<int>(ControlPorts.size());

// Port layout: the MIDI input, the two audio outputs, the control inputs, then one control
// output per control input that shows the value the voice holds (a SysEx edit moves it).
inline constexpr std::uint32_t PortMidiIn = 0;
inline constexpr std::uint32_t PortLeft = 1;
inline constexpr std::uint32_t PortRight = 2;
inline constexpr std::uint32_t PortFirstControl = 3;
inline constexpr std::uint32_t PortFirstOutput = PortFirstControl + ControlPortCount;
inline constexpr std::uint32_t PortCount = PortFirstOutput + ControlPortCount;

inline constexpr std::string_view PluginUri = "urn:zephyra:jx8p";
inline constexpr std::string_view StateToneUri = "urn:zephyra:jx8p#tone";
inline constexpr std::string_view StatePatchUri = "urn:zephyra:jx8p#patch";
inline constexpr std::string_view StateMemoriesUri = "urn:zephyra:jx8p#memories";

// Positions (or lamps) of a port; 0 for kinds without.
constexpr int PositionCount(const ControlPort& p) {
  switch (p.kind) {
    case PortKind::Switch4: return 4;
    case PortKind::Switch3: return 3;
    case PortKind::Toggle2: return 2;
    case PortKind::Lamps: {
      int n = 0;
      for (auto l : p.legends) n += l.empty() ? 0 : 1;
      return n;
    }
    default: return 0;
  }
}
constexpr float PortMinimum(const ControlPort& p) {
  switch (p.kind) {
    case PortKind::Tune: return -12;
    case PortKind::FineTune: return -50;
    default: return 0;
  }
}
constexpr float PortMaximum(const ControlPort& p) {
  switch (p.kind) {
    case PortKind::Level: return 127;
    case PortKind::Tune: return 12;
    case PortKind::FineTune: return 50;
    case PortKind::Lamps: return static_cast<float>(p.lampValues[static_cast<std::size_t>(PositionCount(p) - 1)]);
    default: return static_cast<float>(PositionCount(p) - 1);
  }
}

// The value a port shows for a byte the voice holds.
int PortValueOfByte(const ControlPort& p, int byte);
// The byte the voice is sent for a port value (rounded and clamped to the port's range).
int ByteOfPortValue(const ControlPort& p, float value);

}  // namespace zephyra::lv2
