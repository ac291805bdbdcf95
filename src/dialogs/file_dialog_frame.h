#pragma once
// What the tone and the sequence file dialog do alike around their FileBrowser: the layout and
// look of the browsing controls with their captions, OK and Cancel; the access keys of those
// controls; what OK does with a typed name in "Open" and "SaveAs"; the sequence preview's start
// and stop buttons; the dialog's remembered place. Each dialog keeps its own controls, names,
// captions and twips and hands them in.
#include <functional>
#include <string>

#include "dialogs/file_lists.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

// A control's place in twips.
struct Twips {
  int left, top, width, height;
};

// The controls of a file dialog's frame beyond the browser's own: the captions of the name box,
// the type filter, the directory and the drive list, OK and Cancel, the caption over the preview
// options ("Click on File Name:") and the options' frame.
struct FileDialogFrame {
  ui::Control *nameLabel, *filterLabel, *dirLabel, *drivesLabel;
  ui::Control *ok, *cancel, *optionsLabel, *optionsFrame;
};

// Where a dialog puts them and the browser's controls. The three picture buttons (up one
// directory, new folder, delete) stand 630 twips apart from the first one's left, top.
struct FileDialogLayout {
  Twips nameLabel, name, files, filterLabel, filter, dirLabel, dirs;
  int buttonsLeft, buttonsTop;
  Twips drivesLabel, drives, ok, cancel, optionsLabel, optionsFrame;
};

// Places and styles the browser's controls and the frame's, with the captions and the tab order
// both dialogs share (name box 0, files 1, filter 2, directories 3, drives 4, OK 5, Cancel 6).
void LayOutFileDialog(DialogContext& p, const FileBrowser& browser, const FileDialogFrame& frame,
                      const FileDialogLayout& at);

// The access keys of the browsing controls (Alt+F files, D directories, V drives, T type filter,
// N name box) and Alt+P for the dialog's Auto Play box: the control for `keyCode`, or nullptr.
ui::Control* BrowserAccessKeyTarget(const FileBrowser& browser, int keyCode, ui::Control& autoPlay);
// Moves the focus to an access key's control (the key is handled; a disabled control keeps
// nothing); the name box has its text selected. Nothing for a null target.
void FocusAccessKeyTarget(const FileBrowser& browser, ui::KeyEvent& e, ui::Control* target);

// OK (or a double click on a file) in "Open" or "SaveAs" mode with the name box's text. Nothing
// typed keeps the focus in the name box. OK gives a name without an extension `extension`
// (".syx", ".seq": the one the list shows, since on a case-sensitive file system "DEMO.SYX" is
// another file than "demo.syx"). "Open": the lists take a path part or wildcards, a named file
// that exists goes to `open` (true when it loaded). "SaveAs": a pattern or a folder moves the
// lists; any other name but the list's own pattern goes to `save` as the path to write (it keeps
// the case typed). True when the dialog is done; otherwise the name box has the focus again (a
// double-clicked name then with its extension).
bool TakeTypedName(DialogContext& p, FileBrowser& browser, const std::string& extension, bool saveMode, bool doubleClick,
                   const std::function<bool(const std::string& path)>& open,
                   const std::function<void(const std::string& path)>& save);

// The sequence preview's start and stop picture buttons (faces and icons) in a file dialog.
struct SequenceButtons {
  ui::Control &start, &startIcon, &stop, &stopIcon;
  // The start button at left, top (twips), stop 420 twips to its right.
  void layOut(DialogContext& p, int left, int top) const;
  // A click on start (face or icon) runs onStart; a press on stop shows it down, its click runs
  // onStop and its release onStopUp.
  void wire(std::function<void()> onStart, std::function<void()> onStop, std::function<void()> onStopUp) const;
  // Both buttons up, as after the stop button's release.
  void raise() const;
  // The icons in colour (the sequence can be played) or grey.
  void showEnabled(bool enabledIcons) const;
};

// The file dialogs' place: opening, the remembered one with Windows > Save Positions, else the
// top left corner; closing remembers it (with Save Positions).
void PlaceFileDialog(DialogContext& p, ui::Form& dialog);
void RememberFileDialogPlace(DialogContext& p, const ui::Form& dialog);

// A file dialog's Cancel: with MIDI on, the previewed sequence stops and the notes end.
void SilenceFileDialog(DialogContext& p);

}  // namespace zephyra
