#pragma once
// The inside of the Qt renderer, shared by its files: the state of every form and control as last
// applied to its widgets, and QtUi::Impl, which owns them.
//
//   qt_ui.cpp           QtUi itself, the controls' widgets and the sync loop
//   qt_ui_forms.cpp     the forms' windows and client areas: place, size, state, showing
//   qt_ui_menus.cpp     menu bars and the window list
//   qt_ui_events.cpp    mouse, keys, focus and window events to the ui callbacks
//   qt_ui_keys.cpp      Qt key, modifier and button numbers to the classic ones
//   qt_ui_controls.*    one adapter per control kind (create, connect, sync), chosen by kind
//   qt_ui_canvas.*      the painted widgets: form client areas and the painted control kinds
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "hosts/qt/qt_ui.h"

class QColor;
class QFont;
class QKeyEvent;
class QEvent;
class QString;

namespace zephyra::platform {

class ControlAdapter;
class FormClient;

QColor qc(const ui::Color& c);
QString qs(const std::string& s);
// Texts of the logic may break lines the classic way (CR LF or CR).
QString qtext(const std::string& s);
Qt::Alignment hAlign(int alignment);
// The control's font; at scale s its point size grows with it (a zoomed form's widgets).
QFont fontFor(const ui::Control& c, double s = 1.0);

// Form units at a form's scale (ui::Ui::scaleOf), to the nearest pixel.
inline int scaledPx(int units, double s) { return s == 1.0 ? units : static_cast<int>(std::lround(units * s)); }
// A box in form units at scale s: each edge at its nearest pixel, so that boxes that touch in
// form units touch on the screen too.
inline QRect scaledBox(int left, int top, int width, int height, double s) {
  const int x = scaledPx(left, s), y = scaledPx(top, s);
  return QRect(x, y, std::max(0, scaledPx(left + width, s) - x), std::max(0, scaledPx(top + height, s) - y));
}

// The state of a control as last applied to its widget.
struct Snap {
  int left = 0, top = 0, width = -1, height = -1, x2 = 0, y2 = 0;
  bool visible = false, enabled = true;
  std::string caption, fontName;
  ui::Color fore, back, borderColor;
  bool transparent = false, border = false, fontBold = false, locked = false, defaultButton = false;
  double fontSize = 0;
  int alignment = 0, maxLength = 0, min = 0, max = 0, smallChange = 0, largeChange = 0;
  ui::PictureRef picture;
  std::vector<ui::DrawOp> drawing;
  std::vector<std::string> items;
  int topIndex = 0, tabIndex = -1;
  bool tabStop = true, clickFocus = true;
  // The values the adapters bring in step on every sync.
  int value = 0, listIndex = -1;
  std::string text;
  unsigned selectionSerial = 0;
  bool editable = false, multiLine = false, mouseHandlers = false;
  const ui::Control* container = nullptr;

  static Snap of(const ui::Control& c);
  // Comparisons with the control's data (no copies: a refresh runs after every event).
  bool sameGeometry(const ui::Control& o) const;
  bool sameLook(const ui::Control& o) const;
  bool sameRange(const ui::Control& o) const;
  bool same(const ui::Control& o) const;
  // Nothing of the control's data differs from what was applied.
  bool unchanged(const ui::Control& o) const;
};

struct CtlView {
  ui::Control* c = nullptr;
  const ControlAdapter* adapter = nullptr;  // chosen once by the control's kind
  QPointer<QWidget> w;
  QPointer<QWidget> viewport;  // scroll areas: where the mouse goes
  Snap last;
  bool fresh = true;
  // The user worked the widget since the last sync (its state may differ from the data even
  // where the data did not change).
  bool touched = false;
  unsigned selectionSerial = 0;  // the text selection as last applied
  double scale = 0;              // the form's scale as last applied (0: none yet)
};

struct MenuNode {
  QAction* action = nullptr;
  QMenu* menu = nullptr;
  std::string shortcut;  // as applied
  // The caption, shortcut and state its text was made from.
  bool textApplied = false, textOn = false;
  std::string textCaption{}, textShortcut{};
};

struct FormView {
  ui::Form* form = nullptr;
  QPointer<QWidget> window;  // top-level forms
  QPointer<FormClient> client;
  QPointer<QMenuBar> menuBar;
  std::map<const ui::Control*, std::unique_ptr<CtlView>> ctls;
  std::map<const ui::MenuItem*, MenuNode> menuNodes;
  std::vector<const void*> menuShape;
  std::vector<QPointer<QAction>> windowListActions;
  // Form state as last applied.
  bool applied = false;
  int left = 0, top = 0, width = -1, height = -1;
  int windowState = 0;
  std::string caption;
  ui::Color back;
  ui::PictureRef picture;
  bool shownOnce = false;
  // The scale as last applied to the client area, and (child forms) the parent's scale that
  // places it in the workspace.
  double scale = 0, placeScale = 0;
  // A place asked for while the window was hidden: the frame's top left corner, still to be
  // checked once the window system has framed the window (see settlePlace).
  bool placePending = false;
  QPoint pendingPlace;
};

struct QtUi::Impl : QObject {
  explicit Impl(QtUi* u) : ui(u) {}
  QtUi* ui;
  std::map<const ui::Form*, std::unique_ptr<FormView>> views;
  QHash<QObject*, ui::Control*> ctlOf;
  QHash<QObject*, ui::Form*> clientOf, windowOf;
  std::unordered_set<const ui::Control*> live;
  int syncing = 0;
  bool refreshing = false, again = false;
  bool tabbing = false;  // the focus moves by Tab or Shift+Tab
  int dispatchDepth = 0;
  ui::Control* pressCtl = nullptr;
  bool suppressClick = false;

  FormView* view(const ui::Form* f) const {
    auto it = views.find(f);
    return it == views.end() ? nullptr : it->second.get();
  }
  CtlView* ctl(const ui::Control* c) const {
    FormView* v = view(&c->form());
    if (!v) return nullptr;
    auto it = v->ctls.find(c);
    return it == v->ctls.end() ? nullptr : it->second.get();
  }
  bool alive(const ui::Control* c) const { return live.count(c) != 0; }
  bool alive(const ui::Form* f) const { return views.count(f) != 0; }
  // A change signal of a widget that comes from the user, not from bringing it in step, for a
  // control that still exists. The control is synced again at the next refresh.
  bool byUser(const ui::Control* c) {
    if (syncing || !alive(c)) return false;
    touch(c);
    return true;
  }
  void touch(const ui::Control* c) {
    if (CtlView* cv = ctl(c)) cv->touched = true;
  }

  // qt_ui.cpp
  void ensureControl(FormView& v, ui::Control* c);
  void syncView(FormView& v, bool allowShow);
  void syncControl(CtlView& cv);
  void dropControl(FormView& v, const ui::Control* c);
  void unregister(CtlView& cv);

  // qt_ui_forms.cpp
  FormView& ensureView(ui::Form& f);
  void syncForm(FormView& v, bool allowShow);
  void removeView(const ui::Form* f);
  void focusFirst(FormView& v);
  bool settlePlace(FormView& v);
  // A top-level window placed or sized from the data: within the work area of its screen
  // (a sizable one shrinks to it); the data follow.
  void keepOnScreen(FormView& v);
  // What the window adds around its client area (the frame an estimate until it is known).
  ui::WindowMargins margins(FormView& v) const;
  int menuBarHeight(FormView& v, int width) const;
  double scaleOf(const ui::Form& f) const { return ui->scaleOf(f); }
  // A point of a control's widget (or of its viewport `from`) in the form's units, relative to
  // the control.
  QPoint unitPoint(const ui::Control& c, QObject* from, QPointF pos) const;

  // qt_ui_menus.cpp
  void createMenus(FormView& v);
  void addMenuChildren(FormView& v, QMenu* m, const ui::MenuItem& parent);
  void connectPopup(ui::Form* f, const ui::MenuItem* item, QMenu* m);
  void fillWindowList(FormView& v, QMenu* m);
  void syncMenus(FormView& v);
  void syncMenuItem(FormView& v, const ui::MenuItem& m, bool parentOn);

  // qt_ui_events.cpp
  bool eventFilter(QObject* o, QEvent* e) override;
  bool controlEvent(ui::Control* c, QObject* o, QEvent* e);
  bool clientEvent(ui::Form* f, QObject* o, QEvent* e);
  bool windowEvent(ui::Form* f, QObject* o, QEvent* e);
  bool keyDown(ui::Form* f, ui::Control* c, QKeyEvent* ke);
  bool keyFromControl(QObject* receiver) const;
  ui::Control* findButton(const ui::Form& f, bool isDefault) const;
  // Access keys (Alt with the underlined letter of a caption): the controls a letter names in f,
  // a label or frame standing for the control it names; and moving the focus among them.
  std::vector<ui::Control*> accessTargets(const ui::Form& f, int letter) const;
  bool ownsAccessKey(const ui::Form& f, int letter) const;
  bool accessKey(ui::Form* f, int letter);

  void run(const std::function<void()>& fn) { ui->dispatch(fn); }
  // Runs the control's onClick, if it has one (and the refresh after it in any case).
  void click(ui::Control* c) {
    run([c] {
      if (c->onClick) c->onClick();
    });
  }
  // Events that showing, hiding or moving widgets deliver while the renderer is bringing them
  // in step (focus, activation) run once that is done: their callbacks may unload forms.
  void runSoon(const std::function<void()>& fn);
};

}  // namespace zephyra::platform
