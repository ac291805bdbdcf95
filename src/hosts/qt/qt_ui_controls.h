#pragma once
// One adapter per kind of ui::Control: how the renderer makes its widget (create), ties the
// widget's signals to the control's data and callbacks (connect), and brings the widget in step
// with the data (place, syncLook, sync). The renderer chooses the adapter once by the kind, when
// it makes the widget (adapterFor).
//
//   qt_ui_canvas.cpp          Picture, Image, Label, Shape, Line, Frame (painted from the data)
//   qt_ui_control_text.cpp    TextBox
//   qt_ui_control_buttons.cpp Button, CheckBox, Option
//   qt_ui_control_lists.cpp   Combo, DriveList, List, DirList, FileList
//   qt_ui_control_scroll.cpp  HScroll, VScroll
#include <QPalette>

#include "hosts/qt/qt_ui_impl.h"

class QPainter;

namespace zephyra::platform {

class Canvas;

class ControlAdapter {
 public:
  // What the renderer and its event handling ask of a kind.
  struct Traits {
    bool lightweight = false;     // stacked beneath the other kinds (Label, Shape, Line)
    bool tabFocus = true;         // takes the focus (by Tab when it has a tab stop, else by a click)
    bool clickOnRelease = false;  // onClick when the left button is released over it
    bool doubleClicks = true;     // gets onDblClick
    bool pressedByReturn = false; // Return presses it (onClick) while it has the focus
    bool selectsRows = false;     // a list box: it selects the pressed row itself, after the event
  };

  explicit constexpr ControlAdapter(Traits t) : traits(t) {}
  virtual ~ControlAdapter() = default;
  ControlAdapter(const ControlAdapter&) = delete;
  ControlAdapter& operator=(const ControlAdapter&) = delete;

  const Traits traits;

  // The widget for c inside parent; a scroll area also names its viewport (the mouse goes there).
  virtual QWidget* create(QtUi::Impl& r, ui::Control* c, QWidget* parent, QWidget*& viewport) const = 0;
  // The widget's signals to the control's data and callbacks (user changes only).
  virtual void connect(QtUi::Impl& r, ui::Control* c, QWidget* w) const;
  // Geometry, when it or the form's scale s changed.
  virtual void place(QWidget* w, const ui::Control& c, double s) const;
  // Caption, colours and the other looks, when they changed (the font is already set).
  virtual void syncLook(QWidget* w, const ui::Control& c) const;
  // Every refresh: the values, compared with the widget itself so that the user's own changes
  // are kept (old: the data as last applied; fresh: the widget is new).
  virtual void sync(CtlView& cv, const Snap& old, bool fresh) const;

  // Keys: Return goes to the control itself, not to the form's default button.
  virtual bool takesReturn(const ui::Control&) const { return false; }
  // The control takes typed letters (an access key must not be typed into it).
  virtual bool takesTyping(const ui::Control&) const { return false; }

  // Painted kinds (Canvas): draws the control.
  virtual void paint(QPainter&, Canvas&) const {}
};

const ControlAdapter& adapterFor(ui::Kind k);

// Palette roles for the active and inactive states alike.
void setRole(QPalette& pal, QPalette::ColorRole role, const QColor& col);
// A box's base and text colours. With dimDisabled a disabled box keeps its own background and
// shows its text dimmed towards it, as the classic controls do: the Editor's black name display
// stays black (and "Waiting..." readable) while the Editor is disabled, instead of turning into
// the style's light grey.
void setBoxColors(QWidget* w, const ui::Control& c, bool dimDisabled);

// The adapters of each file, for the table.
const ControlAdapter& pictureAdapter();
const ControlAdapter& imageAdapter();
const ControlAdapter& labelAdapter();
const ControlAdapter& shapeAdapter();
const ControlAdapter& lineAdapter();
const ControlAdapter& frameAdapter();
const ControlAdapter& textBoxAdapter();
const ControlAdapter& buttonAdapter();
const ControlAdapter& checkBoxAdapter();
const ControlAdapter& optionAdapter();
const ControlAdapter& comboAdapter();
const ControlAdapter& driveListAdapter();
const ControlAdapter& listAdapter();  // List, DirList and FileList
const ControlAdapter& hScrollAdapter();
const ControlAdapter& vScrollAdapter();

}  // namespace zephyra::platform
