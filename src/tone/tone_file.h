#pragma once
// The tone file: raw SysEx bytes (.syx). Written as the whole-tone message followed, for the
// JX-8P, by the patch pairs message; read by scanning any file for JX-8P tone and patch messages,
// so files of other tools and whole banks open too. Also the File/Tone menu commands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zephyra {

class Program;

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
  std::array<std::uint8_t, 59> tone{};    // Tone: the values, exactly as stored
  std::array<std::uint8_t, 7> patch{};    // Patch: PatchData 0..6
};

// The sizes of what the program writes.
inline constexpr std::size_t ToneFileSizeJx8p = 89;
inline constexpr std::size_t ToneFileSizeMks70 = 67;

// The error reported for a file that ends inside a message.
inline constexpr int InputPastEndOfFile = 62;

// The reader on its own: the messages of a file in the order the scan meets them. A Truncated
// item, when there is one, is the last. Takes any bytes.
std::vector<ToneFileMessage> ReadToneFileMessages(const Bytes& data);

// The file content for the current tone: 89 bytes for the JX-8P, 67 while the MKS-70 is selected
// (the whole tone only). Values are written exactly as stored, also those above 127.
Bytes ComposeToneFile(Program& p);
// Writes the current tone to CurrentToneFile (the old file survives a failed write). On success
// the file becomes the newest recent tone, the tone counts as saved and Undo is disabled; a
// failure is reported and changes nothing. True on success.
bool SaveToneFile(Program& p);
// Asks for a file name in the tone file dialog ("SaveAs"), asks before overwriting, saves, and
// names the file in the main window caption. True when the tone was saved.
bool SaveToneFileAs(Program& p);
// Reads a tone file. Purpose "Open": the user chose the file; any other purpose previews it
// while browsing. Returns true only for "Open" when a tone was taken. ToneFound tells, for
// any purpose, whether a tone was loaded.
bool LoadToneFile(Program& p, const std::string& path, const std::string& purpose);
// "Save actual TONE first?" when the tone has changes, as File/Open asks before it replaces the
// tone. True when the tone may be replaced (saved, or its changes given up).
bool AskSaveActualTone(Program& p);

// The File/Tone menu commands.
void Menu_File_New_Click(Program& p);
void Menu_File_Open_Click(Program& p);
void Menu_File_Save_Click(Program& p);
void Menu_File_SaveAs_Click(Program& p);
// A recent tone file entry, k = 0..3 (the menu entry "&1 " .. "&4 ").
void Menu_File_Recent_Click(Program& p, int k);

// Connects the File/Tone commands and recent entries, Tone/Random and the two "&Windows"
// commands of the main window to their handlers.
void WireToneFileMenus(Program& p);

}  // namespace zephyra
