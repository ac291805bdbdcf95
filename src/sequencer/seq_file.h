#pragma once
// The sequence file (".seq", 110 bytes): "SEQ1", the tempo, the base note, the 104 cells in
// index order. Reading accepts any fourth signature byte and ignores bytes after the 110th.
// Also the load, save and Save As operations and the "Se&quence" menu commands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace zephyra {

class Program;
namespace ui {
class Control;
}

inline constexpr std::size_t SeqFileSize = 110;

enum class SeqFileStatus {
  Ok,
  WrongFormat,  // shorter than 110 bytes or no "SEQ" signature
  ZeroTempo,    // a tempo byte of 0 gives no clock interval
};

struct SeqFileContents {
  int tempo = 30;     // 1..120 (a larger byte reads as 120)
  int baseNote = 48;  // the byte as stored
  std::array<std::uint8_t, 104> cells{};
};

struct SeqFileResult {
  SeqFileStatus status = SeqFileStatus::WrongFormat;
  SeqFileContents contents;
};

// Reads the file's bytes; takes any bytes.
SeqFileResult DecodeSequenceFile(const Bytes& data);
// The 110 bytes of a file.
Bytes EncodeSequenceFile(int tempo, int baseNote, const std::array<std::uint8_t, 104>& cells);
// The range index a base note gives: |base - 24| / 12, halves to even, limited to the five ranges.
int RangeIndexForBaseNote(int baseNote);
// The title name for a path: the bare name for a file of the sequence folder, else the path.
std::string SeqTitleForPath(Program& p, const std::string& path);

// Loads a sequence file. mode "Open" loads for editing (window, current file, recent list);
// any other mode is a preview into the live state (drawn into the file dialog's preview when it
// shows one). True when an "Open" load took the file.
bool LoadSequence(Program& p, const std::string& path, const std::string& mode);
// Writes the sequence to the current file (atomically: a failed save leaves the old file).
// Reports failures as "Error <n>: <text>" ("Wrong filename!" for a bad name). True when saved.
bool SaveSequence(Program& p);
// Asks for a file with the sequence file dialog and saves; true when the sequence was saved.
bool SaveSequenceAs(Program& p);
// "Save actual SEQUENCE first?" when the sequence has changes, as Open asks before it replaces
// the sequence. True when the sequence may be replaced (saved, or its changes given up).
bool AskSaveActualSequence(Program& p);

// Draws a sequence into a preview picture: 8 x 8 cells with the window's lamp pictures.
void DrawSequencePreview(ui::Control& preview, const std::array<std::uint8_t, 104>& cells);

// ---- the "Se&quence" menu -----------------------------------------------------------------------
void Menu_File_Seq_New_Click(Program& p);
void Menu_File_Seq_Open_Click(Program& p);
void Menu_File_Seq_Save_Click(Program& p);
void Menu_File_Seq_SaveAs_Click(Program& p);
// index 0..3: Menu_File_Seq_1 .. Menu_File_Seq_4
void Menu_File_Seq_Recent_Click(Program& p, int index);

}  // namespace zephyra
