#include "dialogs/file_seq.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "dialogs/file_dialog_frame.h"
#include "dialogs/settings_file.h"
#include "midi/midi_out.h"
#include "platform/host.h"
#include "sequencer/seq_audition.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"

namespace zephyra {

namespace {

constexpr int PreviewWidth = 66, PreviewHeight = 106;

}  // namespace

File_Seq::File_Seq(DialogContext& p)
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
  width = ui::twipsToPixels(6015, p.host.twipsPerPixelX());
  height = ui::twipsToPixels(3870, p.host.twipsPerPixelY());

  LayOutFileDialog(p, browser, {&Label1, &Label4, &Label2, &Label3, &FD_Seq_OK, &FD_Seq_Cancel, &Label5, &Shape1},
                   {
                       .nameLabel = {45, 15, 1800, 195},
                       .name = {45, 240, 1800, 285},
                       .files = {45, 615, 1800, 2544},
                       .filterLabel = {45, 3285, 1545, 195},
                       .filter = {45, 3510, 1800, 315},
                       .dirLabel = {1920, 15, 1800, 195},
                       .dirs = {1920, 240, 1800, 2505},
                       .buttonsLeft = 2025,
                       .buttonsTop = 2835,
                       .drivesLabel = {1920, 3285, 825, 195},
                       .drives = {1920, 3510, 1800, 315},
                       .ok = {3810, 75, 2145, 465},
                       .cancel = {3810, 615, 2145, 465},
                       // Captions take the room up to the next control: the platform's font is
                       // wider than the classic one the twips were laid out for.
                       .optionsLabel = {3855, 1170, 2100, 195},
                       .optionsFrame = {3825, 1380, 2145, 420},
                   });
  FD_Seq_Filter.fontSize = 7.5;  // "Sequences (*.SEQ)" fits beside the arrow
  ui::placeTwips(p.host, Play_CB, 3915, 1485, 1215, 210);
  ui::styleCaption(Play_CB, "Auto &Play");
  Play_CB.tabIndex = 7;
  sequenceButtons().layOut(p, 5145, 1425);
  ui::placeTwips(p.host, Label6, 4410, 1905, 1095, 195);
  ui::styleCaption(Label6, "Preview:");
  ui::placeTwips(p.host, Preview, 4410, 2175, 990, 1590);
  Preview.backColor = ui::colors::Black;
  Preview.tabStop = false;

  FD_Seq_Files.onMouseDown = [this](const ui::MouseEvent& e) { FD_Seq_Files_MouseDown(e); };
  FD_Seq_Files.onKeyDown = [this](ui::KeyEvent& e) { FD_Seq_Files_KeyDown(e); };
  FD_Seq_Files.onDblClick = [this] { FD_Seq_Files_DblClick(); };
  FD_Seq_OK.onClick = [this] { FD_Seq_OK_Click(); };
  FD_Seq_Cancel.onClick = [this] { FD_Seq_Cancel_Click(); };
  Play_CB.onClick = [this] { Play_CB_Click(); };
  sequenceButtons().wire([this] { FD_Seq_Start_Click(); }, [this] { FD_Seq_Stop_Click(); },
                         [this] { FD_Seq_Stop_MouseUp(); });
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // The close box ends the dialog as Cancel does (the previewed sequence is not kept).
  onQueryUnload = [this](bool&) {
    if (!closing_) FD_Seq_Cancel_Click();
  };
  onUnload = [this] { Form_Unload(); };
}

File_Seq::~File_Seq() = default;

void File_Seq::Form_Load() {
  DialogContext& p = program;
  SeqState& s = p.seq;
  PlaceFileDialog(p, *this);
  DisableMainMenus(p);
  CallLink(p.shellLinks.openDialogMode, *this, "File_Seq");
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
  Play_CB.enabled = midi;
  sequenceButtons().showEnabled(midi);
  Play_CB.value = p.midi.AutoPlay == 1 ? 1 : 0;
  Preview.width = PreviewWidth;
  Preview.height = PreviewHeight;
  Preview.cls();
  FD_Seq_FName.setFocus();
  FD_Seq_FName.selectAll();
}

void File_Seq::Form_Unload() {
  DialogContext& p = program;
  p.midi.AutoPlay = Play_CB.value == 1 ? 1 : 0;
  p.shell.Soundcheck = Play_CB.value == 1 ? 2 : 0;
  RememberFileDialogPlace(p, *this);
  CallLink(p.shellLinks.closeDialogMode);  // gives the menus back unless a Receive still waits
  File_Seq* self = this;
  p.host.post([&p, self] {
    if (p.fileSeq.get() == self && !self->visible) p.fileSeq.reset();
  });
}

void File_Seq::closeDialog() {
  if (closing_) return;
  closing_ = true;
  program.ui().close(*this);
}

void File_Seq::showWindowTitle() {
  if (program.seq.SequencerOpen && program.sequencer) program.sequencer->ShowTitle();
}

// ---- preview --------------------------------------------------------------------------------------

void File_Seq::PreviewFile(const std::string& entry) {
  DialogContext& p = program;
  browser.selectFile(entry);
  const std::string name = TrimName(entry);
  if (name.empty()) return;
  LoadSequence(p, JoinPath(TrimName(browser.dirPath()), name), "Soundcheck");
  if (p.midi.AutoPlay == 1 && p.seq.SequenceLoaded && p.midi.MidiEnabled == 1) {
    FD_Seq_Stop_Click();
    FD_Seq_Start_Click();
  }
}

void File_Seq::FD_Seq_Files_MouseDown(const ui::MouseEvent&) { PreviewFile(browser.highlightedFile()); }

void File_Seq::FD_Seq_Files_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Space) return;
  e.handled = true;
  if (e.autoRepeat) return;  // Space held down previews (and restarts the sequence) once
  PreviewFile(browser.highlightedFile());
}

void File_Seq::FD_Seq_Files_DblClick() { okSteps(true); }

// ---- OK, Cancel -----------------------------------------------------------------------------------

void File_Seq::restoreBackup() {
  DialogContext& p = program;
  SeqState& s = p.seq;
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
  DialogContext& p = program;
  FD_Seq_Stop_Click();
  FD_Seq_Stop_MouseUp();
  FileDialogDone = false;
  const bool done = TakeTypedName(
      p, browser, ".seq", p.shell.SequenceDialogMode == "SaveAs", doubleClick,
      [this, &p](const std::string& path) {
        // A file that does not load leaves the window's title as it is (a preview meanwhile
        // changed only the live title name, which Cancel puts back).
        if (!LoadSequence(p, path, "Open")) return false;
        showWindowTitle();
        return true;
      },
      [this, &p](const std::string& path) {
        p.shell.SequenceDialogPath = path;
        restoreBackup();
      });
  if (!done) return;
  FileDialogDone = true;
  closeDialog();
}

void File_Seq::FD_Seq_OK_Click() { okSteps(false); }

void File_Seq::FD_Seq_Cancel_Click() {
  DialogContext& p = program;
  SilenceFileDialog(p);
  restoreBackup();
  p.shell.SequenceDialogCancelled = true;
  closeDialog();
}

// ---- Auto Play, start, stop -----------------------------------------------------------------------

void File_Seq::Play_CB_Click() {
  DialogContext& p = program;
  p.shell.Soundcheck = Play_CB.value == 1 ? 2 : 0;
  p.midi.AutoPlay = Play_CB.value == 1 ? 1 : 0;
  FD_Seq_Stop_Click();
  FD_Seq_Stop_MouseUp();
}

void File_Seq::FD_Seq_Start_Click() { FileDialogStart(program, FD_Seq_Start, FD_Seq_Start_Pic); }

void File_Seq::FD_Seq_Stop_Click() { FileDialogStop(program); }

void File_Seq::FD_Seq_Stop_MouseUp() { sequenceButtons().raise(); }

void File_Seq::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode == ui::keys::Escape) {
    e.handled = true;
    FD_Seq_Cancel_Click();
    return;
  }
  if (!(e.shift & ui::AltKey)) return;
  FocusAccessKeyTarget(browser, e, BrowserAccessKeyTarget(browser, e.keyCode, Play_CB));
}

void ShowSequenceDialog(DialogContext& p) {
  p.fileSeq = std::make_unique<File_Seq>(p);
  p.fileSeq->Form_Load();
  p.ui().show(*p.fileSeq);
  p.fileSeq->FD_Seq_FName.setFocus();
  p.fileSeq->FD_Seq_FName.selectAll();
}

void Menu_File_Seq_Recent_Click(DialogContext& p, int index) {
  if (index < 0 || index > 3) return;
  const std::string entry = p.shell.RecentSequences[static_cast<std::size_t>(index)];
  if (entry.empty()) return;
  // A recent entry replaces the sequence as Open does, so it asks the same question first:
  // loading it silently would throw the unsaved changes away.
  if (!AskSaveActualSequence(p)) return;
  LoadSequence(p, entry, "Open");
}

}  // namespace zephyra
