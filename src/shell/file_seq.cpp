/*
 * Runs the dialog that picks a sequence file to open or a path to save to, with a preview of the
 * file clicked. Previews load into the live sequencer state, so Form_Load takes a backup first,
 * and Cancel or a confirmed save puts it back; a confirmed open keeps what was loaded.
 * ShowSequenceDialog builds a new form for each showing. Both OK and Cancel end in closeDialog,
 * and the unload then stores the settings and posts the form's destruction. The outcome is left in
 * p.shell for the code that asked for the dialog.
 */
#include "shell/file_seq.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "midi/midi_out.h"
#include "platform/host.h"
#include "sequencer/seq_audition.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell_api.h"

namespace zephyra {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;

// Cuts spaces and tabs from both ends and keeps those inside; a blank string gives an empty one.
// For " a b " the first kept index is 1 and the last 3, so 3 characters are taken.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool savePositions(const Program& p) { return p.main && p.main->Menu_Windows_SavePos.checked; }

constexpr int PreviewWidth = 66, PreviewHeight = 106;

}  // namespace

// The browser is handed the addresses of this form's own controls and works on them directly, so a
// control that is renamed or removed has to be changed in that list too.
File_Seq::File_Seq(Program& p)
    : ui::Form("File_Seq", "Open Sequence File"),
      program(p),
      browser(p, *this,
              FileBrowserControls{&FD_Seq_FName, &FD_Seq_Files, &FD_Seq_Filter, &FD_Seq_Dirs, &FD_Seq_Dir,
                                  &FD_Seq_Drives, &Button_Updir3D, &Button_Updir, &Button_Newdir3D, &Button_Newdir,
                                  &Button_Delete3D, &Button_Delete},
              p.shell.SequenceDir, "*.seq", {"Sequences (*.SEQ)", "All Files (*.*)"}) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  keyPreview = true;
  // Sizes and places are given in twips. At 15 twips per pixel, 6015 by 3870 makes 401 by 258
  // pixels.
  width = ui::twipsToPixels(6015, p.host.twipsPerPixelX());
  height = ui::twipsToPixels(3870, p.host.twipsPerPixelY());

  ui::placeTwips(p.host, Label1, 45, 15, 1800, 195);
  StyleCaption(Label1, "File &Name:");
  ui::placeTwips(p.host, FD_Seq_FName, 45, 240, 1800, 285);
  StyleBox(FD_Seq_FName);
  FD_Seq_FName.tabIndex = 0;
  ui::placeTwips(p.host, FD_Seq_Files, 45, 615, 1800, 2544);
  StyleBox(FD_Seq_Files);
  FD_Seq_Files.tabIndex = 1;
  ui::placeTwips(p.host, Label4, 45, 3285, 1545, 195);
  StyleCaption(Label4, "List Files of &Type:");
  ui::placeTwips(p.host, FD_Seq_Filter, 45, 3510, 1800, 315);
  StyleBox(FD_Seq_Filter);
  FD_Seq_Filter.fontSize = 7.5;  // "Sequences (*.SEQ)" fits beside the arrow
  FD_Seq_Filter.tabIndex = 2;
  ui::placeTwips(p.host, Label2, 1920, 15, 1800, 195);
  StyleCaption(Label2, "&Directory:");
  ui::placeTwips(p.host, FD_Seq_Dirs, 1920, 240, 1800, 2505);
  StyleBox(FD_Seq_Dirs);
  FD_Seq_Dirs.tabIndex = 3;
  ui::placeTwips(p.host, FD_Seq_Dir, 1110, 2175, 1800, 285);
  // Never shown here, but the browser is given it along with the visible controls.
  FD_Seq_Dir.visible = false;
  StylePictureButton(p, Button_Updir3D, Button_Updir, 2025, 2835, {"FD_Updir", -1});
  StylePictureButton(p, Button_Newdir3D, Button_Newdir, 2655, 2835, {"FD_Newdir", -1});
  StylePictureButton(p, Button_Delete3D, Button_Delete, 3285, 2835, {"FD_Delete", -1});
  ui::placeTwips(p.host, Label3, 1920, 3285, 825, 195);
  StyleCaption(Label3, "Dri&ves:");
  ui::placeTwips(p.host, FD_Seq_Drives, 1920, 3510, 1800, 315);
  StyleBox(FD_Seq_Drives);
  FD_Seq_Drives.tabIndex = 4;
  ui::placeTwips(p.host, FD_Seq_OK, 3810, 75, 2145, 465);
  FD_Seq_OK.caption = "Ok";
  FD_Seq_OK.defaultButton = true;
  FD_Seq_OK.tabIndex = 5;
  ui::placeTwips(p.host, FD_Seq_Cancel, 3810, 615, 2145, 465);
  FD_Seq_Cancel.caption = "Cancel";
  FD_Seq_Cancel.cancelButton = true;
  FD_Seq_Cancel.tabIndex = 6;
  // Captions take the room up to the next control: the platform's font is wider than the
  // classic one the twips were laid out for.
  ui::placeTwips(p.host, Label5, 3855, 1170, 2100, 195);
  StyleCaption(Label5, "Click on File Name:");
  ui::placeTwips(p.host, Shape1, 3825, 1380, 2145, 420);
  Shape1.transparent = true;
  Shape1.borderColor = ui::colors::Black;
  Shape1.tabStop = false;
  ui::placeTwips(p.host, Play_CB, 3915, 1485, 1215, 210);
  StyleCaption(Play_CB, "Auto &Play");
  Play_CB.tabIndex = 7;
  StylePictureButton(p, FD_Seq_Start, FD_Seq_Start_Pic, 5145, 1425, {"Start_Enabled", -1});
  StylePictureButton(p, FD_Seq_Stop, FD_Seq_Stop_Pic, 5565, 1425, {"Stop_Enabled", -1});
  ui::placeTwips(p.host, Label6, 4410, 1905, 1095, 195);
  StyleCaption(Label6, "Preview:");
  ui::placeTwips(p.host, Preview, 4410, 2175, 990, 1590);
  Preview.backColor = ui::colors::Black;
  Preview.tabStop = false;

  FD_Seq_Files.onMouseDown = [this](const ui::MouseEvent& e) { FD_Seq_Files_MouseDown(e); };
  FD_Seq_Files.onKeyDown = [this](ui::KeyEvent& e) { FD_Seq_Files_KeyDown(e); };
  FD_Seq_Files.onDblClick = [this] { FD_Seq_Files_DblClick(); };
  FD_Seq_OK.onClick = [this] { FD_Seq_OK_Click(); };
  FD_Seq_Cancel.onClick = [this] { FD_Seq_Cancel_Click(); };
  Play_CB.onClick = [this] { Play_CB_Click(); };
  // A button and the picture on it are separate controls, so both get the same handler and a click
  // on either one counts.
  FD_Seq_Start.onClick = FD_Seq_Start_Pic.onClick = [this] { FD_Seq_Start_Click(); };
  FD_Seq_Stop.onMouseDown = FD_Seq_Stop_Pic.onMouseDown = [this](const ui::MouseEvent&) {
    // The pressed look: the picture sits at 4 instead of its resting 3 until FD_Seq_Stop_MouseUp
    // puts it back.
    FD_Seq_Stop.picture = ButtonPressed;
    FD_Seq_Stop_Pic.left = FD_Seq_Stop_Pic.top = 4;
  };
  FD_Seq_Stop.onClick = FD_Seq_Stop_Pic.onClick = [this] { FD_Seq_Stop_Click(); };
  FD_Seq_Stop.onMouseUp = FD_Seq_Stop_Pic.onMouseUp = [this](const ui::MouseEvent&) { FD_Seq_Stop_MouseUp(); };
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // The close box ends the dialog as Cancel does (the previewed sequence is not kept).
  onQueryUnload = [this](bool&) {
    // closeDialog sets closing_ before it closes the form. Without this test a close that follows
    // OK could run Cancel, which would put the backup over the sequence just opened.
    if (!closing_) FD_Seq_Cancel_Click();
  };
  onUnload = [this] { Form_Unload(); };
}

File_Seq::~File_Seq() = default;

// Prepares the form before it is shown. The backup has to be taken before the first preview can
// replace the live sequence, and the results of an earlier dialog are cleared so that they cannot
// be taken for this one's.
void File_Seq::Form_Load() {
  Program& p = program;
  SeqState& s = p.seq;
  if (savePositions(p)) {
    top = TwipsToPixelsY(p.host, p.shell.FileDialogTop);
    left = TwipsToPixelsX(p.host, p.shell.FileDialogLeft);
  } else {
    top = left = 0;
  }
  DisableMainMenus(p);
  OpenDialogMode(p, *this, "File_Seq");
  for (ui::Control* icon : {&Button_Updir, &Button_Newdir, &Button_Delete, &FD_Seq_Start_Pic, &FD_Seq_Stop_Pic})
    icon->left = icon->top = 3;
  p.shell.SequenceDialogCancelled = false;
  p.shell.SequenceDialogPath.clear();
  // The backup that Cancel (and OK in "SaveAs" mode) puts back.
  s.SeqBackupCells = s.SeqCells;
  s.SeqBackupBaseNote = s.SeqBaseNote;
  s.SeqBackupTempo = s.SeqTempo;
  s.SeqBackupRange = s.SeqRangeIndex;
  s.SeqBackupTitle = s.SeqTitleName;
  caption = p.shell.SequenceDialogMode == "SaveAs" ? "Save Sequence File" : "Open Sequence File";
  browser.open();
  const bool midi = p.midi.MidiEnabled != 0;
  // Without MIDI there is nothing to hear, so Auto Play is disabled and the start and stop
  // pictures change to their disabled versions.
  Play_CB.enabled = midi;
  FD_Seq_Start_Pic.picture = {midi ? "Start_Enabled" : "Start_Disabled", -1};
  FD_Seq_Stop_Pic.picture = {midi ? "Stop_Enabled" : "Stop_Disabled", -1};
  Play_CB.value = p.midi.AutoPlay == 1 ? 1 : 0;
  Preview.width = PreviewWidth;
  Preview.height = PreviewHeight;
  Preview.cls();
  FD_Seq_FName.setFocus();
  FD_Seq_FName.selectAll();
}

void File_Seq::Form_Unload() {
  Program& p = program;
  // Runs after OK and Cancel alike, so the Auto Play choice is kept even when the file choice is
  // dropped.
  p.midi.AutoPlay = Play_CB.value == 1 ? 1 : 0;
  p.shell.Soundcheck = Play_CB.value == 1 ? 2 : 0;
  if (savePositions(p)) {
    // Positions are stored in twips, as Form_Load expects when it converts them back to pixels.
    p.shell.FileDialogLeft = PixelsToTwipsX(p.host, left);
    p.shell.FileDialogTop = PixelsToTwipsY(p.host, top);
  }
  CloseDialogMode(p);  // gives the menus back unless a Receive still waits
  File_Seq* self = this;
  // The form is still inside its own closing event, so its destruction waits in the host's queue.
  // If another dialog has taken the slot by then, the pointers differ and nothing is destroyed.
  p.host.post([&p, self] {
    if (p.fileSeq.get() == self && !self->visible) p.fileSeq.reset();
  });
}

void File_Seq::closeDialog() {
  // closing_ is not set back to false, so a form closes once and cannot be used for a second
  // showing.
  if (closing_) return;
  closing_ = true;
  program.ui().close(*this);
}

void File_Seq::showWindowTitle() {
  if (program.seq.SequencerOpen && program.sequencer) program.sequencer->ShowTitle();
}

// ---- preview --------------------------------------------------------------------------------------

void File_Seq::PreviewFile(const std::string& entry) {
  Program& p = program;
  // A preview first makes the entry the selected file, then loads it over the live sequence. It
  // plays only when Auto Play is on, the load succeeded and MIDI is enabled; an empty entry loads
  // nothing.
  browser.selectFile(entry);
  const std::string name = trim(entry);
  if (name.empty()) return;
  LoadSequence(p, JoinPath(trim(browser.dirPath()), name), "Soundcheck");
  if (p.midi.AutoPlay == 1 && p.seq.SequenceLoaded && p.midi.MidiEnabled == 1) {
    // Ends a preview that is still running, so that the newly loaded sequence gets a start of its
    // own.
    FD_Seq_Stop_Click();
    FD_Seq_Start_Click();
  }
}

void File_Seq::FD_Seq_Files_MouseDown(const ui::MouseEvent&) { PreviewFile(browser.highlightedFile()); }

void File_Seq::FD_Seq_Files_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Space) return;
  // Set before the repeat test, so that the repeats of a held Space are swallowed too.
  e.handled = true;
  if (e.autoRepeat) return;  // Space held down previews (and restarts the sequence) once
  PreviewFile(browser.highlightedFile());
}

// Passing true makes okSteps try the name as it stands, with no extension added first.
void File_Seq::FD_Seq_Files_DblClick() { okSteps(true); }

// ---- OK, Cancel -----------------------------------------------------------------------------------

void File_Seq::restoreBackup() {
  Program& p = program;
  SeqState& s = p.seq;
  // These are the five values that Form_Load backs up. A further value that a preview can change
  // needs a line in both places, or Cancel would leave it altered.
  s.SeqCells = s.SeqBackupCells;
  s.SeqBaseNote = s.SeqBackupBaseNote;
  SetSeqTempo(p, s.SeqBackupTempo);
  s.SeqRangeIndex = s.SeqBackupRange;
  s.SeqTitleName = s.SeqBackupTitle;
  if (s.SequencerOpen && p.sequencer) {
    p.sequencer->Seq_Redraw();
    p.sequencer->ShowTitle();
  }
}

void File_Seq::okSteps(bool doubleClick) {
  Program& p = program;
  // Any preview is stopped first, whatever becomes of the name. From here on FileDialogDone
  // decides the end: it stays false until a file is loaded or a save path is accepted, and while
  // it is false the dialog stays open with the name selected for another try.
  FD_Seq_Stop_Click();
  FD_Seq_Stop_MouseUp();
  FileDialogDone = false;
  std::string text = FD_Seq_FName.text;
  if (trim(text).empty()) {
    FD_Seq_FName.setFocus();
    FD_Seq_FName.selectAll();
    return;
  }
  // The extension a name gets is the one the list shows (".seq"): on a case-sensitive file
  // system "DEMO.SEQ" would be another file than "demo.seq".
  if (!doubleClick && NeedsExtension(trim(text))) {
    text = trim(text) + ".seq";
    FD_Seq_FName.text = text;
  }
  // text is captured by reference, so the message shows the name with any extension added above.
  auto report = [&](const platform::FsError& e) {
    p.host.messageBox(text + " : " + e.text, MsgButtons::OK, MsgIcon::Exclamation);
  };
  const std::string t = trim(text);
  if (p.shell.SequenceDialogMode != "SaveAs") {
    // The typed text may be a folder or a pattern as well as a file. When the browser has
    // navigated, or hands back no name, there is nothing to load and the dialog stays open.
    FileBrowser::Handed h = browser.handName(t);
    if (h.error) {
      report(h.error);
    } else if (!h.navigated && !h.name.empty()) {
      const std::string path = JoinPath(h.folder, h.name);
      // A file that does not load leaves the window's title as it is (a preview meanwhile
      // changed only the live title name, which Cancel puts back).
      if (FileExists(p.fs(), path) && LoadSequence(p, path, "Open")) {
        // The backup is not put back on this path: the sequence just loaded is the one to keep.
        FileDialogDone = true;
        showWindowTitle();
      }
    }
  } else if (lower(t) != "*.seq") {
    // When saving, a pattern or a name that ends in the separator only directs the browser. The
    // call to t.back() is valid because a blank name has returned earlier. A bare "*.seq", in
    // upper or lower case, is passed over and leaves the dialog open.
    if (HasWildcards(t) || t.back() == platform::FileSystem::separator()) {
      FileBrowser::Handed h = browser.handName(t);
      if (h.error) report(h.error);
    } else {
      // No file is written here; the path is left for the code that opened the dialog. The backup
      // goes back because previews may have replaced the very sequence that is to be saved.
      p.shell.SequenceDialogPath = TypedPath(browser.dirPath(), t);
      FileDialogDone = true;
      restoreBackup();
    }
  }
  if (FileDialogDone) {
    closeDialog();
    return;
  }
  // A double-clicked name without an extension gets one only now, after the attempt with the name
  // as it stood has failed.
  if (doubleClick && NeedsExtension(trim(FD_Seq_FName.text)))
    FD_Seq_FName.text = trim(FD_Seq_FName.text) + ".seq";
  FD_Seq_FName.setFocus();
  FD_Seq_FName.selectAll();
}

void File_Seq::FD_Seq_OK_Click() { okSteps(false); }

void File_Seq::FD_Seq_Cancel_Click() {
  Program& p = program;
  if (p.midi.MidiEnabled == 1) {
    // The clock stops before the notes are silenced, so that no further step can start a note
    // afterwards. Both come before restoreBackup changes the cells that the sequencer plays.
    if (p.seq.SequencerRunning) SeqClockOff(p);
    Seq_SendAllNotesOff(p.midiOut);
  }
  restoreBackup();
  p.shell.SequenceDialogCancelled = true;
  closeDialog();
}

// ---- Auto Play, start, stop -----------------------------------------------------------------------

void File_Seq::Play_CB_Click() {
  // The choice is stored at once because PreviewFile reads p.midi.AutoPlay and not the check box.
  // Switching it either way also stops a running preview.
  Program& p = program;
  p.shell.Soundcheck = Play_CB.value == 1 ? 2 : 0;
  p.midi.AutoPlay = Play_CB.value == 1 ? 1 : 0;
  FD_Seq_Stop_Click();
  FD_Seq_Stop_MouseUp();
}

void File_Seq::FD_Seq_Start_Click() { FileDialogStart(program, FD_Seq_Start, FD_Seq_Start_Pic); }

void File_Seq::FD_Seq_Stop_Click() { FileDialogStop(program); }

void File_Seq::FD_Seq_Stop_MouseUp() {
  // Start is raised along with Stop, since stopping ends the pressed state of either. okSteps and
  // Play_CB_Click call this directly to reset the buttons without a mouse event.
  for (auto* b : {&FD_Seq_Start, &FD_Seq_Stop}) b->picture = ButtonRaised;
  for (auto* i : {&FD_Seq_Start_Pic, &FD_Seq_Stop_Pic}) i->left = i->top = 3;
}

// Escape cancels from any control, and Alt with a letter moves the focus: Alt+N goes to the file
// name and selects its text. Other keys return with handled untouched, so they keep their usual
// effect.
void File_Seq::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode == ui::keys::Escape) {
    e.handled = true;
    FD_Seq_Cancel_Click();
    return;
  }
  if (!(e.shift & ui::AltKey)) return;
  ui::Control* target = nullptr;
  switch (e.keyCode) {
    case 'F': target = &FD_Seq_Files; break;
    case 'D': target = &FD_Seq_Dirs; break;
    case 'V': target = &FD_Seq_Drives; break;
    case 'T': target = &FD_Seq_Filter; break;
    case 'N': target = &FD_Seq_FName; break;
    case 'P': target = &Play_CB; break;
    default: return;
  }
  e.handled = true;
  // The key is already marked handled, so Alt+P with MIDI off does nothing at all, as Auto Play is
  // disabled then.
  if (!target->enabled) return;
  target->setFocus();
  if (target == &FD_Seq_FName) FD_Seq_FName.selectAll();
}

void ShowSequenceDialog(Program& p) {
  // Replaces an earlier form that may still wait for its posted destruction; that callback then
  // finds another pointer and does nothing. Form_Load has to run before show, so that the
  // position, the caption and the file list are ready when the form appears.
  p.fileSeq = std::make_unique<File_Seq>(p);
  p.fileSeq->Form_Load();
  p.ui().show(*p.fileSeq);
  p.fileSeq->FD_Seq_FName.setFocus();
  p.fileSeq->FD_Seq_FName.selectAll();
}

}  // namespace zephyra
