#pragma once
// The tone file: raw SysEx bytes (.syx). Written as the whole-tone message followed, for the
// JX-8P, by the patch pairs message; read by scanning any file for JX-8P tone and patch messages,
// so files of other tools and whole banks open too. Loading and saving with the dialogs is the
// dialogs' (dialogs/tone_files.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tone/jx8p_protocol.h"

namespace zephyra {

class ToneContext;

// What the reader finds in a file, message by message.
enum class ToneFileItem {
  Tone,       // F0 41 35 ch 21 20 01 + 59 values: a whole JX-8P tone
  Patch,      // F0 41 36 ch 21 30 01 + pairs, right behind a tone that starts the file
  Other,      // any other message that starts with F0 (passed over)
  Truncated,  // the file ends inside a message: a read error, nothing of it is taken
};

struct ToneFileMessage {
  ToneFileItem kind = ToneFileItem::Other;
  std::size_t offset = 0;                 // where its F0 is
  std::array<std::uint8_t, ToneSize> tone{};  // Tone: the values, exactly as stored
  std::array<std::uint8_t, jx8p::PatchPairs> patch{};  // Patch: PatchData 0..6
};

// The error reported for a file that ends inside a message.
inline constexpr int InputPastEndOfFile = 62;

// The reader on its own: the messages of a file in the order the scan meets them. A Truncated
// item, when there is one, is the last. Takes any bytes.
std::vector<ToneFileMessage> ReadToneFileMessages(const Bytes& data);

// The file content for the current tone: 89 bytes for the JX-8P, 67 while the MKS-70 is selected
// (the whole tone only). Values are written exactly as stored, also those above 127.
Bytes ComposeToneFile(ToneContext& p);

}  // namespace zephyra
