#include "shell/open_files.h"

#include <algorithm>
#include <cctype>

#include "dialogs/tone_files.h"
#include "library/library_window.h"
#include "platform/fs.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/library_links.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tone/tone_file.h"

namespace zephyra {

namespace {

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::FileSystem::separator());
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool startsWithSeqSignature(const Bytes& b) { return b.size() >= 3 && b[0] == 'S' && b[1] == 'E' && b[2] == 'Q'; }

// True when the file is there and reads as a sequence: only then is the Sequencer brought up
// for it, so that a bad file gives its message without opening a window.
bool sequenceWillLoad(Program& p, const std::string& path) {
  if (platform::FileToLoad(p.fs(), path)) return false;  // missing, or too large to be read
  const platform::ReadResult r = p.fs().readFile(path);
  return !r.error && DecodeSequenceFile(r.data).status == SeqFileStatus::Ok;
}

bool refusedWithPath(Program& p, const std::string& path);

void openSequence(Program& p, const std::string& path) {
  if (refusedWithPath(p, path)) return;
  if (!AskSaveActualSequence(p)) return;
  if (!p.seq.SequencerOpen && sequenceWillLoad(p, path)) ShowSequencer(p);
  LoadSequence(p, path, "Open");
}

// A file from outside was picked in no dialog that shows its path: what keeps it from opening is
// said with the path (the loads say "File not found: PATH" and the like themselves). True when
// it is refused so.
bool refusedWithPath(Program& p, const std::string& path) {
  const platform::FsError e = platform::FileToLoad(p.fs(), path);
  const int n = e.number;
  std::string text;
  if (e && n != platform::fserr::FileNotFound && n != platform::FileTooLarge && n != platform::NotARegularFile)
    text = "Error " + std::to_string(n) + ": " + e.text + ": " + path;
  else if (!e && platform::FileStatus(p.fs(), path).size == 0)
    text = "The file is empty: " + path;
  if (text.empty()) return false;
  p.host.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
  return true;
}

void openTone(Program& p, const std::string& path) {
  if (refusedWithPath(p, path)) return;
  if (!AskSaveActualTone(p)) return;
  LoadToneFile(p, path, "Open");
}

// More than one JX-8P tone in the file (a bank, a cartridge): it belongs in the Library. A file
// that cannot be read is left to the Editor's load, which says why.
bool holdsSeveralTones(Program& p, const std::string& path) {
  if (platform::FileToLoad(p.fs(), path)) return false;
  const platform::ReadResult r = p.fs().readFile(path);
  if (r.error) return false;
  int tones = 0;
  for (const ToneFileMessage& m : ReadToneFileMessages(r.data))
    if (m.kind == ToneFileItem::Tone && ++tones > 1) return true;
  return false;
}

void openInLibrary(Program& p, const std::string& path) {
  Menu_Windows_Library_Click(p);
  if (p.library && p.library->visible) p.library->openPath(path);
}

}  // namespace

OutsideFileKind KindOfOutsideFile(const std::string& path, const Bytes& head) {
  const std::string ext = lowerExtension(path);
  if (ext == ".seq") return OutsideFileKind::Sequence;
  if (ext == ".syx") return OutsideFileKind::Tone;
  return startsWithSeqSignature(head) ? OutsideFileKind::Sequence : OutsideFileKind::Tone;
}

bool CanOpenFilesNow(Program& p) {
  // (Not before the start-up's device part: its messages and MIDI Setup come first.)
  return p.main != nullptr && p.shell.ActiveDialog.empty() && p.midi.ReceiveMode == 0 && !p.shell.MidiStartupPending;
}

void OpenFilesFromOutside(Program& p, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!p.main) return;  // the program ended meanwhile
    if (path.empty()) continue;
    Bytes head;
    const std::string ext = lowerExtension(path);
    // The signature decides what a file of another name is; a file too large to be a tone or
    // sequence file is not read for it.
    if (ext != ".seq" && ext != ".syx" && !platform::FileToLoad(p.fs(), path)) head = p.fs().readFile(path).data;
    Menu_File_Click(p);  // as when the File menu opens: a playing sequence stops
    if (KindOfOutsideFile(path, head) == OutsideFileKind::Sequence)
      openSequence(p, path);
    else if (holdsSeveralTones(p, path))
      openInLibrary(p, path);
    else
      openTone(p, path);
  }
}

void OpenFilesInLibrary(Program& p, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!p.main) return;
    if (path.empty()) continue;
    Bytes head;
    const std::string ext = lowerExtension(path);
    if (ext != ".seq" && ext != ".syx" && platform::FileExists(p.fs(), path) && !platform::FileToLoad(p.fs(), path))
      head = p.fs().readFile(path).data;
    if (KindOfOutsideFile(path, head) == OutsideFileKind::Sequence) {
      OpenFilesFromOutside(p, {path});  // a sequence goes to the Sequencer wherever it was dropped
      continue;
    }
    openInLibrary(p, path);
  }
}

}  // namespace zephyra
