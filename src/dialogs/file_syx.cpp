#include "dialogs/file_syx.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dialogs/dialog_api.h"
#include "dialogs/dialog_context.h"
#include "dialogs/file_dialog_frame.h"
#include "dialogs/settings_file.h"
#include "dialogs/tone_files.h"
#include "midi/midi_out.h"
#include "platform/host.h"
#include "sequencer/seq_audition.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_window.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;

}  // namespace

File_Syx::File_Syx(DialogContext& p)
    : ui::Form("File_Syx", "Open Tone File"),
      program(p),
      browser(p, *this,
              FileBrowserControls{&FD_Syx_FName, &FD_Syx_Files, &FD_Syx_Filter, &FD_Syx_Dirs, &FD_Syx_Dir,
                                  &FD_Syx_Drives, &Button_Updir3D, &Button_Updir, &Button_Newdir3D, &Button_Newdir,
                                  &Button_Delete3D, &Button_Delete},
              p.shell.ToneDir, "*.syx", {"Sysex (*.SYX)", "All Files (*.*)"}) {
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  keyPreview = true;
  width = ui::twipsToPixels(6210, p.host.twipsPerPixelX());
  height = ui::twipsToPixels(4095, p.host.twipsPerPixelY());

  LayOutFileDialog(p, browser, {&Label1, &Label4, &Label2, &Label3, &FD_Syx_OK, &FD_Syx_Cancel, &Label5, &Shape1},
                   {
                       .nameLabel = {60, 45, 1890, 195},
                       .name = {60, 270, 1875, 285},
                       .files = {60, 645, 1875, 2790},
                       .filterLabel = {60, 3495, 1545, 195},
                       .filter = {60, 3720, 1875, 315},
                       .dirLabel = {2010, 45, 1815, 195},
                       .dirs = {2010, 270, 1800, 2730},
                       .buttonsLeft = 2100,
                       .buttonsTop = 3060,
                       .drivesLabel = {2010, 3495, 825, 195},
                       .drives = {2010, 3720, 1800, 315},
                       .ok = {3900, 90, 2250, 480},
                       .cancel = {3900, 645, 2250, 450},
                       // Captions take the room up to the frame's edge: the platform's font is
                       // wider than the classic one the twips were laid out for.
                       .optionsLabel = {3900, 1185, 2250, 195},
                       .optionsFrame = {3900, 1395, 2250, 2085},
                   });
  // The preview options in the frame.
  struct Option {
    ui::Control& c;
    Twips at;
    const char* caption;  // nullptr: a list
    int tabIndex;
  };
  for (const Option& o : {
           Option{FD_Syx_Autosend, {3960, 1455, 2130, 210}, "Auto &Send Tone", 7},
           Option{Play_CB, {3960, 1695, 2130, 210}, "Auto &Play:", 8},
           Option{Soundcheck_OB0, {4200, 1995, 1890, 225}, "Sound&check", 9},
           Option{Label6, {4410, 2325, 855, 195}, "N&ote:", -1},
           Option{SoundCheck_Note_List, {5310, 2235, 750, 315}, nullptr, 10},
           Option{Label7, {4410, 2655, 855, 195}, "Ve&locity:", -1},
           Option{SoundCheck_Velocity_List, {5310, 2595, 750, 315}, nullptr, 11},
           Option{Soundcheck_OB1, {4200, 3135, 1110, 225}, "Se&quencer:", 12},
       }) {
    ui::placeTwips(p.host, o.c, o.at.left, o.at.top, o.at.width, o.at.height);
    if (o.caption)
      ui::styleCaption(o.c, o.caption);
    else
      StyleBox(o.c);
    if (o.tabIndex >= 0) o.c.tabIndex = o.tabIndex;
  }
  Soundcheck_OB1.fontSize = 7.5;  // it ends at the start button
  sequenceButtons().layOut(p, 5310, 3075);

  FD_Syx_Files.onMouseDown = [this](const ui::MouseEvent& e) { FD_Syx_Files_MouseDown(e); };
  FD_Syx_Files.onMouseUp = [this](const ui::MouseEvent& e) { FD_Syx_Files_MouseUp(e); };
  FD_Syx_Files.onKeyDown = [this](ui::KeyEvent& e) { FD_Syx_Files_KeyDown(e); };
  FD_Syx_Files.onDblClick = [this] { FD_Syx_Files_DblClick(); };
  FD_Syx_OK.onClick = [this] { FD_Syx_OK_Click(); };
  FD_Syx_Cancel.onClick = [this] { FD_Syx_Cancel_Click(); };
  FD_Syx_Autosend.onClick = [this] { FD_Syx_Autosend_Click(); };
  Play_CB.onClick = [this] { Play_CB_Click(); };
  Soundcheck_OB0.onClick = [this] { Soundcheck_OB_Click(0); };
  Soundcheck_OB1.onClick = [this] { Soundcheck_OB_Click(1); };
  SoundCheck_Note_List.onClick = [this] { SoundCheck_Note_List_Click(); };
  SoundCheck_Velocity_List.onClick = [this] { SoundCheck_Velocity_List_Click(); };
  sequenceButtons().wire([this] { FD_Seq_Start_Click(); }, [this] { FD_Seq_Stop_Click(); },
                         [this] { FD_Seq_Stop_MouseUp(); });
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // The close box ends the dialog as Cancel does: the previewed tone must not replace the
  // current one without the user having chosen it.
  onQueryUnload = [this](bool&) {
    if (!closing_) FD_Syx_Cancel_Click();
  };
  onUnload = [this] { Form_Unload(); };
}

File_Syx::~File_Syx() { *alive_ = false; }

bool File_Syx::sequenceAvailable() const { return SequenceAvailable(program); }

void File_Syx::showStartStop(bool enabledIcons) { sequenceButtons().showEnabled(enabledIcons); }

void File_Syx::selectOption(int index) {
  Soundcheck_OB0.value = index == 0 ? 1 : 0;
  Soundcheck_OB1.value = index == 1 ? 1 : 0;
  program.shell.Soundcheck = index;
}

void File_Syx::Form_Load() {
  DialogContext& p = program;
  // 1. Position.
  PlaceFileDialog(p, *this);
  // 2.
  DisableMainMenus(p);
  CallLink(p.shellLinks.openDialogMode, *this, "File_Syx");
  // 3.
  for (ui::Control* icon : {&Button_Updir, &Button_Newdir, &Button_Delete, &FD_Seq_Start_Pic, &FD_Seq_Stop_Pic})
    icon->left = icon->top = 3;
  p.shell.ToneDialogCancelled = false;
  p.shell.ToneDialogPath.clear();
  // 4. The backup that Cancel (and OK in "SaveAs" mode) puts back.
  p.tone.BackupTone = p.tone.ToneData;
  p.tone.BackupPatch = p.tone.PatchData;
  // 5.
  caption = p.shell.ToneDialogMode == "SaveAs" ? "Save Tone File" : "Open Tone File";
  if (pathOnly()) {
    const std::string& asked = p.shell.ToneDialogCaption;
    caption = !asked.empty() ? asked : p.shell.ToneDialogMode == "Folder" ? "Choose Folder" : "Open";
  }
  p.shell.ToneDialogOpen = true;
  // Meanwhile the display timer only toggles SoundcheckTick (the wait before a check note).
  p.shell.DisplayTimerTick = [&p] { p.shell.SoundcheckTick = p.shell.SoundcheckTick == 0 ? 1 : 0; };
  // 6. - 8.
  FD_Syx_Autosend.value = p.midi.AutoSend == 1 ? 1 : 0;
  browser.open();
  // 9.
  SoundCheck_Note_List.items = {"C0", "C1", "C2", "C3", "C4"};
  SoundCheck_Velocity_List.items.clear();
  for (int v = 0; v <= 127; ++v) SoundCheck_Velocity_List.items.push_back(std::to_string(v));
  Play_CB.value = p.midi.AutoPlay == 1 ? 1 : 0;
  // 10.
  const int note = std::clamp(RoundHalfEven((p.shell.SoundcheckNote - 24) / 12.0), 0, 4);
  SoundCheck_Note_List.listIndex = note;
  SoundCheck_Note_List.text = SoundCheck_Note_List.items[static_cast<std::size_t>(note)];
  const int velocity = std::clamp(p.shell.SoundcheckVelocity, 0, 127);
  SoundCheck_Velocity_List.listIndex = velocity;
  SoundCheck_Velocity_List.text = std::to_string(velocity);
  // 11.
  selectOption(p.shell.Soundcheck == 0 ? 0 : 1);
  // 12.
  std::vector<ui::Control*> playControls{&Soundcheck_OB0, &Soundcheck_OB1, &SoundCheck_Note_List,
                                         &SoundCheck_Velocity_List};
  if (p.midi.MidiEnabled == 0) {
    p.midi.AutoPlay = 0;
    p.midi.AutoSend = 0;
    FD_Syx_Autosend.enabled = false;
    Play_CB.enabled = false;
    for (ui::Control* c : playControls) c->enabled = false;
  }
  // 13.
  if (p.midi.AutoPlay == 0) {
    for (ui::Control* c : playControls) c->enabled = false;
    showStartStop(false);
  } else {
    for (ui::Control* c : playControls) c->enabled = true;
    showStartStop(true);
  }
  // 14.
  if (!sequenceAvailable()) {
    Soundcheck_OB1.enabled = false;
    selectOption(0);
    showStartStop(false);
  }
  // 15.
  FD_Syx_FName.setFocus();
  FD_Syx_FName.selectAll();
}

void File_Syx::Form_Unload() {
  DialogContext& p = program;
  if (p.main) p.main->Timer_Display->setEnabled(false);
  p.shell.SoundcheckTick = 1;  // ends a wait for the check note
  p.midi.AutoSend = FD_Syx_Autosend.value;
  p.midi.AutoPlay = Play_CB.value;
  if (Play_CB.value == 0) p.shell.Soundcheck = 0;
  MIDI_AllNotesOff(p.midiOut);
  p.shell.SoundcheckNote = 24 + 12 * std::clamp(SoundCheck_Note_List.listIndex, 0, 4);
  p.shell.SoundcheckVelocity = std::clamp(SoundCheck_Velocity_List.listIndex, 0, 127);
  RememberFileDialogPlace(p, *this);
  CallLink(p.shellLinks.closeDialogMode);
  p.shell.ToneDialogOpen = false;
  p.shell.DisplayTimerTick = nullptr;
  // However the dialog ends, tone edits are sent and count as changes again.
  p.tone.LoadingTone = false;
  File_Syx* self = this;
  p.host.post([&p, self] {
    if (p.fileSyx.get() == self && !self->visible) p.fileSyx.reset();
  });
}

void File_Syx::Resume() {
  DialogContext& p = program;
  enabled = true;
  p.shell.ToneDialogOpen = true;
  p.shell.DisplayTimerTick = [&p] { p.shell.SoundcheckTick = p.shell.SoundcheckTick == 0 ? 1 : 0; };
  DisableMainMenus(p);
  CallLink(p.shellLinks.openDialogMode, *this, "File_Syx");
}

void File_Syx::closeDialog() {
  if (closing_) return;
  closing_ = true;
  program.ui().close(*this);
}

// ---- preview --------------------------------------------------------------------------------------

void File_Syx::Preview(const std::string& entry) {
  DialogContext& p = program;
  browser.selectFile(entry);
  const std::string name = TrimName(entry);
  if (name.empty()) return;
  if (p.midi.AutoSend == 1) Seq_SendAllNotesOff(p.midiOut);
  LoadToneFile(p, JoinPath(TrimName(browser.dirPath()), name), "Soundcheck");
  if (!p.tone.ToneFound || p.midi.AutoPlay != 1) return;
  if (p.shell.Soundcheck == 0) {
    // One display-timer period, then the check note. A newer preview started meanwhile plays its
    // own note instead; a dialog closed meanwhile plays nothing.
    const std::uint64_t mine = ++previewGeneration_;
    std::shared_ptr<bool> alive = alive_;
    if (p.main) {
      p.shell.SoundcheckTick = 0;
      p.main->Timer_Display->setInterval(1000);
      p.main->Timer_Display->restart();
      while (*alive && p.shell.SoundcheckTick == 0 && p.shell.ToneDialogOpen) p.host.doEvents();
      if (!*alive) return;
      p.main->Timer_Display->setEnabled(false);
    }
    if (mine != previewGeneration_ || !p.shell.ToneDialogOpen || closing_) return;
    MIDI_SendNote(p.midiOut, p.shell.SoundcheckNote, p.shell.SoundcheckVelocity);
    // The note sounds for at least one more period, however short the click: a release that
    // comes meanwhile (a tap, or a release handed over only once this press has been handled)
    // is kept until the period is over. Space has no release: its note ends then too.
    shortestNote_ = mine;
    if (p.main) {
      p.shell.SoundcheckTick = 0;
      p.main->Timer_Display->restart();
      while (*alive && p.shell.SoundcheckTick == 0 && p.shell.ToneDialogOpen) p.host.doEvents();
      if (!*alive) return;
      p.main->Timer_Display->setEnabled(false);
    }
    if (shortestNote_ == mine) shortestNote_ = 0;
    // A newer preview meanwhile takes over; closing the dialog sends its own notes-off; a button
    // still held ends the note with its release.
    if (mine != previewGeneration_ || !p.shell.ToneDialogOpen || closing_ || previewHeld_) return;
    Seq_SendAllNotesOff(p.midiOut);
  } else {
    FD_Seq_Start_Click();
  }
}

void File_Syx::FD_Syx_Files_MouseDown(const ui::MouseEvent&) {
  previewHeld_ = true;
  Preview(browser.highlightedFile());  // the dialog may be gone afterwards
}

void File_Syx::FD_Syx_Files_MouseUp(const ui::MouseEvent&) {
  previewHeld_ = false;
  // Within the check note's shortest period the preview ends the note when the period is over.
  if (shortestNote_ != 0 && shortestNote_ == previewGeneration_) return;
  Seq_SendAllNotesOff(program.midiOut);
}

void File_Syx::FD_Syx_Files_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Space) return;
  e.handled = true;
  // Space held down previews once: its auto-repeat would reload and resend the file over and
  // over, and restart the wait before the check note each time.
  if (e.autoRepeat) return;
  previewHeld_ = false;  // no release of a key ends the check note
  Preview(browser.highlightedFile());
}

void File_Syx::FD_Syx_Files_DblClick() { okSteps(true); }

// ---- OK, Cancel ---------------------------------------------------------------------------------

void File_Syx::restoreBackup(bool send) {
  DialogContext& p = program;
  const ToneValues tone = p.tone.BackupTone;
  const auto patch = p.tone.BackupPatch;
  ApplyWholeTone(p, &tone, patch, {.send = send && p.midi.AutoSend == 1, .endsLoading = true});
}

bool File_Syx::pathOnly() const {
  const std::string& mode = program.shell.ToneDialogMode;
  return mode == "OpenPath" || mode == "Folder";
}

bool File_Syx::choosePath() {
  DialogContext& p = program;
  platform::FileSystem& fs = p.fs();
  const bool folderMode = p.shell.ToneDialogMode == "Folder";
  const std::string t = TrimName(FD_Syx_FName.text);
  const std::string shown = TrimName(browser.dirPath());
  if (t.empty() || HasWildcards(t)) {
    if (folderMode && t.empty()) {
      p.shell.ToneDialogPath = shown;  // the folder the lists show
      return true;
    }
    if (!t.empty()) {
      const FileBrowser::Handed h = browser.handName(t);  // a pattern moves the lists
      if (h.error) p.host.messageBox(t + " : " + h.error.text, MsgButtons::OK, MsgIcon::Exclamation);
    }
    return false;
  }
  // A typed folder is taken as it is (the Library opens every tone file in it).
  const std::string typed = TypedPath(shown, t);
  if (fs.dirExists(typed)) {
    p.shell.ToneDialogPath = NormalDir(typed);
    return true;
  }
  if (folderMode) {
    // A file name (the list's entry) chooses the folder it is in.
    if (fs.fileExists(typed)) {
      p.shell.ToneDialogPath = NormalDir(UpDirectory(typed));
      return true;
    }
    p.host.messageBox(t + " : " + platform::FileSystem::error(platform::fserr::PathNotFound).text, MsgButtons::OK,
                      MsgIcon::Exclamation);
    return false;
  }
  std::string file = typed;
  if (!fs.fileExists(file) && NeedsExtension(t) && fs.fileExists(typed + ".syx")) file = typed + ".syx";
  if (fs.fileExists(file)) {
    p.shell.ToneDialogPath = file;
    return true;
  }
  const FileBrowser::Handed h = browser.handName(t);  // a folder part that does not exist
  p.host.messageBox(t + " : " +
                        (h.error ? h.error.text : platform::FileSystem::error(platform::fserr::FileNotFound).text),
                    MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

void File_Syx::okSteps(bool doubleClick) {
  DialogContext& p = program;
  FileDialogDone = false;
  if (pathOnly()) {
    // The path only: the previewed tones go, the chosen path is for the caller to open.
    if (choosePath()) {
      FileDialogDone = true;
      restoreBackup(true);
      closeDialog();
      return;
    }
    FD_Syx_FName.setFocus();
    FD_Syx_FName.selectAll();
    return;
  }
  const bool done = TakeTypedName(
      p, browser, ".syx", p.shell.ToneDialogMode == "SaveAs", doubleClick,
      [&p](const std::string& path) { return LoadToneFile(p, path, "Open"); },
      [this, &p](const std::string& path) {
        p.shell.ToneDialogPath = path;
        restoreBackup(true);
      });
  if (!done) return;
  FileDialogDone = true;
  closeDialog();
}

void File_Syx::FD_Syx_OK_Click() { okSteps(false); }

void File_Syx::FD_Syx_Cancel_Click() {
  DialogContext& p = program;
  SilenceFileDialog(p);
  restoreBackup(true);
  p.shell.ToneDialogCancelled = true;
  closeDialog();
}

// ---- preview options ------------------------------------------------------------------------------

void File_Syx::FD_Syx_Autosend_Click() { program.midi.AutoSend = FD_Syx_Autosend.value; }

void File_Syx::setPlayControls() {
  const bool on = Play_CB.value == 1;
  SoundCheck_Note_List.enabled = on;
  SoundCheck_Velocity_List.enabled = on;
  Soundcheck_OB0.enabled = on;
  Soundcheck_OB1.enabled = on && sequenceAvailable();
  showStartStop(on && sequenceAvailable());
}

void File_Syx::Play_CB_Click() {
  program.midi.AutoPlay = Play_CB.value == 1 ? 1 : 0;
  setPlayControls();
}

void File_Syx::Soundcheck_OB_Click(int index) {
  selectOption(index);
  if (index == 0) {
    FD_Seq_Stop_Click();
    FD_Seq_Stop_MouseUp();
  }
}

void File_Syx::SoundCheck_Note_List_Click() {
  const int i = std::clamp(SoundCheck_Note_List.listIndex, 0, 4);
  program.shell.SoundcheckNote = 24 + 12 * i;
}

void File_Syx::SoundCheck_Velocity_List_Click() {
  program.shell.SoundcheckVelocity = std::clamp(SoundCheck_Velocity_List.listIndex, 0, 127);
}

// ---- start, stop ----------------------------------------------------------------------------------

void File_Syx::FD_Seq_Start_Click() { FileDialogStart(program, FD_Seq_Start, FD_Seq_Start_Pic); }

void File_Syx::FD_Seq_Stop_Click() { FileDialogStop(program); }

void File_Syx::FD_Seq_Stop_MouseUp() { sequenceButtons().raise(); }

// ---- keys -----------------------------------------------------------------------------------------

void File_Syx::Form_KeyDown(ui::KeyEvent& e) {
  if (e.keyCode == ui::keys::Escape) {
    e.handled = true;
    FD_Syx_Cancel_Click();
    return;
  }
  if (!(e.shift & ui::AltKey)) return;
  if (e.keyCode == 'Q') {
    e.handled = true;
    if (!program.seq.SequenceLoaded || !Soundcheck_OB1.enabled) return;
    Soundcheck_OB1.setFocus();
    Soundcheck_OB_Click(1);
    return;
  }
  FocusAccessKeyTarget(browser, e,
                       e.keyCode == 'A' ? &FD_Syx_Autosend : BrowserAccessKeyTarget(browser, e.keyCode, Play_CB));
}

// ---- showing ----------------------------------------------------------------------------------------

void ShowToneDialog(DialogContext& p) {
  p.fileSyx = std::make_unique<File_Syx>(p);
  p.fileSyx->Form_Load();
  p.ui().show(*p.fileSyx);
  p.fileSyx->FD_Syx_FName.setFocus();
  p.fileSyx->FD_Syx_FName.selectAll();
}

}  // namespace zephyra
