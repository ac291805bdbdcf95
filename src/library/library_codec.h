#pragma once
// The Library's file formats as pure functions: the slot a library holds, the tone name rules,
// the whole-tone and program messages, single-tone files, banks and cartridges, and the reader
// that turns any bytes into slots or a classified error. Nothing here touches the program state.
//
//   whole tone   F0 41 35 0n 21 20 01  v0 .. v58  F7               67 bytes
//   patch pairs  F0 41 36 0n 21 30 01  00 p0 .. 06 p6  F7          22 bytes (single files only)
//   program      F0 41 34 0n 21 20 01  00 pp 02 F7                 11 bytes
//   single file  whole tone + patch pairs                           89 bytes
//   bank         32 x (whole tone + program, pp = 0..31)         2,496 bytes
//   cartridge    8 banks of 32 one after another (pp = 0..31 in each bank)   19,968 bytes
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace zephyra {

using ToneValues = std::array<std::uint8_t, 59>;  // ToneData 0..58, exactly as stored
using PatchValues = std::array<std::uint8_t, 7>;  // PatchData 0..6

inline constexpr std::size_t LibraryBankSize = 32;
inline constexpr std::size_t LibraryMaxSlots = 256;  // a cartridge: 8 banks of 32
inline constexpr std::size_t WholeToneMessageSize = 67;
inline constexpr std::size_t ProgramMessageSize = 11;
inline constexpr std::size_t SingleToneFileSize = 89;
inline constexpr std::size_t BankFileSize = LibraryBankSize * (WholeToneMessageSize + ProgramMessageSize);  // 2,496
inline constexpr std::size_t CartridgeFileSize = LibraryMaxSlots * (WholeToneMessageSize + ProgramMessageSize);
// Larger files are refused unread (50 times a cartridge).
inline constexpr std::size_t LibraryMaxFileSize = 1u << 20;

// One tone of a library.
struct LibrarySlot {
  ToneValues tone{};
  std::optional<PatchValues> patch;  // only where the file had a patch message (single files)
  std::string source;                // the file it came from when a folder was opened; else ""
  bool operator==(const LibrarySlot&) const = default;
};

// ---- the tone name rules (those of the Editor and its Tone Name dialog) ----------------------

// The name as the Editor shows it: ToneData 0..9 without blanks at both ends, upper case.
std::string ToneNameOf(const ToneValues& tone);
// Stores a name into ToneData 0..9: without leading and trailing blanks, upper case, padded with
// blanks to ten characters (a longer name keeps its first ten).
void StoreToneNameInto(ToneValues& tone, std::string_view name);

// ---- messages and files ---------------------------------------------------------------------

enum class ValueBytes {
  Raw,   // the stored values, also those of 0x80 and above: what files hold
  Wire,  // every value AND 7F: what may go on the MIDI wire
};

// channel = 0..15 (the n of the headers; higher bits are dropped).
Bytes ComposeWholeToneMessage(const ToneValues& tone, int channel, ValueBytes mode);
// pp = the memory slot the synthesizer writes the tone just received into (kept to 0..127).
Bytes ComposeProgramMessage(int channel, int program);
// 89 bytes: the whole tone and its patch pairs (the new tone's patch values when the slot has none).
Bytes ComposeSingleToneFile(const LibrarySlot& slot, int channel);
// The slots as a file of tones (LibraryLayout::Tones): each whole tone, followed by its patch
// message only where the slot has patch values. A file read so comes back byte for byte.
Bytes ComposeToneMessages(const std::vector<LibrarySlot>& slots, int channel);
// `count` banks of 32 pairs from `slots` starting at `first`; a slot past the end of `slots` is
// written as the new tone (NewToneValues), so a partial bank still has the exact layout of a
// bank the synthesizer made. The program numbers run 0..31 in every bank.
Bytes ComposeBanks(const std::vector<LibrarySlot>& slots, std::size_t first, std::size_t count, int channel);

// ---- reading --------------------------------------------------------------------------------

enum class LibraryError {
  None,
  ReadFailed,    // the file system could not read the file or list the folder
  NoTone,        // not a single JX-8P whole-tone message
  Truncated,     // the file ends inside a message
  TooManyTones,  // more than 256 tones
  TooLarge,      // a file far larger than any tone file (more than 1 MiB)
  Full,          // an edit would make the library hold more than 256 tones
  BankTooSmall,  // a bank save of a library with more than 32 tones
  WriteFailed,   // the file system could not save
};

// An error with the exact text the window shows ("" for None).
struct LibraryStatus {
  LibraryError error = LibraryError::None;
  std::string text;
  explicit operator bool() const { return error != LibraryError::None; }
};

// What a file's bytes hold: every JX-8P tone in file order (the patch pairs that follow a tone
// at the start of the file go with it) and the channel of the first tone. `name` is what the
// error texts call the file. Takes any bytes.
// The form of the file, which Save writes back.
enum class LibraryLayout {
  Tones,      // whole-tone messages one after another, each with its patch message or not
  Bank,       // 32 tones each followed by its program message (00..1F): a bank the JX-8P made
  Cartridge,  // 8 such banks
};
struct LibraryRead {
  LibraryStatus status;
  std::vector<LibrarySlot> slots;
  int channel = 0;
  LibraryLayout layout = LibraryLayout::Tones;
  // Messages that are passed over: no JX-8P tone (a damaged header, another device's message),
  // or a program or patch message out of its place. Written back they would be lost, and in a
  // bank the tones after them would move to other memories.
  std::size_t damaged = 0;
  // Writing the slots back in `layout` gives the file's bytes again (no message lost, no tone
  // moved, no size changed): Save may write over the file.
  bool exact = false;
};
LibraryRead ReadLibraryBytes(const Bytes& data, const std::string& name);

// The error texts.
std::string NoToneText(const std::string& name);        // "NAME holds no JX-8P tone."
std::string TruncatedText(const std::string& name);     // "NAME ends inside a message: ..."
std::string TooManyText(const std::string& name, std::size_t count);
std::string TooLargeText(const std::string& name);  // "NAME is too large to be a JX-8P tone file."
std::string FullText();                                 // "A library holds at most 256 tones."

}  // namespace zephyra
