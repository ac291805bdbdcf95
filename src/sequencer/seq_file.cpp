#include "sequencer/seq_file.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/fs.h"
#include "platform/host.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_context.h"
#include "sequencer/sequencer_window.h"

namespace zephyra {

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

constexpr std::size_t HeaderSize = 6;  // "SEQ1", tempo, base note

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

MsgAnswer box(SequencerContext& p, const std::string& text, MsgButtons buttons, MsgIcon icon) {
  return p.host.messageBox(text, buttons, icon);
}

// How a load or a save reports a file error: "Wrong filename!" for a bad name, nothing for a
// cancelled dialog, else the number and the platform's text. Save As writes its general text
// with the blank before the colon.
void reportFileError(SequencerContext& p, const platform::FsError& err, bool saveAs) {
  if (!err) return;
  if (err.number == platform::fserr::DialogCancelled) return;
  std::string text;
  if (err.number == platform::fserr::BadFileName) {
    text = "Wrong filename!";
  } else {
    const std::string msg = err.text.empty() ? platform::FileSystem::errorText(err.number) : err.text;
    text = "Error " + std::to_string(err.number) + (saveAs ? " :" : ": ") + msg;
  }
  box(p, text, MsgButtons::OK, MsgIcon::Critical);
}

Sequencer* openWindow(SequencerContext& p) { return p.seq.SequencerOpen ? p.sequencer.get() : nullptr; }

// The file dialog's preview picture, when that dialog is showing one.
ui::Control* dialogPreview(SequencerContext& p) { return CallLink(p.seqLinks.dialogPreview); }

platform::FsError writeSequence(SequencerContext& p, const std::string& path) {
  const SeqState& s = p.seq;
  return p.fs().writeFileAtomic(path, EncodeSequenceFile(s.SeqTempo, s.SeqBaseNote, s.SeqCells));
}

// What follows a successful write.
void afterSave(SequencerContext& p) {
  SeqState& s = p.seq;
  CallLink(p.seqLinks.onFileUsed, s.CurrentSeqFile);
  s.SeqTitleName = SeqTitleForPath(p, s.CurrentSeqFile);
  if (Sequencer* w = openWindow(p)) w->ShowTitle();
  CallLink(p.seqLinks.onSaveAvailable, true);
  s.SequenceSaved = true;
}

}  // namespace

// ---- the format -------------------------------------------------------------------------------

SeqFileResult DecodeSequenceFile(const Bytes& data) {
  SeqFileResult r;
  if (data.size() < SeqFileSize || data[0] != 'S' || data[1] != 'E' || data[2] != 'Q') {
    r.status = SeqFileStatus::WrongFormat;
    return r;
  }
  const int tempo = data[4];
  if (tempo == 0) {
    r.status = SeqFileStatus::ZeroTempo;
    return r;
  }
  r.contents.tempo = std::min(tempo, SeqMaxTempo);
  r.contents.baseNote = data[5];
  std::copy_n(data.begin() + HeaderSize, r.contents.cells.size(), r.contents.cells.begin());
  r.status = SeqFileStatus::Ok;
  return r;
}

Bytes EncodeSequenceFile(int tempo, int baseNote, const std::array<std::uint8_t, 104>& cells) {
  Bytes b;
  b.reserve(SeqFileSize);
  b.insert(b.end(), {'S', 'E', 'Q', '1'});
  b.push_back(static_cast<std::uint8_t>(tempo & 0xFF));
  b.push_back(static_cast<std::uint8_t>(baseNote & 0xFF));
  b.insert(b.end(), cells.begin(), cells.end());
  return b;
}

int RangeIndexForBaseNote(int baseNote) {
  const int r = RoundHalfEven(std::abs(baseNote - 24) / 12.0);
  return std::clamp(r, 0, 4);
}

std::string SeqTitleForPath(SequencerContext& p, const std::string& path) {
  const std::string folder = CallLink(p.seqLinks.sequenceDir);
  if (!folder.empty()) {
    const std::string dir = AddBackslash(folder);
    // Compared without regard to case: the folder may come from the settings in another case.
    if (path.size() > dir.size() && lower(path.substr(0, dir.size())) == lower(dir)) return path.substr(dir.size());
  }
  return path;
}

void DrawSequencePreview(ui::Control& preview, const std::array<std::uint8_t, 104>& cells) {
  preview.cls();
  for (int i = 0; i < SeqCellCount; ++i) {
    ui::DrawOp op;
    op.type = ui::DrawOp::Type::Picture;
    op.x1 = (i / SeqRows) * 8;
    op.y1 = (i % SeqRows) * 8;
    op.x2 = op.x1 + 8;
    op.y2 = op.y1 + 8;
    op.picture = Sequencer::CellPicture(cells[static_cast<std::size_t>(i)]);
    preview.drawing.push_back(op);
  }
}

// ---- load and save ------------------------------------------------------------------------------

bool LoadSequence(SequencerContext& p, const std::string& path, const std::string& mode) {
  SeqState& s = p.seq;
  const bool open = mode == "Open";

  // The status alone decides whether the file is read at all: a huge file is refused unread.
  if (const platform::FsError e = platform::FileToLoad(p.fs(), path)) {
    if (e.number == platform::fserr::FileNotFound)
      box(p, "File not found: " + path, MsgButtons::OK, MsgIcon::None);
    else if (e.number == platform::FileTooLarge || e.number == platform::NotARegularFile)
      box(p, e.text + ": " + path, MsgButtons::OK, MsgIcon::Critical);
    else
      reportFileError(p, e, false);
    return false;
  }
  platform::ReadResult rd = p.fs().readFile(path);
  if (rd.error) {
    reportFileError(p, rd.error, false);
    return false;
  }
  const SeqFileResult res = DecodeSequenceFile(rd.data);
  if (res.status == SeqFileStatus::WrongFormat) {
    box(p, "Wrong SEQUENCE format!", MsgButtons::OK, MsgIcon::Critical);
    return false;
  }
  if (res.status == SeqFileStatus::ZeroTempo) {
    // No clock interval for tempo 0 (a division by zero): nothing of the file is taken.
    reportFileError(p, platform::FileSystem::error(11), false);
    return false;
  }

  // The title names the file only once its sequence is taken: a file that could not be loaded
  // leaves the title of the sequence still in the window.
  s.SeqTitleName = SeqTitleForPath(p, path);
  SetSeqTempo(p, res.contents.tempo);
  s.SeqBaseNote = res.contents.baseNote;
  s.SeqRangeIndex = RangeIndexForBaseNote(s.SeqBaseNote);

  Sequencer* w = open ? openWindow(p) : nullptr;
  if (w) {
    w->Seq_Tempo.value = s.SeqTempo;
    w->Seq_Tempo_Change();
    // The lists show the file's range and, where it fits, its transpose; the file's base note
    // is kept as stored (the lists' handlers do not run).
    w->Seq_Range.listIndex = s.SeqRangeIndex;
    const int trans = s.SeqBaseNote - 24 - 12 * s.SeqRangeIndex;
    if (trans >= 0 && trans <= 12) w->Seq_Trans.listIndex = trans;
    w->ShowTitle();
  }

  s.SeqCells = res.contents.cells;
  if (ui::Control* preview = open ? nullptr : dialogPreview(p)) DrawSequencePreview(*preview, s.SeqCells);
  if (w) w->Seq_Redraw();
  s.SequenceLoaded = true;

  if (!open) return false;
  CallLink(p.seqLinks.onSaveAvailable, true);
  CallLink(p.seqLinks.onFileUsed, path);
  s.CurrentSeqFile = path;
  s.SequenceSaved = true;
  CallLink(p.seqLinks.onPlayable, true);
  return true;
}

bool SaveSequence(SequencerContext& p) {
  const platform::FsError err = writeSequence(p, p.seq.CurrentSeqFile);
  if (err) {
    reportFileError(p, err, false);
    return false;
  }
  afterSave(p);
  return true;
}

bool SaveSequenceAs(SequencerContext& p) {
  for (;;) {
    // The dialog answers the chosen path ("" when cancelled). The path keeps its case: the
    // title shows the name in upper case, the file is written where the user chose.
    const std::optional<std::string> answer = CallLink(p.seqLinks.sequenceDialog, "SaveAs", "Save Sequence File");
    if (!answer) return false;  // no dialog
    const std::string& chosen = *answer;
    if (chosen.empty()) return false;
    // A file that is there but cannot be read is still not replaced without asking.
    if (FileExists(p.fs(), chosen) || p.fs().fileExists(chosen)) {
      const MsgAnswer a = box(p, "File exists: overwrite?", MsgButtons::YesNoCancel, MsgIcon::Critical);
      if (a == MsgAnswer::No) continue;
      if (a != MsgAnswer::Yes) return false;
    }
    const platform::FsError err = writeSequence(p, chosen);
    if (err) {
      reportFileError(p, err, true);
      return false;
    }
    p.seq.CurrentSeqFile = chosen;
    afterSave(p);
    return true;
  }
}

// ---- the "Se&quence" menu -----------------------------------------------------------------------

void Menu_File_Seq_New_Click(SequencerContext& p) { ClearSequence(p); }

bool AskSaveActualSequence(SequencerContext& p) {
  SeqState& s = p.seq;
  if (!s.SequenceSaved) {
    const MsgAnswer a = box(p, "Save actual SEQUENCE first?", MsgButtons::YesNo, MsgIcon::Question);
    if (a == MsgAnswer::No) {
      s.SequenceSaved = true;
    } else if (a == MsgAnswer::Yes) {
      SaveSequenceAs(p);
    }
  }
  return s.SequenceSaved;
}

void Menu_File_Seq_Open_Click(SequencerContext& p) {
  if (AskSaveActualSequence(p)) CallLink(p.seqLinks.sequenceDialog, "Open", "Open Sequence File");
}

void Menu_File_Seq_Save_Click(SequencerContext& p) {
  const std::string& f = p.seq.CurrentSeqFile;
  if (!f.empty() && lower(f) != ".seq") {
    SaveSequence(p);
  } else {
    SaveSequenceAs(p);
  }
}

void Menu_File_Seq_SaveAs_Click(SequencerContext& p) { SaveSequenceAs(p); }

}  // namespace zephyra
