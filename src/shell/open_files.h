#pragma once
// Files handed to Zephyra from outside the program: named on the command line (the desktop
// entry passes the files a user opens in the file manager), dropped on the Editor or the
// Sequencer, or passed on by a second start to the running Zephyra. Each opens as File > Open
// opens it, with the same questions and messages.
#include <string>
#include <vector>

#include "platform/types.h"

namespace zephyra {

class Program;

enum class OutsideFileKind { Tone, Sequence };

// What a file is opened as: ".seq" (in any case) is a sequence and ".syx" a tone file; a file
// with another name is a sequence when its bytes start with the sequence signature "SEQ",
// otherwise a tone file (the tone reader finds JX-8P tones in any file, or says there are none).
OutsideFileKind KindOfOutsideFile(const std::string& path, const Bytes& head);

// True when the program can take files now: it runs (the main window is there) and no dialog
// holds dialog mode and no Receive is waiting. Files that come meanwhile wait for this.
bool CanOpenFilesNow(Program& p);

// Opens the files one after the other as File > Open does: a playing sequence stops (as when
// the File menu opens), "Save actual TONE first?" / "Save actual SEQUENCE first?" come first
// when there are changes, then the file loads with the usual messages for a missing or bad
// file, and the program goes on with the next file. A sequence brings up the Sequencer window
// (a file that cannot be read leaves it as it is). A file of more than one tone (a bank, a
// cartridge) opens in the Library instead, as its Open does (a single tone stays the Editor's).
// Stops early when the program has ended.
void OpenFilesFromOutside(Program& p, const std::vector<std::string>& paths);
// Files dropped on the Library: each tone file opens there (the window's "Save actual LIBRARY
// first?" question comes first when it has changes); a sequence goes to the Sequencer.
void OpenFilesInLibrary(Program& p, const std::vector<std::string>& paths);

}  // namespace zephyra
