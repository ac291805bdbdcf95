/*
 * Builds the Turtle text of the plug-in's bundle and of preset bundles as strings; writing them to
 * disk is left to the callers. The four document builders start with the same prefix block and
 * append to a string stream, escaping display names through TurtleString. The table ControlPorts
 * drives both the plug-in description and the presets. Both convert stored bytes with
 * PortValueOfByte and use the same port symbols, so a preset's port values are on the scale the
 * description declares.
 */
#include "jx8p_turtle.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "jx8p_ports.h"
#include "synth/tone_state.h"

namespace zephyra::lv2 {

namespace {

const char* const Prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Packs three bytes into 24 bits and emits them as four 6-bit digits. Missing bytes at the end
// count as zero and their digits become '='. The single byte 0x41 gives n = 0x410000, digits 16
// and 16, hence "QQ=="; empty input gives an empty string.
std::string Base64(const std::uint8_t* data, std::size_t size) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
    const std::uint32_t n = (b0 << 16) | (b1 << 8) | b2;
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < size ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < size ? digits[n & 63] : '=';
  }
  return out;
}

// One fixed decimal makes every value a Turtle decimal literal: 64 becomes "64.0".
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  return buf;
}

}  // namespace

std::string TurtleString(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative in a signed char and
  // fall into the control character branch. Here they pass through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The binary name goes between angle brackets unescaped, so it must already be valid as a relative
// IRI. The seeAlso name has to match the description file that the build tool writes beside this
// manifest.
std::string ManifestTurtle(const std::string& binary) {
  std::ostringstream t;
  t << Prefixes;
  t << "<" << PluginUri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << binary << "> ;\n  rdfs:seeAlso <zephyra-jx8p.ttl> .\n";
  return t.str();
}

// Writes one long statement about the plug-in, in which each port is a bracketed node joined to
// the previous one by a comma, and then one statement for each state property.
std::string PluginTurtle() {
  const synth::ToneState initial = synth::ToneState::initial();
  std::ostringstream t;
  t << Prefixes;
  t << "<" << PluginUri << ">\n"
    << "  a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"
    << "  doap:name \"Zephyra JX-8P\" ;\n"
    << "  rdfs:comment \"Zephyra's JX-8P voice: six voices of two DCOs with sync and cross mod, mixer, HPF, "
       "24 dB/oct resonant VCF, VCA, two envelopes, LFO and chorus, played by the JX-8P's own MIDI "
       "(notes, bend, controllers, whole-tone and parameter SysEx).\" ;\n"
    << "  doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
    << "  doap:maintainer [ foaf:name \"Zephyra developers\" ] ;\n"
    << "  lv2:minorVersion 1 ;\n  lv2:microVersion 0 ;\n"
    << "  lv2:requiredFeature urid:map ;\n"
    << "  lv2:optionalFeature lv2:hardRTCapable ;\n"
    << "  lv2:extensionData state:interface ;\n";
  t << "  lv2:port [\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
    << "    atom:supports midi:MidiEvent ;\n    lv2:designation lv2:control ;\n"
    << "    lv2:index " << PortMidiIn << " ;\n    lv2:symbol \"midi_in\" ;\n    lv2:name \"MIDI In\"\n  ] , [\n"
    << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << PortLeft
    << " ;\n    lv2:symbol \"out_left\" ;\n    lv2:name \"Left\"\n  ] , [\n"
    << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << PortRight
    << " ;\n    lv2:symbol \"out_right\" ;\n    lv2:name \"Right\"\n  ]";
  // Table position i fixes the port index, so reordering ControlPorts renumbers the ports. Each
  // pass opens with the comma that continues the port list.
  for (int i = 0; i < ControlPortCount; ++i) {
    const ControlPort& p = ControlPorts[static_cast<std::size_t>(i)];
    // The table's number indexes either the patch values or the tone values, depending on the
    // patch flag.
    const int byte = p.patch ? initial.patch[static_cast<std::size_t>(p.number)] : initial.tone[static_cast<std::size_t>(p.number)];
    const int positions = PositionCount(p);
    t << " , [\n    a lv2:InputPort, lv2:ControlPort ;\n    lv2:index " << PortFirstControl + static_cast<std::uint32_t>(i)
      << " ;\n    lv2:symbol \"" << p.symbol << "\" ;\n    lv2:name " << TurtleString(std::string(p.name))
      << " ;\n    lv2:default " << Number(static_cast<float>(PortValueOfByte(p, byte))) << " ;\n    lv2:minimum "
      << Number(PortMinimum(p)) << " ;\n    lv2:maximum " << Number(PortMaximum(p)) << " ;\n    lv2:portProperty lv2:integer";
    // The portProperty list was left without a terminator so that the enumeration flag can follow
    // as a second object. Ports without named positions skip this and stay plain integers.
    if (positions > 0) {
      t << ", lv2:enumeration ;\n    lv2:scalePoint ";
      for (int k = 0; k < positions; ++k) {
        // A lamp element stores its own value for each position; for other kinds the position
        // index is the value.
        const int value = p.kind == PortKind::Lamps ? p.lampValues[static_cast<std::size_t>(k)] : k;
        t << (k ? " , " : "") << "[ rdfs:label " << TurtleString(std::string(p.legends[static_cast<std::size_t>(k)]))
          << " ; rdf:value " << Number(static_cast<float>(value)) << " ]";
      }
    }
    t << "\n  ]";
  }
  // A second pass over the same table declares an output for each control input. The "_voice"
  // suffix keeps the symbols distinct, as LV2 requires within one plug-in.
  for (int i = 0; i < ControlPortCount; ++i) {
    const ControlPort& p = ControlPorts[static_cast<std::size_t>(i)];
    t << " , [\n    a lv2:OutputPort, lv2:ControlPort ;\n    lv2:index " << PortFirstOutput + static_cast<std::uint32_t>(i)
      << " ;\n    lv2:symbol \"" << p.symbol << "_voice\" ;\n    lv2:name " << TurtleString(std::string(p.name) + " (voice)")
      << " ;\n    rdfs:comment \"The value the voice holds, also after a SysEx edit.\" ;\n    lv2:minimum "
      << Number(PortMinimum(p)) << " ;\n    lv2:maximum " << Number(PortMaximum(p))
      << " ;\n    lv2:portProperty lv2:integer\n  ]";
  }
  // The full stop closes the plug-in's statement; the state properties below are new subjects.
  t << " .\n\n";
  // The properties of the plug-in's state (the tone and its patch values, as the JX-8P's bytes).
  t << "<" << StateToneUri << ">\n  a rdf:Property ;\n  rdfs:label \"JX-8P tone\" ;\n"
    << "  rdfs:comment \"The 59 values of the tone: 10 name characters and 49 parameters.\" ;\n  rdfs:range atom:Chunk .\n\n";
  t << "<" << StatePatchUri << ">\n  a rdf:Property ;\n  rdfs:label \"JX-8P patch values\" ;\n"
    << "  rdfs:comment \"The 9 patch values: bend range, portamento, key mode, after touch, bend LFO, unison detune.\" ;\n"
    << "  rdfs:range atom:Chunk .\n\n";
  t << "<" << StateMemoriesUri << ">\n  a rdf:Property ;\n  rdfs:label \"JX-8P tone memories\" ;\n"
    << "  rdfs:comment \"The 64 memories (32 internal, 32 cartridge) as 64 x 59 values, then the selected one (0..63).\" ;\n"
    << "  rdfs:range atom:Chunk .\n";
  return t.str();
}

// Runs of other characters collapse into one hyphen, and none is kept at either end: 7 with "
// E.PIANO  2 " gives "07-e-piano-2.ttl". The number keeps presets with equal labels apart.
std::string PresetFileName(int number, const std::string& label) {
  char num[8];
  std::snprintf(num, sizeof num, "%02d", number);
  std::string slug;
  for (unsigned char c : label) {
    if (std::isalnum(c)) slug += static_cast<char>(std::tolower(c));
    else if (!slug.empty() && slug.back() != '-') slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A label without letters or digits leaves nothing to name the file by.
  if (slug.empty()) slug = "tone";
  return std::string(num) + "-" + slug + ".ttl";
}

// Each file is both the preset's subject and the place to read more about it. An empty list yields
// the prefixes alone.
std::string PresetManifestTurtle(const std::vector<std::string>& files) {
  std::ostringstream t;
  t << Prefixes;
  for (const std::string& f : files)
    t << "<" << f << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << PluginUri << "> ;\n  rdfs:seeAlso <" << f << "> .\n\n";
  return t.str();
}

// Starts from the initial tone state, so patch values the preset lacks are still defined, then
// overlays the preset's bytes cut to seven bits.
std::string PresetTurtle(const PresetTone& preset) {
  synth::ToneState s = synth::ToneState::initial();
  for (std::size_t i = 0; i < s.tone.size(); ++i) s.tone[i] = preset.tone[i] & 0x7F;
  if (preset.patch) {
    for (std::size_t i = 0; i < s.patch.size(); ++i) s.patch[i] = (*preset.patch)[i] & 0x7F;
  }
  std::ostringstream t;
  t << Prefixes;
  // The empty IRI stands for the document itself, which makes the subject here the same as the
  // file name listed in the manifest.
  t << "<>\n  a pset:Preset ;\n  lv2:appliesTo <" << PluginUri << "> ;\n  rdfs:label " << TurtleString(preset.label);
  // Port values for hosts that set presets through the ports alone; the state carries the tone
  // whole (the name and the values the panel has no element for).
  t << " ;\n  lv2:port ";
  for (int i = 0; i < ControlPortCount; ++i) {
    const ControlPort& p = ControlPorts[static_cast<std::size_t>(i)];
    // Without patch values the preset names no patch port, just as the patch entry is left out of
    // the state below.
    if (p.patch && !preset.patch) continue;
    const int byte = p.patch ? s.patch[static_cast<std::size_t>(p.number)] : s.tone[static_cast<std::size_t>(p.number)];
    t << (i ? " , " : "") << "[ lv2:symbol \"" << p.symbol << "\" ; pset:value "
      << Number(static_cast<float>(PortValueOfByte(p, byte))) << " ]";
  }
  t << " ;\n  state:state [\n    <" << StateToneUri << "> \"" << Base64(s.tone.data(), s.tone.size())
    << "\"^^xsd:base64Binary";
  if (preset.patch)
    t << " ;\n    <" << StatePatchUri << "> \"" << Base64(s.patch.data(), s.patch.size()) << "\"^^xsd:base64Binary";
  t << "\n  ] .\n";
  return t.str();
}

}  // namespace zephyra::lv2
