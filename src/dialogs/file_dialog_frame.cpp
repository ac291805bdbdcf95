/*
 * Supplies the shared behaviour of the two file dialogs, working on controls that the dialogs hand
 * in by pointer or reference. LayOutFileDialog places and styles them, the access key functions
 * move the focus, and TakeTypedName passes the typed name through the FileBrowser and on to the
 * dialog's open or save callback. SequenceButtons keeps no state of its own: pressed and raised
 * show only in the controls. The remembered place is held in p.shell as twips while a form's
 * position is in pixels, so both place functions convert.
 */
#include "dialogs/file_dialog_frame.h"

#include <utility>

#include "dialogs/dialog_context.h"
#include "dialogs/settings_file.h"
#include "midi/midi_out.h"
#include "platform/host.h"
#include "sequencer/seq_engine.h"

namespace zephyra {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;

void placeAt(DialogContext& p, ui::Control& c, const Twips& t) { ui::placeTwips(p.host, c, t.left, t.top, t.width, t.height); }

// Without a main window this counts as off, so dialogs open at 0, 0 and no place is stored.
bool savePositions(const DialogContext& p) { return p.main && p.main->Menu_Windows_SavePos.checked; }

void focusName(ui::Control& name) {
  name.setFocus();
  name.selectAll();
}

}  // namespace

// ---- layout ---------------------------------------------------------------------------------------

void LayOutFileDialog(DialogContext& p, const FileBrowser& browser, const FileDialogFrame& frame,
                      const FileDialogLayout& at) {
  const FileBrowserControls& b = browser.controls();
  placeAt(p, *frame.nameLabel, at.nameLabel);
  ui::styleCaption(*frame.nameLabel, "File &Name:");
  placeAt(p, *frame.filterLabel, at.filterLabel);
  ui::styleCaption(*frame.filterLabel, "List Files of &Type:");
  placeAt(p, *frame.dirLabel, at.dirLabel);
  ui::styleCaption(*frame.dirLabel, "&Directory:");
  placeAt(p, *frame.drivesLabel, at.drivesLabel);
  ui::styleCaption(*frame.drivesLabel, "Dri&ves:");
  placeAt(p, *frame.optionsLabel, at.optionsLabel);
  ui::styleCaption(*frame.optionsLabel, "Click on File Name:");

  const std::pair<ui::Control*, const Twips*> boxes[] = {
      {b.name, &at.name}, {b.files, &at.files}, {b.filter, &at.filter}, {b.dirs, &at.dirs}, {b.drives, &at.drives}};
  // The array's order is the tab order, name 0 to drives 4; a box added here would collide with
  // the fixed 5 of OK.
  int tab = 0;
  for (const auto& [box, twips] : boxes) {
    placeAt(p, *box, *twips);
    StyleBox(*box);
    box->tabIndex = tab++;
  }
  ui::placeTwips(p.host, *b.dirLabel, 1110, 2175, 1800, 285);
  b.dirLabel->visible = false;
  StylePictureButton(p, *b.up3d, *b.up, at.buttonsLeft, at.buttonsTop, {"FD_Updir", -1});
  StylePictureButton(p, *b.new3d, *b.newDir, at.buttonsLeft + 630, at.buttonsTop, {"FD_Newdir", -1});
  StylePictureButton(p, *b.del3d, *b.del, at.buttonsLeft + 1260, at.buttonsTop, {"FD_Delete", -1});

  placeAt(p, *frame.ok, at.ok);
  frame.ok->caption = "Ok";
  frame.ok->defaultButton = true;
  frame.ok->tabIndex = 5;
  placeAt(p, *frame.cancel, at.cancel);
  frame.cancel->caption = "Cancel";
  frame.cancel->cancelButton = true;
  frame.cancel->tabIndex = 6;
  placeAt(p, *frame.optionsFrame, at.optionsFrame);
  frame.optionsFrame->transparent = true;
  frame.optionsFrame->borderColor = ui::colors::Black;
  frame.optionsFrame->tabStop = false;
}

// ---- access keys ----------------------------------------------------------------------------------

ui::Control* BrowserAccessKeyTarget(const FileBrowser& browser, int keyCode, ui::Control& autoPlay) {
  const FileBrowserControls& b = browser.controls();
  switch (keyCode) {
    case 'F': return b.files;
    case 'D': return b.dirs;
    case 'V': return b.drives;
    case 'T': return b.filter;
    case 'N': return b.name;
    case 'P': return &autoPlay;
    default: return nullptr;
  }
}

void FocusAccessKeyTarget(const FileBrowser& browser, ui::KeyEvent& e, ui::Control* target) {
  if (!target) return;
  // Set before the enabled test, so the key of a disabled control also counts as handled, though
  // the focus stays put.
  e.handled = true;
  if (!target->enabled) return;
  target->setFocus();
  if (target == browser.controls().name) target->selectAll();
}

// ---- OK -------------------------------------------------------------------------------------------

bool TakeTypedName(DialogContext& p, FileBrowser& browser, const std::string& extension, bool saveMode, bool doubleClick,
                   const std::function<bool(const std::string& path)>& open,
                   const std::function<void(const std::string& path)>& save) {
  ui::Control& nameBox = *browser.controls().name;
  std::string text = nameBox.text;
  if (TrimName(text).empty()) {
    focusName(nameBox);
    return false;
  }
  // A double click tries the listed name exactly as it stands, so a file without an extension can
  // be opened; with OK, "demo" becomes "demo.syx" for the extension ".syx".
  if (!doubleClick && NeedsExtension(TrimName(text))) {
    text = TrimName(text) + extension;
    nameBox.text = text;
  }
  auto report = [&](const platform::FsError& e) {
    p.host.messageBox(text + " : " + e.text, MsgButtons::OK, MsgIcon::Exclamation);
  };
  const std::string t = TrimName(text);
  bool done = false;
  if (!saveMode) {
    FileBrowser::Handed h = browser.handName(t);
    if (h.error) {
      report(h.error);
    } else if (!h.navigated && !h.name.empty()) {
      const std::string path = JoinPath(h.folder, h.name);
      // A missing file never reaches open, and a file that open refuses leaves done false, so the
      // dialog stays up with the focus in the name box.
      done = FileExists(p.fs(), path) && open(path);
    }
  } else if (LowerName(t) != "*" + extension) {
    if (HasWildcards(t) || t.back() == platform::FileSystem::separator()) {
      // A pattern or a folder moves the lists; it names no file to save.
      FileBrowser::Handed h = browser.handName(t);
      if (h.error) report(h.error);
    } else {
      save(TypedPath(browser.dirPath(), t));
      done = true;
    }
  }
  if (done) return true;
  // The extension withheld above is added now that the double click has not finished the dialog.
  if (doubleClick && NeedsExtension(TrimName(nameBox.text))) nameBox.text = TrimName(nameBox.text) + extension;
  focusName(nameBox);
  return false;
}

// ---- the sequence buttons -------------------------------------------------------------------------

void SequenceButtons::layOut(DialogContext& p, int left, int top) const {
  StylePictureButton(p, start, startIcon, left, top, {"Start_Enabled", -1});
  StylePictureButton(p, stop, stopIcon, left + 420, top, {"Stop_Enabled", -1});
}

void SequenceButtons::wire(std::function<void()> onStart, std::function<void()> onStop,
                           std::function<void()> onStopUp) const {
  start.onClick = startIcon.onClick = std::move(onStart);
  // The handler captures the controls' addresses, not this SequenceButtons, which may be gone when
  // the button is pressed; the controls themselves must outlive the handlers.
  ui::Control* face = &stop;
  ui::Control* icon = &stopIcon;
  stop.onMouseDown = stopIcon.onMouseDown = [face, icon](const ui::MouseEvent&) {
    face->picture = ButtonPressed;
    // One step further right and down than the 3 that raise() sets, so the icon moves with its
    // pressed face.
    icon->left = icon->top = 4;
  };
  stop.onClick = stopIcon.onClick = std::move(onStop);
  // Nothing here lifts the stop button again: that is left to onStopUp, which must not be empty,
  // since calling an empty std::function throws.
  stop.onMouseUp = stopIcon.onMouseUp = [up = std::move(onStopUp)](const ui::MouseEvent&) { up(); };
}

void SequenceButtons::raise() const {
  for (ui::Control* b : {&start, &stop}) b->picture = ButtonRaised;
  for (ui::Control* i : {&startIcon, &stopIcon}) i->left = i->top = 3;
}

void SequenceButtons::showEnabled(bool enabledIcons) const {
  startIcon.picture = {enabledIcons ? "Start_Enabled" : "Start_Disabled", -1};
  stopIcon.picture = {enabledIcons ? "Stop_Enabled" : "Stop_Disabled", -1};
}

// ---- place, Cancel --------------------------------------------------------------------------------

void PlaceFileDialog(DialogContext& p, ui::Form& dialog) {
  if (savePositions(p)) {
    dialog.top = TwipsToPixelsY(p.host, p.shell.FileDialogTop);
    dialog.left = TwipsToPixelsX(p.host, p.shell.FileDialogLeft);
  } else {
    dialog.top = dialog.left = 0;
  }
}

void RememberFileDialogPlace(DialogContext& p, const ui::Form& dialog) {
  if (!savePositions(p)) return;
  p.shell.FileDialogLeft = PixelsToTwipsX(p.host, dialog.left);
  p.shell.FileDialogTop = PixelsToTwipsY(p.host, dialog.top);
}

void SilenceFileDialog(DialogContext& p) {
  if (p.midi.MidiEnabled != 1) return;
  // The clock stops before the notes are ended; the other way round, a running sequence could
  // start a new note after the all-notes-off.
  if (p.seq.SequencerRunning) SeqClockOff(p);
  Seq_SendAllNotesOff(p.midiOut);
}

}  // namespace zephyra
