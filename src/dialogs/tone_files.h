#pragma once
// Loading and saving tone files with the tone file dialog and the message boxes, and the
// File/Tone menu of the main window. The file format itself is tone/tone_file.h.
#include <string>

namespace zephyra {

class DialogContext;

// Writes the current tone to CurrentToneFile (the old file survives a failed write). On success
// the file becomes the newest recent tone, the tone counts as saved and Undo is disabled; a
// failure is reported and changes nothing. True on success.
bool SaveToneFile(DialogContext& p);
// Asks for a file name in the tone file dialog ("SaveAs"), asks before overwriting, saves, and
// names the file in the main window caption. True when the tone was saved.
bool SaveToneFileAs(DialogContext& p);
// Reads a tone file. Purpose "Open": the user chose the file; any other purpose previews it
// while browsing. Returns true only for "Open" when a tone was taken. ToneFound tells, for
// any purpose, whether a tone was loaded.
bool LoadToneFile(DialogContext& p, const std::string& path, const std::string& purpose);
// "Save actual TONE first?" when the tone has changes, as File/Open asks before it replaces the
// tone. True when the tone may be replaced (saved, or its changes given up).
bool AskSaveActualTone(DialogContext& p);

// The File/Tone menu commands.
void Menu_File_New_Click(DialogContext& p);
void Menu_File_Open_Click(DialogContext& p);
void Menu_File_Save_Click(DialogContext& p);
void Menu_File_SaveAs_Click(DialogContext& p);
// A recent tone file entry, k = 0..3 (the menu entry "&1 " .. "&4 ").
void Menu_File_Recent_Click(DialogContext& p, int k);

}  // namespace zephyra
