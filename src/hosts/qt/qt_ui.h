#pragma once
// The one Qt renderer: shows any ui::Form from its data.
//
// A top-level form is a window (with a menu bar built from form.menus when it has menus) whose
// client area is width x height pixels; a form with mdiParent set is a frameless child placed
// at left, top inside its parent's workspace. Every ui::Control becomes a widget by its Kind;
// pictures are drawn by the Artwork registry. After every callback it runs (mouse, keys, clicks,
// changes, focus, menu commands, timer ticks and posted work of the QtHost) the renderer brings
// every widget back in step with the data (refresh()), without firing change callbacks.
//
// Zoom: a zoomable form is shown at the Ui's zoom (ui::Ui::setZoom): its client area, the
// controls' geometry and fonts, and the painting (artwork, drawings, captions: a scaled painter,
// so vector art and outline fonts stay crisp) grow with it; mouse positions are mapped back into
// the form's units before the callbacks see them. A top-level window placed or sized from the
// data is kept within the work area of its screen (a sizable one shrinks to it).
//
// Stacking: controls are stacked in the order the form declares them (later ones on top), with
// the light-weight kinds (Label, Shape, Line) beneath the others.
// Events: Picture, Image, Label, Shape and Frame get onClick when the left button is released
// over them; Button on a click; CheckBox and Option on a click by the user (value already set);
// Combo, List, FileList, DirList on a change of the selection by the user (listIndex set);
// DriveList gets onChange instead. TextBox: onChange on every edit. Scroll bars: onScroll while
// the thumb is dragged, onChange for every other change by the user and when a drag ends.
// Keys: form.onKeyDown first when keyPreview, then the control's onKeyDown, onKeyPress, and
// onKeyUp; Tab and Shift+Tab move the focus in tab-index order; Return presses the default
// button and Escape the cancel button.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui.h"

class QWidget;
class QMenuBar;
class QMenu;
class QAction;

namespace zephyra::platform {

class QtUi : public ui::Ui {
 public:
  QtUi();
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // ---- ui::Ui -----------------------------------------------------------------------------
  void show(ui::Form& f) override;
  void hide(ui::Form& f) override;
  void unload(ui::Form& f) override;
  void refresh() override;
  // Renders the form (its controls, child forms and menu bar) at device pixel ratio 2 without
  // showing it on screen. True when the PNG was written.
  bool renderToPng(ui::Form& f, const std::string& path) override;
  void forget(ui::Control& c) override;
  void forget(ui::Form& f) override;
  // The frame as the window system reports it once the window is shown and framed (an estimate
  // before), and the menu bar.
  ui::WindowMargins windowMargins(ui::Form& f) override;

  // ---- the program's frame ----------------------------------------------------------------
  // The main window: other top-level windows are kept above it (transient for it).
  void setMainForm(ui::Form* f) { mainForm_ = f; }
  // Called after a form was unloaded (the program ends when its main window is gone).
  std::function<void(ui::Form&)> onFormUnloaded;

  // Runs a callback of the logic, then refresh(). Exceptions are caught and reported on stderr
  // (they must not unwind through Qt's event handlers).
  void dispatch(const std::function<void()>& fn);
  // Runs a callback that brings in step itself what it changes (refreshControl): no refresh of
  // every window after it, unless one was asked for meanwhile.
  void dispatchLight(const std::function<void()>& fn);
  void refreshControl(ui::Control& c) override;
  bool onScreen(const ui::Form& f) const override;
  void whenShown(ui::Form& f, std::function<void()> fn) override;

  // ---- the widgets, for tests and checks (null when the form has no widgets yet) ------------
  QWidget* window(const ui::Form& f) const;  // the top-level window, or a child form's panel
  QWidget* client(const ui::Form& f) const;  // the client area (workspace)
  QWidget* widget(const ui::Control& c) const;
  QMenuBar* menuBar(const ui::Form& f) const;
  QAction* action(const ui::MenuItem& m) const;  // a command, or the menu's own action
  QMenu* menu(const ui::MenuItem& m) const;      // the pop-up of an item with children

  // ---- the classic key and mouse numbers ----------------------------------------------------
  // qtKey: a Qt::Key, modifiers: Qt::KeyboardModifiers (Qt::KeypadModifier marks the numeric pad).
  static int classicKeyCode(int qtKey, int modifiers);
  static int classicShift(int modifiers);  // ShiftMask bits
  static int classicButtons(int buttons);  // Qt::MouseButtons -> MouseButton bits

  // The sans-serif family used when a control names no font.
  static std::string defaultFontFamily();

  struct Impl;

 protected:
  void applyFocus(ui::Control& c) override;

 private:
  std::unique_ptr<Impl> d_;
  ui::Form* mainForm_ = nullptr;
};

}  // namespace zephyra::platform
