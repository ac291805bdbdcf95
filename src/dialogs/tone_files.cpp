#include "dialogs/tone_files.h"

#include <algorithm>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "dialogs/settings_file.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

using platform::FsError;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
namespace fserr = platform::fserr;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void critical(DialogContext& p, const std::string& text) { p.host.messageBox(text, MsgButtons::OK, MsgIcon::Critical); }

// The file error report: silent for a cancelled dialog, "Wrong filename!" for a bad name.
void reportFileError(DialogContext& p, const FsError& e, const std::string& prefix, const std::string& separator) {
  if (e.number == fserr::DialogCancelled) return;
  if (e.number == fserr::BadFileName) {
    critical(p, "Wrong filename!");
    return;
  }
  critical(p, prefix + std::to_string(e.number) + separator + e.text);
}

void reportError(DialogContext& p, const FsError& e) { reportFileError(p, e, "Error ", ": "); }

FsError inputPastEnd() { return FsError{InputPastEndOfFile, "Input past end of file"}; }

bool sendsWhileReading(const DialogContext& p) { return p.midi.AutoSend == 1 && !IsMks70(p); }

void enableSave(DialogContext& p) {
  if (p.main) p.main->Menu_File_Save.enabled = true;
}

// Writes the tone to CurrentToneFile; on success it is the newest recent tone, saved, Undo off.
FsError writeTone(DialogContext& p) {
  SetupHeaders(p);
  const Bytes bytes = ComposeToneFile(p);
  const std::string& path = p.tone.CurrentToneFile;
  FsError e = path.empty() ? platform::FileSystem::error(fserr::BadFileName) : p.fs().writeFileAtomic(path, bytes);
  if (e) return e;
  AddRecentTone(p, path);
  p.tone.ToneSaved = true;
  if (p.main) p.main->Menu_Edit_Undo.enabled = false;
  return {};
}

// "Save actual TONE first?" when the tone has changes. True when it is then saved or discarded.
bool askSaveActualTone(DialogContext& p) {
  if (!p.tone.ToneSaved) {
    MsgAnswer a = p.host.messageBox("Save actual TONE first?", MsgButtons::YesNo, MsgIcon::Question);
    if (a == MsgAnswer::Yes)
      SaveToneFileAs(p);
    else if (a == MsgAnswer::No)
      p.tone.ToneSaved = true;  // the changes are given up
    // Cancel (the box was ended by the desktop's request to end): the action does not go ahead.
  }
  return p.tone.ToneSaved;
}

std::string displayName(const std::string& path) {
  auto slash = path.find_last_of(platform::FileSystem::separator());
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool AskSaveActualTone(DialogContext& p) { return askSaveActualTone(p); }

bool SaveToneFile(DialogContext& p) {
  FsError e = writeTone(p);
  if (e) reportError(p, e);
  return !e;
}

bool SaveToneFileAs(DialogContext& p) {
  const std::string previous = p.tone.CurrentToneFile;
  auto giveUp = [&] {
    p.tone.CurrentToneFile = previous;  // nothing was saved under the chosen name
    return false;
  };
  for (;;) {
    if (!p.dialogs.toneDialog) return giveUp();
    std::string chosen = p.dialogs.toneDialog("SaveAs", "Save Tone File");
    if (chosen.empty()) return giveUp();
    p.tone.CurrentToneFile = chosen;
    const std::string display = displayName(chosen);

    // A file that is there but cannot be read is still not replaced without asking.
    if (FileExists(p.fs(), chosen) || p.fs().fileExists(chosen)) {
      MsgAnswer a =
          p.host.messageBox("File exists: " + chosen + " Overwrite?", MsgButtons::YesNoCancel, MsgIcon::Critical);
      if (a == MsgAnswer::No) continue;
      if (a != MsgAnswer::Yes) return giveUp();
    }
    FsError e = writeTone(p);
    if (e) {
      reportFileError(p, e, "SaveAs Error ", " : ");
      return giveUp();
    }
    SetMainCaption(p, "Zephyra - " + upper(display));
    enableSave(p);
    return true;
  }
}

// ---- reading ----------------------------------------------------------------------------------

bool LoadToneFile(DialogContext& p, const std::string& path, const std::string& purpose) {
  const bool open = purpose == "Open";
  p.tone.ToneFound = false;
  // The status alone decides whether the file is read at all: a huge file is refused unread.
  if (const FsError e = platform::FileToLoad(p.fs(), path)) {
    if (e.number == fserr::FileNotFound || e.number == platform::FileTooLarge || e.number == platform::NotARegularFile)
      critical(p, e.text + ": " + path);
    else
      reportError(p, e);
    if (open) p.tone.LoadingTone = false;  // an earlier preview may have left it set
    return false;
  }
  p.tone.LoadingTone = true;
  // A preview inside the tone file dialog keeps LoadingTone until the dialog ends; every other
  // load ends it, whatever it found.
  auto finish = [&](bool result) {
    if (open) p.tone.LoadingTone = false;
    return result;
  };

  platform::ReadResult file = p.fs().readFile(path);
  if (file.error) {
    reportError(p, file.error);
    return finish(false);
  }

  // The Library's Open dialog previews a bank by its first tone and asks nothing: the file is
  // opened whole in the Library, not tone by tone in the Editor.
  const bool firstToneOnly = !open && p.shell.ToneDialogMode == "OpenPath";
  bool toneTaken = false, toneFound = false, readError = false;
  // The synthesizer follows each tone (with the patch values behind it) while the file is read:
  // once per tone, sent when the next tone comes or the file ends, so that a tone and its patch
  // message (a file as Save writes it) go out as one send, not twice.
  bool sendPending = false;
  auto sendNow = [&] {
    if (sendPending) SendTone(p);
    sendPending = false;
  };
  for (const ToneFileMessage& m : ReadToneFileMessages(file.data)) {
    if (m.kind == ToneFileItem::Truncated) {
      reportError(p, inputPastEnd());
      readError = true;
      break;
    }
    if (m.kind == ToneFileItem::Tone) {
      if (toneTaken && firstToneOnly) break;
      sendNow();
      if (toneTaken) {
        // The question is about the tone taken last: the windows show it while it is asked.
        p.ui().refresh();
        if (open) {
          const MsgAnswer a = p.host.messageBox("File contains another TONE. Save old TONE first?",
                                                MsgButtons::YesNo, MsgIcon::Question);
          if (a == MsgAnswer::Cancel) break;  // ended by the request to end: the rest stays unread
          if (a == MsgAnswer::Yes) SaveToneFileAs(p);
        } else if (p.host.messageBox("File contains another TONE. Load it?", MsgButtons::YesNo,
                                     MsgIcon::Question) != MsgAnswer::Yes) {
          break;
        }
      }
      ApplyWholeTone(p, &m.tone, {}, {.announcePatch = false});
      toneFound = true;
      p.tone.ToneFound = true;
      toneTaken = true;
    } else if (m.kind == ToneFileItem::Patch) {
      // A preview leaves the patch windows as they are.
      ApplyWholeTone(p, nullptr, m.patch, {.announcePatch = open});
    }
    // Another device's message (or a stray F0 in a file that is no tone file) changes nothing:
    // sending the unchanged tone again for each of them would flood the synthesizer with
    // thousands of dumps.
    if (sendsWhileReading(p) && (m.kind == ToneFileItem::Tone || m.kind == ToneFileItem::Patch)) sendPending = true;
  }
  sendNow();

  if (!open) return finish(false);
  if (!toneFound) {
    if (!readError) critical(p, "Wrong MIDI system exclusive data!");
    return finish(false);
  }
  SetMainCaption(p, "Zephyra - " + upper(path));
  enableSave(p);
  AddRecentTone(p, path);
  p.tone.CurrentToneFile = path;
  RecordWholeTone(p, "Open " + path.substr(path.find_last_of('/') + 1));
  return finish(true);
}

// ---- the File/Tone menu -----------------------------------------------------------------------

void Menu_File_New_Click(DialogContext& p) {
  if (!askSaveActualTone(p)) return;
  p.tone.LoadingTone = true;
  NewTone(p);
  ApplyWholeTone(p, &NewToneValues, NewPatchValues, {.send = true, .endsLoading = true, .history = "New"});
}

void Menu_File_Open_Click(DialogContext& p) {
  if (!askSaveActualTone(p)) return;
  if (p.dialogs.toneDialog) p.dialogs.toneDialog("Open", "Open Tone File");
}

void Menu_File_Save_Click(DialogContext& p) {
  const std::string& f = p.tone.CurrentToneFile;
  if (f.empty() || f == ".syx") return;
  SaveToneFile(p);
}

void Menu_File_SaveAs_Click(DialogContext& p) { SaveToneFileAs(p); }

void Menu_File_Recent_Click(DialogContext& p, int k) {
  if (k < 0 || k > 3) return;
  const std::string entry = p.shell.RecentTones[static_cast<std::size_t>(k)];
  if (entry.empty()) return;
  // A recent entry replaces the tone as File/Open does, so it asks the same question first:
  // loading it silently would throw unsaved changes away.
  if (!askSaveActualTone(p)) return;
  LoadToneFile(p, entry, "Open");
}

}  // namespace zephyra
