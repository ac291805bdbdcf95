#pragma once
// What makes two tones "the same tone" in the collection, and how the collection reads files.
//
// The fingerprint is the 49 sound parameters (ToneData 10..58), each masked to the seven bits
// the JX-8P hears: a renamed copy, or a copy with values above 127 that the synthesizer reads
// as the same, has the same fingerprint. The name (ToneData 0..9) is left out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tone/jx8p_protocol.h"

namespace zephyra::collection {

using ToneBytes = std::array<std::uint8_t, ToneSize>;  // ToneData 0..58 as a file stores it

inline constexpr int FingerprintFirst = ToneNameLength;  // 10
inline constexpr int FingerprintSize = ToneSize - ToneNameLength;  // 49
using Fingerprint = std::array<std::uint8_t, FingerprintSize>;

Fingerprint FingerprintOf(const ToneBytes& tone);
// 98 hex digits (lower case).
std::string FingerprintHex(const Fingerprint& fp);
// The tone a fingerprint stands for, named `name` (trimmed, upper case, padded to ten).
ToneBytes ToneOf(const Fingerprint& fp, const std::string& name);
// The name as the Library shows it: ToneData 0..9, blanks trimmed, upper case, characters
// outside printable ASCII as '?'.
std::string ToneName(const ToneBytes& tone);

// The tones of one file of the collection: a .syx file (any SysEx stream) or a Standard MIDI
// File. Takes any bytes. A file cut inside a message keeps the tones before the cut and says so.
struct FileTones {
  std::vector<ToneBytes> tones;
  bool smf = false;   // read as a Standard MIDI File
  std::string error;  // "" when the file read cleanly
};
FileTones ReadCollectionFile(const Bytes& data);

// A file the collection reads, by its name: .syx, .mid or .smf, any case.
bool IsToneFileName(const std::string& name);

// A 64-bit hash of file contents (FNV-1a), to tell changed files from touched ones.
std::uint64_t ContentHash(const Bytes& data);

}  // namespace zephyra::collection
