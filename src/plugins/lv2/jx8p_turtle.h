#pragma once
// The Turtle text of the plug-in's bundle (its manifest and its description, written at build
// time from the port table) and of preset bundles made from tone files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/jx8p_format.h"

namespace zephyra::lv2 {

// The bundle's manifest.ttl, naming the binary (file name inside the bundle).
std::string ManifestTurtle(const std::string& binary);
// The plug-in's description: ports with their ranges, defaults (the voice's initial tone),
// legends as scale points.
std::string PluginTurtle();

struct PresetTone {
  std::array<std::uint8_t, synth::jx8p::ToneSize> tone{};
  std::optional<std::array<std::uint8_t, synth::jx8p::PatchSize>> patch;
  std::string label;  // shown by the host
};
// A preset's file name inside its bundle ("01-brass-1.ttl").
std::string PresetFileName(int number, const std::string& label);
// The preset bundle's manifest.ttl and one preset's own file.
std::string PresetManifestTurtle(const std::vector<std::string>& files);
std::string PresetTurtle(const PresetTone& preset);

// Turtle string escaping (quotes, backslashes, control characters).
std::string TurtleString(const std::string& text);

}  // namespace zephyra::lv2
