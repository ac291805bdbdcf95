#pragma once
// Basic types shared by every layer.
#include <cstdint>
#include <string>
#include <vector>

namespace zephyra {

// A byte string: raw MIDI or file bytes, values 0..255.
using Bytes = std::vector<std::uint8_t>;

}  // namespace zephyra
