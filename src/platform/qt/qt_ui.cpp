/*
 * Shows the program's forms, controls and menus as Qt widgets and turns Qt's input back into calls
 * of the handlers stored on them. The data in ui::Form and ui::Control leads: refresh() compares
 * it with the state last applied to the widgets and pushes only the differences. Input arrives
 * through Qt signals and one event filter, which store the user's change in the data and run the
 * handler through dispatch(), and that refreshes again. The syncing counter keeps the renderer's
 * own widget changes from being taken for the user's. Handlers may unload forms or drop controls,
 * so pointers are checked against the views and the live set before later use.
 */
#include "platform/qt/qt_ui.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_set>

#include "platform/qt/artwork.h"

namespace zephyra::platform {

using ui::Control;
using ui::Form;
using ui::Kind;
using ui::MenuItem;

namespace {

QColor qc(const ui::Color& c) { return QColor(c.r, c.g, c.b); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Texts of the logic may break lines the classic way (CR LF or CR).
QString qtext(const std::string& s) {
  QString t = QString::fromStdString(s);
  // The pair goes first: replacing single CRs first would turn "a\r\nb" into two line breaks
  // instead of one.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

// Compares field by field. A field added to DrawOp must be added here too, or a change in it alone
// would not repaint the control.
bool sameOp(const ui::DrawOp& a, const ui::DrawOp& b) {
  return a.type == b.type && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.color == b.color &&
         a.width == b.width && a.text == b.text && a.picture == b.picture;
}
bool sameOps(const std::vector<ui::DrawOp>& a, const std::vector<ui::DrawOp>& b) {
  // The size test must come first, because this form of std::equal reads as many elements from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameOp);
}

// The kinds that Canvas paints. syncControl and focusFirst use this to keep them out of the focus
// order, with Picture as the exception.
bool isCanvasKind(Kind k) {
  return k == Kind::Picture || k == Kind::Image || k == Kind::Label || k == Kind::Shape || k == Kind::Line ||
         k == Kind::Frame;
}
// The light kinds that lie beneath the others. ensureView creates them first and raises the rest
// above them.
bool isGraphical(Kind k) { return k == Kind::Label || k == Kind::Shape || k == Kind::Line; }
// Kinds whose click controlEvent builds itself from a press and a release. Buttons, check boxes,
// options and lists report through their Qt signals instead, so naming one here would run its
// onClick twice.
bool clicksOnRelease(Kind k) {
  return k == Kind::Picture || k == Kind::Image || k == Kind::Label || k == Kind::Shape || k == Kind::Frame;
}

// Note the order of the numbers: 1 is right and 2 is centre. Any other value, 0 included, is left.
Qt::Alignment hAlign(int a) {
  switch (a) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// An empty name takes the default family and a size that is not above zero takes 8.25 points. Both
// syncControl and Canvas get their font here, so widgets and painted controls agree.
QFont fontFor(const Control& c) {
  QFont f(qs(c.fontName.empty() ? QtUi::defaultFontFamily() : c.fontName));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(c.fontSize > 0 ? c.fontSize : 8.25);
  f.setBold(c.fontBold);
  return f;
}

// The state of a control as last applied to its widget.
struct Snap {
  // These starting values decide nothing: CtlView::fresh makes the first syncControl apply
  // everything whatever the snapshot holds.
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
  bool tabStop = true;

  // Copies the compared data. A new field needs three places: the member, this copy and one of the
  // comparisons below.
  static Snap of(const Control& c) {
    Snap s;
    s.left = c.left, s.top = c.top, s.width = c.width, s.height = c.height, s.x2 = c.x2, s.y2 = c.y2;
    s.visible = c.visible, s.enabled = c.enabled;
    s.caption = c.caption, s.fontName = c.fontName;
    s.fore = c.foreColor, s.back = c.backColor, s.borderColor = c.borderColor;
    s.transparent = c.transparent, s.border = c.border, s.fontBold = c.fontBold, s.locked = c.locked;
    s.defaultButton = c.defaultButton;
    s.fontSize = c.fontSize;
    s.alignment = c.alignment, s.maxLength = c.maxLength, s.min = c.min, s.max = c.max;
    s.smallChange = c.smallChange, s.largeChange = c.largeChange;
    s.picture = c.picture;
    s.drawing = c.drawing;
    s.items = c.items;
    s.topIndex = c.topIndex, s.tabIndex = c.tabIndex, s.tabStop = c.tabStop;
    return s;
  }
  // Comparisons with the control's data (no copies: a refresh runs after every event).
  bool sameGeometry(const Control& o) const {
    // x2 and y2 count as geometry because a Line's widget is placed and sized from both of its
    // ends.
    return left == o.left && top == o.top && width == o.width && height == o.height && x2 == o.x2 && y2 == o.y2;
  }
  // What needs a new font, palette, label text or repaint. The drawing list comes last, so a
  // difference in a cheap field ends the comparison before the list is walked.
  bool sameLook(const Control& o) const {
    return caption == o.caption && fontName == o.fontName && fore == o.foreColor && back == o.backColor &&
           borderColor == o.borderColor && transparent == o.transparent && border == o.border &&
           fontBold == o.fontBold && locked == o.locked && defaultButton == o.defaultButton &&
           fontSize == o.fontSize && alignment == o.alignment && maxLength == o.maxLength && picture == o.picture &&
           sameOps(drawing, o.drawing);
  }
  bool sameRange(const Control& o) const {
    return min == o.min && max == o.max && smallChange == o.smallChange && largeChange == o.largeChange;
  }
  // Decides whether the snapshot must be copied anew. Text, value and list index are absent on
  // purpose: syncControl compares those with the widget itself.
  bool same(const Control& o) const {
    return sameGeometry(o) && sameLook(o) && sameRange(o) && visible == o.visible && enabled == o.enabled &&
           items == o.items && topIndex == o.topIndex && tabIndex == o.tabIndex && tabStop == o.tabStop;
  }
};

// Draws a control of a painted kind (pictures, labels, shapes, lines, frames) from its data.
class Canvas : public QWidget {
 public:
  Canvas(QtUi* ui, Control* c, QWidget* parent) : QWidget(parent), ui_(ui), c(c) {
    // A Line's widget covers the whole rectangle between its ends: from (10,10) to (110,60) that
    // is 101 by 51 pixels. Without this it would take the clicks meant for whatever lies under
    // that rectangle.
    if (c->kind == Kind::Line) setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QtUi* ui_;
  Control* c;         // null once the control is gone
  QPoint lineOrigin;  // Line: the widget's position in the container

 protected:
  void paintEvent(QPaintEvent*) override {
    // A dropped widget lives until Qt's deferred deletion and may still be asked to paint, while
    // its control may already be destroyed.
    if (!c) return;
    QPainter p(this);
    p.setFont(fontFor(*c));
    const QRect r = rect();
    switch (c->kind) {
      case Kind::Line: {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(qc(c->borderColor), 1.0));
        // The ends are in the container's coordinates, so the widget's own position is taken off.
        // The half pixel puts the antialiased line on pixel centres: with left 10, x2 110 and an
        // origin of 10 it runs from 0.5 to 100.5.
        const QPointF a(c->left - lineOrigin.x() + 0.5, c->top - lineOrigin.y() + 0.5);
        const QPointF b(c->x2 - lineOrigin.x() + 0.5, c->y2 - lineOrigin.y() + 0.5);
        p.drawLine(a, b);
        break;
      }
      case Kind::Shape:
        if (!c->transparent) p.fillRect(r, qc(c->backColor));
        p.setPen(qc(c->borderColor));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // shrunk by one; otherwise the right and bottom edges would fall outside the widget.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
      case Kind::Frame: paintFrame(p); break;
      case Kind::Label: paintLabel(p); break;
      default: paintPicture(p); break;
    }
  }
  // Painted controls take the mouse themselves: a click on them never reaches the form.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  // The control's own handlers have run by now, from Impl::eventFilter, which sees the event
  // before the widget does. Accepting here only ends Qt's passing of it to the parent.
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  // Keys, too: the form already had them (keyPreview) before the control.
  void keyPressEvent(QKeyEvent* e) override { e->accept(); }
  void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }

 private:
  void paintBorder(QPainter& p) {
    if (!c->border) return;
    p.setPen(qc(c->borderColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void paintLabel(QPainter& p) {
    if (!c->transparent) p.fillRect(rect(), qc(c->backColor));
    QColor fg = qc(c->foreColor);
    // A disabled control keeps its colour but is drawn with an alpha of 110 out of 255, so it
    // fades towards its background.
    if (!isEnabled()) fg.setAlpha(110);
    p.setPen(fg);
    // Keeps the text off the border line that paintBorder draws last.
    const int inset = c->border ? 2 : 0;
    p.drawText(rect().adjusted(inset, inset, -inset, -inset),
               static_cast<int>(hAlign(c->alignment) | Qt::AlignTop) | Qt::TextWordWrap | Qt::TextShowMnemonic,
               qtext(c->caption));
    paintBorder(p);
  }
  void paintFrame(QPainter& p) {
    if (!c->transparent) p.fillRect(rect(), qc(c->backColor));
    const QFontMetrics fm(p.font());
    // The box starts at half the caption's height so that its top edge runs through the middle of
    // the caption: a font height of 14 puts the edge at y 7.
    const int y = fm.height() / 2;
    const QRect box = rect().adjusted(0, y, -1, -1);
    p.setPen(qc(c->backColor).darker(170));
    // A dark rectangle and a lighter one shifted by one pixel give the engraved look of a group
    // box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(qc(c->backColor).lighter(150));
    p.drawRect(box.adjusted(1, 1, 0, 0));
    if (!c->caption.empty()) {
      const QString t = qtext(c->caption);
      // Measured without the ampersand, which TextShowMnemonic draws as an underline and not as a
      // character. The 6 extra pixels leave 3 on either side of the centred text. The copy is
      // needed because remove() changes the string in place.
      QRect tr(7, 0, fm.horizontalAdvance(QString(t).remove(QLatin1Char('&'))) + 6, fm.height());
      // Covers the box's top edge behind the caption, which makes the gap in the frame, so it must
      // come after both rectangles.
      p.fillRect(tr, qc(c->backColor));
      QColor fg = qc(c->foreColor);
      if (!isEnabled()) fg.setAlpha(110);
      p.setPen(fg);
      p.drawText(tr, Qt::AlignCenter | Qt::TextShowMnemonic, t);
    }
  }
  void paintPicture(QPainter& p) {
    if (!c->transparent) p.fillRect(rect(), qc(c->backColor));
    if (!c->picture.empty()) {
      const auto info = ui_->pictures.find(c->picture);
      // A picture that the store does not know is drawn at the widget's size instead of its own.
      const QSizeF size = info ? QSizeF(info->width, info->height) : QSizeF(width(), height());
      Artwork::instance().draw(p, QRectF(QPointF(0, 0), size), c->picture);
    }
    // The order of the list is the order of painting: later operations cover earlier ones, all lie
    // above the picture, and the border comes on top.
    for (const ui::DrawOp& op : c->drawing) paintOp(p, op);
    paintBorder(p);
  }
  void paintOp(QPainter& p, const ui::DrawOp& op) {
    const QColor col = qc(op.color);
    // The corners may be given in either order. A QRect made of two points includes both of them,
    // so x from 10 to 19 fills 10 pixels.
    const QRect box(QPoint(std::min(op.x1, op.x2), std::min(op.y1, op.y2)),
                    QPoint(std::max(op.x1, op.x2), std::max(op.y1, op.y2)));
    // Together with restore() this keeps the pen, brush and antialiasing of one operation from
    // reaching the next.
    p.save();
    // At least 1, because Qt takes a width of 0 as a cosmetic pen, which stays one pixel wide
    // under any scaling.
    p.setPen(QPen(col, std::max(1, op.width)));
    p.setBrush(Qt::NoBrush);
    switch (op.type) {
      case ui::DrawOp::Type::Line: p.drawLine(op.x1, op.y1, op.x2, op.y2); break;
      case ui::DrawOp::Type::Rect: p.drawRect(box); break;
      case ui::DrawOp::Type::FillRect: p.fillRect(box, col); break;
      case ui::DrawOp::Type::Ellipse:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(box);
        break;
      case ui::DrawOp::Type::FillEllipse:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(col);
        p.drawEllipse(box);
        break;
      case ui::DrawOp::Type::Text: {
        const QFontMetrics fm(p.font());
        // drawText wants the baseline. Adding the ascent makes (x1, y1) the top left corner of the
        // text.
        p.drawText(QPoint(op.x1, op.y1 + fm.ascent()), qtext(op.text));
        break;
      }
      case ui::DrawOp::Type::Picture: {
        // A picture with its own box (x2, y2 beyond x1, y1) is drawn into it, scaled; otherwise
        // at its size in the picture store.
        if (op.x2 > op.x1 && op.y2 > op.y1) {
          // Unlike the box above, x2 and y2 are exclusive here: 10 to 30 gives a width of 20.
          Artwork::instance().draw(p, QRectF(op.x1, op.y1, op.x2 - op.x1, op.y2 - op.y1), op.picture);
          break;
        }
        const auto info = ui_->pictures.find(op.picture);
        // Without a box of its own and without a known size there is nothing to scale to, so the
        // operation draws nothing.
        if (info)
          Artwork::instance().draw(p, QRectF(op.x1, op.y1, info->width, info->height), op.picture);
        break;
      }
    }
    p.restore();
  }
};

// The client area of a form: its colour, its background picture, the controls on top.
class FormClient : public QWidget {
 public:
  FormClient(QtUi* ui, Form* f, QWidget* parent) : QWidget(parent), ui_(ui), form(f) {}
  QtUi* ui_;
  Form* form;  // null once the form is gone

 protected:
  void paintEvent(QPaintEvent*) override {
    // removeView clears the pointer before the widget's deferred deletion, so a late paint ends
    // here.
    if (!form) return;
    QPainter p(this);
    p.fillRect(rect(), qc(form->backColor));
    if (!form->picture.empty()) {
      const auto info = ui_->pictures.find(form->picture);
      // An unknown picture is stretched over the form's size.
      const QSizeF size = info ? QSizeF(info->width, info->height) : QSizeF(form->width, form->height);
      Artwork::instance().draw(p, QRectF(QPointF(0, 0), size), form->picture);
    }
  }
  // Stops a click at this form: the client of a child form lies inside its parent's client, which
  // would get the event next. Keys are not accepted here, which is why clientEvent and windowEvent
  // ask keyFromControl about them.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// Ties a control to its widget and remembers what was last applied. The widgets are held by
// QPointer because Qt deletes them with their parent widget, possibly before this entry goes.
struct CtlView {
  Control* c = nullptr;
  QPointer<QWidget> w;
  QPointer<QWidget> viewport;  // scroll areas: where the mouse goes
  Snap last;
  // True until syncControl has run once; it forces that first run to apply everything.
  bool fresh = true;
  // Compared with the control's own serial, so that a selection asked for by the logic is applied
  // once and the user's later selection is left alone.
  unsigned selectionSerial = 0;  // the text selection as last applied
};

// The Qt side of one menu item. The menu is null for plain items and separators. The action
// belongs to Qt, so these nodes must be cleared whenever the menu bar is.
struct MenuNode {
  QAction* action = nullptr;
  QMenu* menu = nullptr;
  std::string shortcut;  // as applied
};

// What is kept for one form. A top-level form has a window holding the menu bar and the client; a
// form with an mdiParent has no window, and its client sits inside the parent's client.
struct FormView {
  Form* form = nullptr;
  QPointer<QWidget> window;  // top-level forms
  QPointer<FormClient> client;
  QPointer<QMenuBar> menuBar;
  // Keyed by the control's address, so an entry has to go, through dropControl or removeView,
  // before the control is destroyed.
  std::map<const Control*, std::unique_ptr<CtlView>> ctls;
  std::map<const MenuItem*, MenuNode> menuNodes;
  // The order and nesting of the items when the menus were last built, as flattenMenus lists them.
  std::vector<const void*> menuShape;
  // The entries added by the last fillWindowList, deleted when the list is filled again.
  std::vector<QPointer<QAction>> windowListActions;
  // Form state as last applied.
  bool applied = false;
  int left = 0, top = 0, width = -1, height = -1;
  int windowState = 0;
  std::string caption;
  ui::Color back;
  ui::PictureRef picture;
  // Lets focusFirst choose a control on the first showing only; later showings leave the focus as
  // it is.
  bool shownOnce = false;
  // A place asked for while the window was hidden: the frame's top left corner, still to be
  // checked once the window system has framed the window (see settlePlace).
  bool placePending = false;
  QPoint pendingPlace;
};

// Lists the items depth first with a null after each item's children, so nesting shows as well as
// order: A with a child B gives A, B, null, null, while A and B side by side give A, null, B,
// null. syncMenus compares two such lists to see whether the menus must be rebuilt.
void flattenMenus(const std::vector<MenuItem*>& items, std::vector<const void*>& out) {
  for (const MenuItem* m : items) {
    out.push_back(m);
    flattenMenus(m->children, out);
    out.push_back(nullptr);
  }
}

}  // namespace

// ------------------------------------------------------------------------------------------------

struct QtUi::Impl : QObject {
  explicit Impl(QtUi* u) : ui(u) {}
  QtUi* ui;
  std::map<const Form*, std::unique_ptr<FormView>> views;
  // A scroll area has two entries, its widget and its viewport, leading to the same control.
  QHash<QObject*, Control*> ctlOf;
  QHash<QObject*, Form*> clientOf, windowOf;
  // The controls that have a widget. Signal handlers and queued calls ask here by address before
  // they touch a control, which may have been destroyed since.
  std::unordered_set<const Control*> live;
  // Above zero while the renderer itself changes widgets. It is a counter because the functions
  // that raise it nest, as syncView, ensureControl and syncControl do.
  int syncing = 0;
  // again notes a refresh asked for while one is running; refresh() then goes round once more
  // instead of nesting.
  bool refreshing = false, again = false;
  bool tabbing = false;  // the focus moves by Tab or Shift+Tab
  int dispatchDepth = 0;
  // The control that got the last press. A release makes a click only on the same control.
  Control* pressCtl = nullptr;
  // Set by a handled double click, so that the release that follows it is not counted as a further
  // click.
  bool suppressClick = false;

  FormView* view(const Form* f) const {
    auto it = views.find(f);
    return it == views.end() ? nullptr : it->second.get();
  }
  // Reads c->form(), so the control must still exist. With a pointer that may be stale, ask
  // alive(c) first, which compares only the address.
  CtlView* ctl(const Control* c) const {
    FormView* v = view(&c->form());
    if (!v) return nullptr;
    auto it = v->ctls.find(c);
    return it == v->ctls.end() ? nullptr : it->second.get();
  }
  bool alive(const Control* c) const { return live.count(c) != 0; }
  bool alive(const Form* f) const { return views.count(f) != 0; }

  FormView& ensureView(Form& f);
  void createMenus(FormView& v);
  void addMenuChildren(FormView& v, QMenu* m, const MenuItem& parent);
  void fillWindowList(FormView& v, QMenu* m);
  void ensureControl(FormView& v, Control* c);
  void syncView(FormView& v, bool allowShow);
  void syncForm(FormView& v, bool allowShow);
  void syncMenus(FormView& v);
  void syncMenuItem(FormView& v, const MenuItem& m, bool parentOn);
  void syncControl(CtlView& cv);
  void removeView(const Form* f);
  void dropControl(FormView& v, const Control* c);
  void focusFirst(FormView& v);
  Control* findButton(const Form& f, bool isDefault) const;

  bool eventFilter(QObject* o, QEvent* e) override;
  bool controlEvent(Control* c, QObject* o, QEvent* e);
  bool clientEvent(Form* f, QObject* o, QEvent* e);
  bool windowEvent(Form* f, QObject* o, QEvent* e);
  bool settlePlace(FormView& v);
  bool keyDown(Form* f, Control* c, QKeyEvent* ke);
  bool keyFromControl(QObject* receiver) const;

  void run(const std::function<void()>& fn) { ui->dispatch(fn); }
  // Events that showing, hiding or moving widgets deliver while the renderer is bringing them
  // in step (focus, activation) run once that is done: their callbacks may unload forms.
  void runSoon(const std::function<void()>& fn) {
    // The queued call is tied to this object, so Qt drops it if the renderer is gone by then. The
    // form or control it names may be gone too, which is why the callers check alive() inside fn.
    if (refreshing || syncing > 0)
      QMetaObject::invokeMethod(this, [this, fn] { run(fn); }, Qt::QueuedConnection);
    else
      run(fn);
  }
};

// ---- views ---------------------------------------------------------------------------------------

FormView& QtUi::Impl::ensureView(Form& f) {
  // Builds the widgets for a form once; a later call returns the view that is there. The order
  // below is: the window or the parent's workspace, registration, menus, controls.
  if (FormView* v = view(&f)) return *v;
  f.setUi(ui);
  auto nv = std::make_unique<FormView>();
  FormView& v = *nv;
  v.form = &f;
  if (f.mdiParent) {
    // The parent's view is built first if need be, since its client becomes the parent widget of
    // this one.
    FormView& pv = ensureView(*f.mdiParent);
    v.client = new FormClient(ui, &f, pv.client);
    // Hidden explicitly, otherwise Qt would show it along with its parent. syncForm shows it when
    // the form's data says so.
    v.client->hide();
  } else {
    Qt::WindowFlags flags = Qt::Window;
    switch (f.border) {
      case Form::Border::None: flags = Qt::Window | Qt::FramelessWindowHint; break;
      case Form::Border::Sizable: flags = Qt::Window; break;
      case Form::Border::Fixed:
        // CustomizeWindowHint drops the window system's default set of title bar buttons, so that
        // only the ones named here are asked for. A form of fixed size gets no maximize button.
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                Qt::WindowMinimizeButtonHint;
        break;
      case Form::Border::FixedTool:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
      case Form::Border::Dialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    }
    v.window = new QWidget(nullptr, flags);
    v.window->setObjectName(qs(f.name));
    v.window->setWindowIcon(QApplication::windowIcon());
    auto* layout = new QVBoxLayout(v.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window then follows the client's fixed size plus the menu bar, which is why syncForm
    // sets only the client's size for these borders.
    if (f.border != Form::Border::Sizable) layout->setSizeConstraint(QLayout::SetFixedSize);
    if (!f.menus.empty()) {
      v.menuBar = new QMenuBar(v.window);
      // Set as the layout's menu bar, it lies outside the client, so control positions count from
      // the area beneath it.
      layout->setMenuBar(v.menuBar);
    }
    v.client = new FormClient(ui, &f, v.window);
    layout->addWidget(v.client);
    v.window->installEventFilter(this);
    windowOf.insert(v.window, &f);
  }
  v.client->setObjectName(qs(f.name) + QStringLiteral("_client"));
  v.client->installEventFilter(this);
  clientOf.insert(v.client, &f);
  // The map takes over the pointer while the object stays where it is, so v remains valid. The
  // view must be in the map before handlers can run, because alive(f) looks for it there.
  views[&f] = std::move(nv);

  if (v.menuBar) createMenus(v);
  // Light-weight kinds first (beneath), then the others, each in declaration order.
  for (Control* c : f.controls())
    if (isGraphical(c->kind)) ensureControl(v, c);
  for (Control* c : f.controls())
    if (!isGraphical(c->kind)) ensureControl(v, c);
  // Raising them in turn puts the last declared on top among its siblings. The order of creation
  // is not enough, because ensureControl may create a container ahead of its place in the list.
  for (Control* c : f.controls())
    if (!isGraphical(c->kind))
      if (CtlView* cv = v.ctls[c].get(); cv && cv->w) cv->w->raise();
  return v;
}

// Creates the widget of one control, connects its signals to the data and the handlers, registers
// it and applies its state. A control that already has a view is left as it is.
void QtUi::Impl::ensureControl(FormView& v, Control* c) {
  if (v.ctls.count(c)) return;
  QWidget* parent = v.client;
  // Only a container on the same form, and not the control itself, can be the parent widget;
  // otherwise the control goes straight onto the client.
  if (c->container && c->container != c && &c->container->form() == v.form) {
    // The container may be declared after its contents, so it is created here on demand.
    ensureControl(v, c->container);
    if (CtlView* pc = v.ctls[c->container].get(); pc && pc->w) parent = pc->w;
  }
  auto cv = std::make_unique<CtlView>();
  cv->c = c;
  QWidget* w = nullptr;
  QWidget* viewport = nullptr;
  switch (c->kind) {
    case Kind::TextBox:
      if (c->multiLine) {
        auto* te = new QPlainTextEdit(parent);
        QObject::connect(te, &QPlainTextEdit::textChanged, this, [this, c, te] {
          // The same guard opens the other signal handlers below. Qt sends textChanged for the
          // renderer's own setPlainText too, which must neither write back nor call a handler, and
          // the control may be gone while its widget awaits deletion.
          if (syncing || !alive(c)) return;
          // Stored before the handler runs, so that onChange finds the new text in the control.
          c->text = te->toPlainText().toStdString();
          if (c->onChange) run(c->onChange);
        });
        viewport = te->viewport();
        w = te;
      } else {
        auto* le = new QLineEdit(parent);
        QObject::connect(le, &QLineEdit::textChanged, this, [this, c](const QString& t) {
          if (syncing || !alive(c)) return;
          c->text = t.toStdString();
          if (c->onChange) run(c->onChange);
        });
        w = le;
      }
      break;
    case Kind::Button: {
      auto* b = new QPushButton(parent);
      // keyDown decides what Return does, from the data, so Qt is not to pick a default button by
      // itself.
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, this, [this, c] {
        if (syncing || !alive(c)) return;
        if (c->onClick) run(c->onClick);
      });
      w = b;
      break;
    }
    case Kind::CheckBox: {
      auto* b = new QCheckBox(parent);
      // clicked comes from the user only, not from the setCheckState in syncControl.
      QObject::connect(b, &QCheckBox::clicked, this, [this, c, b] {
        if (syncing || !alive(c)) return;
        // A click stores 0 or 1, never 2, the partly checked state that syncControl can show.
        c->value = b->isChecked() ? 1 : 0;
        // Runs even without an onClick, because the refresh that dispatch() does afterwards brings
        // the widget in line with the data.
        run([c] {
          if (c->onClick) c->onClick();
        });
      });
      w = b;
      break;
    }
    case Kind::Option: {
      auto* b = new QRadioButton(parent);
      b->setAutoExclusive(false);  // the group is kept by the data (one per container)
      QObject::connect(b, &QRadioButton::clicked, this, [this, c] {
        if (syncing || !alive(c)) return;
        // Clears the other options of the same container in the data only; their widgets follow in
        // the refresh after run(), which is therefore called with or without a handler.
        for (Control* o : c->form().controls())
          if (o != c && o->kind == Kind::Option && o->container == c->container) o->value = 0;
        c->value = 1;
        run([c] {
          if (c->onClick) c->onClick();
        });
      });
      w = b;
      break;
    }
    case Kind::Combo:
    case Kind::DriveList: {
      auto* cb = new QComboBox(parent);
      cb->setEditable(c->kind == Kind::Combo && c->editable);
      if (cb->isEditable()) {
        // A combo box that takes typed text: the text goes into the data as it is typed (the
        // entry it names, if any, is for the logic to find), then onChange.
        cb->setInsertPolicy(QComboBox::NoInsert);
        // Qt's completer would otherwise finish the typed text on its own and so change what goes
        // into the data.
        cb->setCompleter(nullptr);
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, this, [this, c](const QString& t) {
          if (syncing || !alive(c)) return;
          c->text = t.toStdString();
          // Typed text is no choice from the list, so the index is taken back until the logic sets
          // one.
          c->listIndex = -1;
          if (c->onChange) run(c->onChange);
        });
      }
      // activated reports the user's choices only, including the choice of the entry that is
      // already current.
      QObject::connect(cb, &QComboBox::activated, this, [this, c](int i) {
        if (syncing || !alive(c)) return;
        c->listIndex = i;
        if (i >= 0 && i < static_cast<int>(c->items.size())) c->text = c->items[static_cast<std::size_t>(i)];
        run([c] {
          // A drive list reports a choice through onChange, an ordinary combo box through onClick.
          auto& fn = c->kind == Kind::DriveList ? c->onChange : c->onClick;
          if (fn) fn();
        });
      });
      w = cb;
      break;
    }
    case Kind::List:
    case Kind::DirList:
    case Kind::FileList: {
      auto* lw = new QListWidget(parent);
      lw->setSelectionMode(QAbstractItemView::SingleSelection);
      lw->setUniformItemSizes(true);
      // The selection, not the current row: an item view that gets the focus makes its first
      // row current without selecting it, and that is no choice of the user's.
      QObject::connect(lw, &QListWidget::itemSelectionChanged, this, [this, c, lw] {
        if (syncing || !alive(c)) return;
        const QList<QListWidgetItem*> sel = lw->selectedItems();
        const int row = sel.isEmpty() ? -1 : lw->row(sel.first());
        // A selection that only repeats what the data holds is no new choice and must not run
        // onClick again.
        if (row == c->listIndex) return;
        c->listIndex = row;
        if (c->onClick) run(c->onClick);
      });
      viewport = lw->viewport();
      w = lw;
      break;
    }
    case Kind::HScroll:
    case Kind::VScroll: {
      auto* sb = new QScrollBar(c->kind == Kind::HScroll ? Qt::Horizontal : Qt::Vertical, parent);
      QObject::connect(sb, &QScrollBar::valueChanged, this, [this, c, sb](int value) {
        if (syncing || !alive(c)) return;
        c->value = value;
        // While the slider is dragged each change goes to onScroll; a change by arrow, page or key
        // goes to onChange. The end of a drag is reported by sliderReleased below, so a drag gives
        // many onScroll calls and then one onChange.
        auto& fn = sb->isSliderDown() ? c->onScroll : c->onChange;
        if (fn) run(fn);
      });
      QObject::connect(sb, &QScrollBar::sliderReleased, this, [this, c, sb] {
        if (syncing || !alive(c)) return;
        c->value = sb->value();
        if (c->onChange) run(c->onChange);
      });
      w = sb;
      break;
    }
    default: w = new Canvas(ui, c, parent); break;
  }
  // Members of a control array get their index added: a name "Key" with index 3 becomes "Key_3".
  // An index below 0 leaves the plain name.
  w->setObjectName(qs(c->index >= 0 ? c->name + "_" + std::to_string(c->index) : c->name));
  // Without tracking Qt reports moves only while a button is held, and onMouseMove is to run
  // without one too.
  w->setMouseTracking(true);
  w->installEventFilter(this);
  ctlOf.insert(w, c);
  if (viewport) {
    viewport->setMouseTracking(true);
    // In a scroll area the mouse events go to the viewport and not to the outer widget, so it
    // needs the filter and a map entry as well.
    viewport->installEventFilter(this);
    ctlOf.insert(viewport, c);
  }
  cv->w = w;
  cv->viewport = viewport;
  live.insert(c);
  // The reference is taken before the pointer is moved into the map; the object itself does not
  // move. The state is applied last, when the control is registered.
  CtlView& ref = *cv;
  v.ctls[c] = std::move(cv);
  syncControl(ref);
}

// Builds the whole menu bar anew from the data. The nodes hold plain pointers to actions that
// clear() can delete, so they are emptied together with the bar.
void QtUi::Impl::createMenus(FormView& v) {
  v.menuBar->clear();
  v.menuNodes.clear();
  v.windowListActions.clear();
  v.menuShape.clear();
  flattenMenus(v.form->menus, v.menuShape);
  Form* f = v.form;
  for (MenuItem* top : v.form->menus) {
    QMenu* m = v.menuBar->addMenu(qs(top->caption));
    v.menuNodes[top] = MenuNode{m->menuAction(), m, {}};
    // A menu's onClick runs just before it opens, so the handler can still change its items, and
    // the refresh after it shows the change in time.
    QObject::connect(m, &QMenu::aboutToShow, this, [this, f, top, m] {
      if (!alive(f)) return;
      if (top->onClick) run(top->onClick);
      // The handler may have unloaded the form, hence the second alive test. The window list comes
      // after the handler so that it shows the forms as the handler left them.
      if (top->windowList && alive(f)) fillWindowList(*view(f), m);
    });
    addMenuChildren(v, m, *top);
  }
}

void QtUi::Impl::addMenuChildren(FormView& v, QMenu* m, const MenuItem& parent) {
  Form* f = v.form;
  for (MenuItem* item : parent.children) {
    if (item->isSeparator()) {
      // Separators get a node as well, so that syncMenuItem can show and hide them.
      v.menuNodes[item] = MenuNode{m->addSeparator(), nullptr, {}};
    } else if (!item->children.empty()) {
      QMenu* sub = m->addMenu(qs(item->caption));
      v.menuNodes[item] = MenuNode{sub->menuAction(), sub, {}};
      QObject::connect(sub, &QMenu::aboutToShow, this, [this, f, item, sub] {
        if (!alive(f)) return;
        if (item->onClick) run(item->onClick);
        if (item->windowList && alive(f)) fillWindowList(*view(f), sub);
      });
      // Goes down level by level, so submenus may nest to any depth.
      addMenuChildren(v, sub, *item);
    } else {
      QAction* a = m->addAction(qs(item->caption));
      v.menuNodes[item] = MenuNode{a, nullptr, {}};
      QObject::connect(a, &QAction::triggered, this, [this, f, item] {
        if (!alive(f)) return;
        if (item->onClick) run(item->onClick);
      });
    }
  }
}

// The window list: the child windows shown in this form's workspace.
void QtUi::Impl::fillWindowList(FormView& v, QMenu* m) {
  // The pointers turn null when a rebuilt menu has already deleted its actions. Deleting an action
  // also takes it out of the menu.
  for (auto& a : v.windowListActions)
    if (a) delete a.data();
  v.windowListActions.clear();
  std::vector<FormView*> children;
  for (auto& [cf, cv] : views)
    if (cf->mdiParent == v.form && cv->client && cf->visible) children.push_back(cv.get());
  if (children.empty()) return;
  bool anyVisible = false;
  for (QAction* a : m->actions()) anyVisible = anyVisible || a->isVisible();
  // The separator is added only when something visible stands above it; a menu that holds nothing
  // but the window list starts with its first entry.
  if (anyVisible) v.windowListActions.emplace_back(m->addSeparator());
  int n = 1;
  for (FormView* cv : children) {
    // Gives entries such as "&1 Name", with the number as the access key; a form without a caption
    // appears under its name. The caption is put in last, so that a "%1" inside it is not taken
    // for a place marker.
    QAction* a = m->addAction(QStringLiteral("&%1 %2").arg(n++).arg(qs(cv->form->caption.empty() ? cv->form->name
                                                                                                 : cv->form->caption)));
    a->setCheckable(true);
    // The ticked entry is the child form that holds the focused widget.
    a->setChecked(cv->client->isAncestorOf(QApplication::focusWidget()));
    // The child may be closed while the menu is open, so the action keeps a pointer that turns
    // null with the widget.
    QPointer<FormClient> client = cv->client;
    QObject::connect(a, &QAction::triggered, this, [client] {
      if (!client) return;
      client->raise();
      client->setFocus(Qt::OtherFocusReason);
    });
    v.windowListActions.emplace_back(a);
  }
}

// Takes a form's widgets away and removes every trace of it from the lookup maps, so that no later
// event can reach the form or its controls through them. The form's data is left alone.
void QtUi::Impl::removeView(const Form* f) {
  auto it = views.find(f);
  if (it == views.end()) return;
  // Out of the map before anything is hidden: alive(f) is then false for the events that hiding
  // delivers.
  std::unique_ptr<FormView> v = std::move(it->second);
  views.erase(it);
  // Child forms in this workspace keep their widgets; they move in again when shown.
  for (auto& [cf, cv] : views) {
    if (cf->mdiParent == f && cv->client && cv->client->parentWidget() &&
        (cv->client->parentWidget() == v->client.data())) {
      cv->client->hide();
      // Taken out of the parent's client, which would otherwise delete it along with its own
      // children. syncForm finds the wrong parent later and puts it into the new workspace.
      cv->client->setParent(nullptr);
    }
  }
  for (auto& [c, cv] : v->ctls) {
    live.erase(c);
    if (cv->w) {
      ctlOf.remove(cv->w);
      // The widget lives on until its deferred deletion and must not paint from a control that may
      // be gone by then.
      if (auto* canvas = dynamic_cast<Canvas*>(cv->w.data())) canvas->c = nullptr;
    }
    if (cv->viewport) ctlOf.remove(cv->viewport);
    if (pressCtl == c) pressCtl = nullptr;
  }
  if (v->client) {
    clientOf.remove(v->client);
    v->client->form = nullptr;
  }
  if (v->window) {
    windowOf.remove(v->window);
    v->window->hide();
    // Deleted later and not at once, because this may run inside a handler called by one of the
    // window's own widgets.
    v->window->deleteLater();
  } else if (v->client) {
    v->client->hide();
    v->client->deleteLater();
  }
}

// The counterpart of removeView for a single control. It does not touch live or pressCtl;
// forget(Control&) clears those before it calls this.
void QtUi::Impl::dropControl(FormView& v, const Control* c) {
  auto it = v.ctls.find(c);
  if (it == v.ctls.end()) return;
  std::unique_ptr<CtlView> cv = std::move(it->second);
  v.ctls.erase(it);
  if (cv->w) {
    ctlOf.remove(cv->w);
    if (auto* canvas = dynamic_cast<Canvas*>(cv->w.data())) canvas->c = nullptr;
    cv->w->hide();
    cv->w->deleteLater();
  }
  if (cv->viewport) ctlOf.remove(cv->viewport);
}

// ---- sync ----------------------------------------------------------------------------------------

void QtUi::Impl::syncView(FormView& v, bool allowShow) {
  // Brings a whole form in step. While the counter is up, signal handlers return at once and focus
  // events are queued, so no callback can change the maps that are walked here.
  ++syncing;
  // Picks up controls that were added to the form after its view was built. A new one is raised
  // above its siblings, unless it is of a light kind.
  for (Control* c : v.form->controls())
    if (!v.ctls.count(c)) {
      ensureControl(v, c);
      if (CtlView* cv = v.ctls[c].get(); cv && cv->w && !isGraphical(c->kind)) cv->w->raise();
    }
  for (auto& [c, cv] : v.ctls) syncControl(*cv);
  if (v.menuBar) syncMenus(v);
  // Lowered before syncForm, which raises it again for its own changes but must show and hide
  // windows without it.
  --syncing;
  syncForm(v, allowShow);
}

namespace {

// A place stored on another desktop (a second monitor since unplugged, a larger screen) would put
// the window where nobody can see or grab it. Its top edge must show on a screen, at least a
// handle of it; otherwise the window goes to the top-left corner of the primary screen.
QPoint visiblePlace(const QPoint& place, int width) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return place;
  // A strip 24 pixels high along the window's top edge, the part a user needs to grab it.
  const QRect handle(place, QSize(std::max(width, 1), 24));
  for (const QScreen* s : screens) {
    const QRect seen = handle.intersected(s->availableGeometry());
    // At least 48 pixels of the width and 8 of the height must show. On a screen from x 0 to 1919
    // a window 540 wide stays at x -492, where 48 pixels show, and is moved at x -500, where only
    // 40 do. A window narrower than 48 must show its full width.
    if (seen.width() >= std::min(48, handle.width()) && seen.height() >= 8) return place;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  return (primary ? primary : screens.front())->availableGeometry().topLeft();
}

}  // namespace

// Applies the form's own data (title, size, place, state, cursor, background) and then shows or
// hides it. allowShow is false when only a picture of the form is wanted; a hidden window then
// stays hidden.
void QtUi::Impl::syncForm(FormView& v, bool allowShow) {
  Form& f = *v.form;
  if (!v.client) return;
  ++syncing;
  const bool sizeChanged = !v.applied || f.width != v.width || f.height != v.height;
  const bool placeChanged = !v.applied || f.left != v.left || f.top != v.top;
  if (v.window) {
    if (!v.applied || v.caption != f.caption) v.window->setWindowTitle(qs(f.caption));
    if (sizeChanged) {
      const int w = std::max(0, f.width), h = std::max(0, f.height);
      if (f.border == Form::Border::Sizable) {
        v.client->setMinimumSize(0, 0);
        // heightForWidth counts the rows of a menu bar that wraps in a narrow window; the size
        // hint serves when it gives nothing above zero.
        const int mbh = v.menuBar ? v.menuBar->heightForWidth(w) > 0 ? v.menuBar->heightForWidth(w)
                                                                     : v.menuBar->sizeHint().height()
                                  : 0;
        // The form's height is that of the client, so the menu bar comes on top: a form 400 high
        // with a bar of 24 gives a window of 424.
        v.window->resize(w, h + mbh);
        v.client->resize(w, h);
      } else {
        // The layout's fixed-size constraint makes the window follow.
        v.client->setFixedSize(w, h);
      }
    }
    if (placeChanged) {
      const QPoint place = visiblePlace(QPoint(f.left, f.top), f.width);
      f.left = place.x();  // the place the window really takes is the one saved
      f.top = place.y();
      v.window->move(f.left, f.top);
      // A window placed while hidden has no frame yet, so its place is checked again by
      // settlePlace once it is shown.
      v.placePending = !v.window->isVisible();
      v.pendingPlace = QPoint(f.left, f.top);
    }
    if (v.window->isEnabled() != f.enabled) v.window->setEnabled(f.enabled);
    if (!v.applied || f.windowState != v.windowState) {
      const Qt::WindowStates st = f.windowState == 1   ? Qt::WindowMinimized
                                  : f.windowState == 2 ? Qt::WindowMaximized
                                                       : Qt::WindowNoState;
      // Compared with the real state first, so that a window already in that state is not asked to
      // change.
      if (v.window->windowState() != st) v.window->setWindowState(st);
      v.windowState = f.windowState;
    }
  } else {
    FormView* pv = f.mdiParent ? view(f.mdiParent) : nullptr;
    // The child may be synced before its parent has a view, or after the parent's view was
    // removed, so the view is made on demand.
    if (f.mdiParent && !pv) pv = &ensureView(*f.mdiParent);
    if (pv && pv->client && v.client->parentWidget() != pv->client.data()) {
      v.client->setParent(pv->client);
      // Changing the parent loses the position, and the setGeometry below runs only when the data
      // changed, so the place is set here.
      v.client->move(f.left, f.top);
    }
    if (sizeChanged || placeChanged) v.client->setGeometry(f.left, f.top, std::max(0, f.width), std::max(0, f.height));
    if (v.client->isEnabled() != f.enabled) v.client->setEnabled(f.enabled);
  }
  // No copy of the cursor state is kept; it is read from the widget. The attribute must be tested
  // as well, because cursor() also returns a cursor inherited from the parent.
  const bool hourglass = v.client->testAttribute(Qt::WA_SetCursor) && v.client->cursor().shape() == Qt::WaitCursor;
  if (f.hourglass != hourglass) {
    if (f.hourglass)
      v.client->setCursor(Qt::WaitCursor);
    else
      v.client->unsetCursor();
  }
  if (!v.applied || !(v.back == f.backColor) || !(v.picture == f.picture)) v.client->update();
  // Recorded before the window is shown, because showing delivers move and resize events whose
  // handlers use this state.
  v.applied = true;
  v.left = f.left, v.top = f.top, v.width = f.width, v.height = f.height;
  v.caption = f.caption;
  v.back = f.backColor;
  v.picture = f.picture;
  --syncing;

  // Showing may deliver focus and activation events (callbacks): not under the sync guard.
  if (v.window) {
    if (f.visible && allowShow && !v.window->isVisible()) {
      v.window->show();
      if (ui->mainForm_ && ui->mainForm_ != &f) {
        // The native window handles exist only once a window has been created, so this comes after
        // show(). It tells the window system that the window belongs to the main one.
        if (FormView* mv = view(ui->mainForm_); mv && mv->window && mv->window->windowHandle() &&
                                                v.window->windowHandle())
          v.window->windowHandle()->setTransientParent(mv->window->windowHandle());
      }
      v.window->raise();
      v.window->activateWindow();
      if (v.placePending) {
        // The frame may become known without a further move of the window.
        QPointer<QWidget> w = v.window;
        const Form* fp = &f;
        // Checks the place once more after a quarter of a second. The form may have been unloaded
        // or opened anew by then, so both the view and its window are compared with the ones
        // meant.
        QTimer::singleShot(250, this, [this, w, fp] {
          if (FormView* pv = w ? view(fp) : nullptr; pv && pv->window == w) settlePlace(*pv);
        });
      }
      if (!v.shownOnce) focusFirst(v);
      v.shownOnce = true;
    } else if (!f.visible && v.window->isVisible()) {
      v.window->hide();
    }
  } else if (v.client->isHidden() == f.visible) {
    // isHidden() tells what was asked of this widget itself, even while its parent is hidden, so
    // this runs only when the widget and the data disagree. Setting a new parent hides a widget,
    // and it is shown again here.
    v.client->setVisible(f.visible);
    if (f.visible) {
      v.client->raise();
      if (!v.shownOnce && allowShow) focusFirst(v);
      // Rendering to a picture does not count as a showing, so the first real one can still set
      // the focus.
      v.shownOnce = v.shownOnce || allowShow;
    }
  }
}

void QtUi::Impl::focusFirst(FormView& v) {
  // A control of this form that already has the focus, for example because a handler set it, keeps
  // it.
  if (ui->focused() && &ui->focused()->form() == v.form) return;
  Control* best = nullptr;
  for (Control* c : v.form->controls()) {
    if (c->tabIndex < 0 || !c->tabStop || !c->visible || !c->enabled) continue;
    if (isCanvasKind(c->kind) && c->kind != Kind::Picture) continue;
    // The lowest tab index wins; of two equal ones the first declared stays.
    if (!best || c->tabIndex < best->tabIndex) best = c;
  }
  if (!best) return;
  if (CtlView* cv = ctl(best); cv && cv->w) cv->w->setFocus(Qt::OtherFocusReason);
}

// Pushes one control's data into its widget: geometry, enabled state, focus policy, look, then
// value, and visibility last. The first groups are compared with the last snapshot, the values
// with the widget.
void QtUi::Impl::syncControl(CtlView& cv) {
  Control& c = *cv.c;
  QWidget* w = cv.w;
  if (!w) return;
  ++syncing;
  // A reference and not a copy: cv.last must not be overwritten before the end, because the
  // comparisons below still read the old state.
  const Snap& old = cv.last;
  const bool fresh = cv.fresh;

  if (fresh || !old.sameGeometry(c)) {
    if (c.kind == Kind::Line) {
      // The widget is the rectangle that spans both ends, each included: (10,50) to (110,20) gives
      // the corner (10,20) and a size of 101 by 31.
      const int x = std::min(c.left, c.x2), y = std::min(c.top, c.y2);
      const int lw = std::abs(c.x2 - c.left) + 1, lh = std::abs(c.y2 - c.top) + 1;
      static_cast<Canvas*>(w)->lineOrigin = QPoint(x, y);
      w->setGeometry(x, y, lw, lh);
      // Needed even when the rectangle stays the same: a line that changes from one diagonal to
      // the other has equal bounds but must be drawn anew.
      w->update();
    } else {
      w->setGeometry(c.left, c.top, std::max(0, c.width), std::max(0, c.height));
    }
  }
  if (fresh || c.enabled != old.enabled) w->setEnabled(c.enabled);

  // An icon inside a button face that has no mouse handlers of its own takes no mouse input: a
  // press on the icon is a press on the face beneath it (the transport buttons' triangles and
  // squares cover most of the face).
  if (c.kind == Kind::Image) {
    // Worked out on every sync and not from the snapshot, which does not hold the handlers; they
    // may be assigned at any time.
    const bool passThrough = c.container && c.container != &c && !c.onMouseDown && !c.onMouseUp &&
                             !c.onMouseMove && !c.onClick && !c.onDblClick;
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents) != passThrough)
      w->setAttribute(Qt::WA_TransparentForMouseEvents, passThrough);
  }

  if (fresh || c.tabIndex != old.tabIndex || c.tabStop != old.tabStop) {
    if (c.kind == Kind::Picture || (!isCanvasKind(c.kind)))
      w->setFocusPolicy(c.tabIndex >= 0 && c.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    else
      w->setFocusPolicy(Qt::NoFocus);
  }

  if (fresh || !old.sameLook(c)) {
    const QFont font = fontFor(c);
    if (w->font() != font) w->setFont(font);
    QPalette pal = w->palette();
    // Sets the active and the inactive colours alike, so that a control does not change colour
    // when its window loses the focus.
    auto set = [&pal](QPalette::ColorRole role, const QColor& col) {
      pal.setColor(QPalette::Active, role, col);
      pal.setColor(QPalette::Inactive, role, col);
    };
    // A disabled box keeps its own background and shows its text dimmed towards it, as the
    // classic controls do: the Editor's black name display stays black (and "Waiting..."
    // readable) while the Editor is disabled, instead of turning into the style's light grey.
    auto setDisabled = [&pal](const Control& c) {
      const QColor back = qc(c.backColor), fore = qc(c.foreColor);
      // Halfway between text and background in each channel: 200 on a background of 0 gives 100.
      const QColor dim((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2,
                       (fore.blue() + back.blue()) / 2);
      pal.setColor(QPalette::Disabled, QPalette::Base, back);
      pal.setColor(QPalette::Disabled, QPalette::Text, dim);
    };
    switch (c.kind) {
      case Kind::TextBox: {
        set(QPalette::Base, qc(c.backColor));
        set(QPalette::Text, qc(c.foreColor));
        setDisabled(c);
        w->setPalette(pal);
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
          // A maxLength of 0 or less means no limit of its own; 32767 is the line edit's default.
          le->setMaxLength(c.maxLength > 0 ? c.maxLength : 32767);
          le->setReadOnly(c.locked);
          le->setAlignment(hAlign(c.alignment) | Qt::AlignVCenter);
        } else if (auto* te = qobject_cast<QPlainTextEdit*>(w)) {
          te->setReadOnly(c.locked);
        }
        break;
      }
      case Kind::Button: {
        auto* b = static_cast<QPushButton*>(w);
        b->setText(qtext(c.caption));
        b->setDefault(c.defaultButton);
        break;
      }
      case Kind::CheckBox:
      case Kind::Option: {
        auto* b = static_cast<QAbstractButton*>(w);
        b->setText(qtext(c.caption));
        set(QPalette::WindowText, qc(c.foreColor));
        set(QPalette::Window, qc(c.backColor));
        w->setPalette(pal);
        w->setAutoFillBackground(!c.transparent);
        break;
      }
      case Kind::Combo:
      case Kind::DriveList:
      case Kind::List:
      case Kind::DirList:
      case Kind::FileList:
        set(QPalette::Base, qc(c.backColor));
        set(QPalette::Text, qc(c.foreColor));
        if (c.kind != Kind::Combo && c.kind != Kind::DriveList) setDisabled(c);
        w->setPalette(pal);
        break;
      default: w->update(); break;
    }
  }

  // Values: compared with the widget itself, so that the user's own changes are kept.
  switch (c.kind) {
    case Kind::TextBox:
      if (auto* le = qobject_cast<QLineEdit*>(w)) {
        const QString t = qs(c.text);
        // Set only when it differs: setText moves the cursor to the end, which would disturb
        // typing in the middle of the text at every refresh.
        if (le->text() != t) le->setText(t);
        // The selection follows the text because setText drops it. It is applied only for a new
        // serial, so refreshes do not undo what the user has selected since.
        if (fresh || c.selectionSerial != cv.selectionSerial) {
          cv.selectionSerial = c.selectionSerial;
          if (c.selLength > 0) le->setSelection(c.selStart, c.selLength);
        }
      } else if (auto* te = qobject_cast<QPlainTextEdit*>(w)) {
        // The widget gives its text back with plain line feeds, so the data's text is converted
        // before comparing. Otherwise a text with CR LF would look changed at every refresh and be
        // set again.
        const QString t = qtext(c.text);
        if (te->toPlainText() != t) te->setPlainText(t);
      }
      break;
    case Kind::CheckBox: {
      auto* b = static_cast<QCheckBox*>(w);
      // 0 is unchecked and 2 partly checked; any other value shows as checked.
      const Qt::CheckState s = c.value == 0 ? Qt::Unchecked : c.value == 2 ? Qt::PartiallyChecked : Qt::Checked;
      if (s == Qt::PartiallyChecked) b->setTristate(true);
      if (b->checkState() != s) b->setCheckState(s);
      break;
    }
    case Kind::Option: {
      auto* b = static_cast<QRadioButton*>(w);
      if (b->isChecked() != (c.value != 0)) b->setChecked(c.value != 0);
      break;
    }
    case Kind::HScroll:
    case Kind::VScroll: {
      auto* sb = static_cast<QScrollBar*>(w);
      if (fresh || !old.sameRange(c)) {
        // The classic scroll bar allows min > max (the value then grows toward the top/left).
        sb->setInvertedAppearance(c.min > c.max);
        // Qt needs the smaller number first. For min 127 and max 0 the range becomes 0 to 127 with
        // appearance and controls turned round, so the bar still starts at 127.
        sb->setInvertedControls(c.min > c.max);
        sb->setRange(std::min(c.min, c.max), std::max(c.min, c.max));
        sb->setSingleStep(std::max(1, c.smallChange));
        sb->setPageStep(std::max(1, c.largeChange));
      }
      // The range is set before the value, because Qt limits a value to the current range. While
      // the user holds the slider its position wins over the data.
      if (sb->value() != c.value && !sb->isSliderDown()) sb->setValue(c.value);
      break;
    }
    case Kind::Combo:
    case Kind::DriveList: {
      auto* cb = static_cast<QComboBox*>(w);
      if (fresh || c.items != old.items) {
        // Filling the box anew changes its current entry, so the index and the text are applied
        // afterwards, from the data.
        cb->clear();
        for (const auto& it : c.items) cb->addItem(qs(it));
      }
      // An index outside the list counts as no choice.
      const int idx = c.listIndex >= 0 && c.listIndex < cb->count() ? c.listIndex : -1;
      if (cb->currentIndex() != idx) cb->setCurrentIndex(idx);
      if (cb->isEditable()) {
        // After the index, since setCurrentIndex(-1) empties the edit line: text typed by the user
        // has index -1 in the data and is put back here when that happens.
        if (cb->currentText() != qs(c.text)) cb->setEditText(qs(c.text));
      } else if (idx < 0 && cb->placeholderText() != qs(c.text)) {
        // A box without an edit line can show text that is not among its entries only as a
        // placeholder.
        cb->setPlaceholderText(qs(c.text));
      }
      break;
    }
    case Kind::List:
    case Kind::DirList:
    case Kind::FileList: {
      auto* lw = static_cast<QListWidget*>(w);
      const bool itemsChanged = fresh || c.items != old.items;
      if (itemsChanged) {
        lw->clear();
        for (const auto& it : c.items) lw->addItem(qs(it));
      }
      const int idx = c.listIndex >= 0 && c.listIndex < lw->count() ? c.listIndex : -1;
      const QList<QListWidgetItem*> sel = lw->selectedItems();
      const int selected = sel.isEmpty() ? -1 : lw->row(sel.first());
      // The selection and the current row are compared separately, because a list that gets the
      // focus can have a current row that is not selected.
      if (selected != idx || lw->currentRow() != idx) {
        if (idx < 0) {
          lw->clearSelection();
          lw->setCurrentRow(-1);
        } else {
          lw->setCurrentRow(idx, QItemSelectionModel::ClearAndSelect);
        }
      }
      // Scrolls only when the items or the wanted top row changed, so the user's own scrolling
      // survives the refreshes.
      if ((itemsChanged || c.topIndex != old.topIndex) && c.topIndex >= 0 && c.topIndex < lw->count())
        lw->scrollToItem(lw->item(c.topIndex), QAbstractItemView::PositionAtTop);
      break;
    }
    default: break;
  }

  // Shown last, so that the widget appears with its new state and not with the old one.
  if (fresh || c.visible != old.visible) w->setVisible(c.visible);
  // Copied only when something differs, as the drawing and item lists can be long.
  if (fresh || !old.same(c)) cv.last = Snap::of(c);
  cv.fresh = false;
  --syncing;
}

void QtUi::Impl::syncMenus(FormView& v) {
  // Rebuilds the menus only when items were added, removed or moved. Captions, ticks, shortcuts
  // and visibility are changed on the existing actions.
  std::vector<const void*> shape;
  flattenMenus(v.form->menus, shape);
  if (shape != v.menuShape) createMenus(v);
  for (MenuItem* top : v.form->menus) syncMenuItem(v, *top, true);
}

// parentOn: every menu above is enabled and visible (otherwise a shortcut must not fire).
void QtUi::Impl::syncMenuItem(FormView& v, const MenuItem& m, bool parentOn) {
  auto it = v.menuNodes.find(&m);
  if (it == v.menuNodes.end()) return;
  MenuNode& n = it->second;
  QAction* a = n.action;
  if (!m.isSeparator()) {
    const QString text = qs(m.caption);
    if (a->text() != text) {
      a->setText(text);
      if (n.menu) n.menu->setTitle(text);
    }
    const bool on = parentOn && m.enabled;
    if (a->isEnabled() != on) a->setEnabled(on);
    // The shortcut is taken away while the item or a menu above it is hidden or disabled, and
    // given back afterwards. n.shortcut remembers what was applied, so that the key sequence is
    // parsed only on a change.
    const std::string sc = (parentOn && m.visible && m.enabled) ? m.shortcut : std::string();
    if (!n.menu && sc != n.shortcut) {
      a->setShortcut(sc.empty() ? QKeySequence() : QKeySequence::fromString(qs(sc), QKeySequence::PortableText));
      n.shortcut = sc;
    }
    if (!n.menu) {
      // An item is checkable only while it is ticked, so a click on an unticked one sets no tick
      // by itself. A click on a ticked one lets Qt clear the tick, and the next refresh restores
      // it if the data still has it. setCheckable comes first, because an action that is not
      // checkable does not show as checked.
      if (a->isCheckable() != m.checked) a->setCheckable(m.checked);
      if (a->isChecked() != m.checked) a->setChecked(m.checked);
    }
  }
  if (a->isVisible() != m.visible) a->setVisible(m.visible);
  // A disabled or hidden item passes its state down, so everything beneath it loses its shortcut
  // too.
  for (const MenuItem* child : m.children) syncMenuItem(v, *child, parentOn && m.enabled && m.visible);
}

// Returns the first visible and enabled button marked as default or, with isDefault false, as
// cancel; null when there is none.
Control* QtUi::Impl::findButton(const Form& f, bool isDefault) const {
  for (Control* c : f.controls()) {
    if (c->kind != Kind::Button || !c->visible || !c->enabled) continue;
    if (isDefault ? c->defaultButton : c->cancelButton) return c;
  }
  return nullptr;
}

// ---- events ----------------------------------------------------------------------------------------

bool QtUi::Impl::eventFilter(QObject* o, QEvent* e) {
  // The filter sees all events of the registered widgets, so the types of no interest leave here
  // before any map is searched.
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Resize: break;
    default: return false;
  }
  // The control or form is passed on by value, so a handler that changes these maps does not
  // disturb the call.
  if (auto it = ctlOf.constFind(o); it != ctlOf.constEnd()) return controlEvent(it.value(), o, e);
  if (auto it = clientOf.constFind(o); it != clientOf.constEnd()) return clientEvent(it.value(), o, e);
  if (auto it = windowOf.constFind(o); it != windowOf.constEnd()) return windowEvent(it.value(), o, e);
  return false;
}

// Runs a control's handlers ahead of the widget's own treatment of the event. Returning true keeps
// the event from the widget.
bool QtUi::Impl::controlEvent(Control* c, QObject* o, QEvent* e) {
  CtlView* cv = ctl(c);
  if (!cv || !cv->w) return false;
  QWidget* w = cv->w;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      QPoint pos = me->position().toPoint();
      // Events of a viewport count from its own corner; the handlers expect positions counted from
      // the control's corner, frame included.
      if (o != w) pos = static_cast<QWidget*>(o)->mapTo(w, pos);
      ui::MouseEvent ev;
      ev.shift = classicShift(static_cast<int>(me->modifiers()));
      ev.x = pos.x();
      ev.y = pos.y();
      if (e->type() == QEvent::MouseMove) {
        // A move reports all the buttons held; a press or release reports the one that changed.
        ev.button = classicButtons(static_cast<int>(me->buttons()));
        if (c->onMouseMove) run([c, ev] { if (c->onMouseMove) c->onMouseMove(ev); });
        return false;
      }
      ev.button = classicButtons(static_cast<int>(me->button()));
      // A double click without a handler goes on below as an ordinary second press.
      if (e->type() == QEvent::MouseButtonDblClick && c->onDblClick && c->kind != Kind::Button) {
        pressCtl = c;
        // The release that ends the double click is then not reported as one more click.
        suppressClick = true;
        run([c] { if (c->onDblClick) c->onDblClick(); });
        // A list whose double click was handled is not given the event: the handler may have
        // filled it anew (a folder opened), and the list would select the new row under the
        // pointer, which the user never chose.
        return c->kind == Kind::List || c->kind == Kind::DirList || c->kind == Kind::FileList;
      }
      if (e->type() != QEvent::MouseButtonRelease) {
        pressCtl = c;
        suppressClick = false;
        if (c->onMouseDown) {
          // A list box selects the pressed row itself, after this filter: its press handler runs
          // once that is done, so that it sees the row under the mouse as the selection.
          if (c->kind == Kind::List || c->kind == Kind::DirList || c->kind == Kind::FileList)
            QMetaObject::invokeMethod(
                this, [this, c, ev] { if (alive(c)) run([c, ev] { if (c->onMouseDown) c->onMouseDown(ev); }); },
                Qt::QueuedConnection);
          else
            run([c, ev] { if (c->onMouseDown) c->onMouseDown(ev); });
        }
        return false;
      }
      // Worked out before onMouseUp runs, because that handler may move, resize or drop the
      // control. A press dragged off the control and released outside makes no click.
      const bool click = clicksOnRelease(c->kind) && me->button() == Qt::LeftButton && pressCtl == c &&
                         !suppressClick && w->rect().contains(pos);
      // Kept while another button is still held, so that the later release of the left button can
      // still make a click.
      if (me->buttons() == Qt::NoButton) pressCtl = nullptr;
      if (c->onMouseUp) {
        if (c->kind == Kind::List || c->kind == Kind::DirList || c->kind == Kind::FileList)  // after its press
          QMetaObject::invokeMethod(
              this, [this, c, ev] { if (alive(c)) run([c, ev] { if (c->onMouseUp) c->onMouseUp(ev); }); },
              Qt::QueuedConnection);
        else
          run([c, ev] { if (c->onMouseUp) c->onMouseUp(ev); });
      }
      // The order is down, up, click. onMouseUp may have dropped the control, hence the alive
      // test.
      if (click && alive(c) && c->onClick) run([c] { if (c->onClick) c->onClick(); });
      return false;
    }
    case QEvent::KeyPress: return keyDown(&c->form(), c, static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      // A held key sends repeated releases; only the real one at the end is reported.
      if (ke->isAutoRepeat() || !c->onKeyUp) return false;
      ui::KeyEvent ev;
      ev.keyCode = classicKeyCode(ke->key(), static_cast<int>(ke->modifiers()));
      ev.shift = classicShift(static_cast<int>(ke->modifiers()));
      run([c, &ev] { if (c->onKeyUp) c->onKeyUp(ev); });
      // A handler takes a key away from the widget by marking it handled or by setting its code to
      // 0.
      return ev.handled || ev.keyCode == 0;
    }
    case QEvent::FocusIn:
      // Focus can move while widgets are being synced, so the report may be queued; by the time it
      // runs the control may be gone.
      if (ui->focused() != c) runSoon([this, c] { if (alive(c)) ui->focusChanged(c); });
      return false;
    default: return false;
  }
}

// Keys on a control (c) or on a form without a focused control (c null).
bool QtUi::Impl::keyDown(Form* f, Control* c, QKeyEvent* ke) {
  // Takes a key through its stages: Tab, the form's preview, the control's onKeyDown, its
  // onKeyPress, the default and cancel buttons, and last the access keys. The first stage that
  // uses the key ends it by returning true; false leaves it to the widget.
  const int mods = static_cast<int>(ke->modifiers());
  if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    // Qt reports Shift+Tab as Backtab. Tab with Ctrl or Alt is not caught here and goes through
    // the stages below.
    const bool back = ke->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    run([this, f, back] {
      if (!alive(f)) return;
      // Resets the flag by its destructor, so it is cleared even when tab() throws and dispatch()
      // catches the exception. applyFocus reads the flag to tell a move by keyboard from others.
      struct Tabbing {
        bool& on;
        explicit Tabbing(bool& b) : on(b) { on = true; }
        ~Tabbing() { on = false; }
      } guard(tabbing);
      ui->tab(*f, back);
    });
    return true;
  }
  ui::KeyEvent ev;
  ev.keyCode = classicKeyCode(ke->key(), mods);
  ev.shift = classicShift(mods);
  auto swallowed = [&ev] { return ev.handled || ev.keyCode == 0; };
  // A key without a classic number is left to Qt. It must leave before the handlers are called,
  // because a code of 0 afterwards means that a handler swallowed the key.
  if (ev.keyCode == 0) return false;
  if (f->keyPreview && f->onKeyDown) {
    run([f, &ev] { if (f->onKeyDown) f->onKeyDown(ev); });
    if (swallowed()) return true;
    // The handler may have unloaded the form or dropped the control. The key then counts as used,
    // and neither is touched again.
    if (!alive(f) || (c && !alive(c))) return true;
  }
  if (c && c->onKeyDown) {
    run([c, &ev] { if (c->onKeyDown) c->onKeyDown(ev); });
    if (swallowed()) return true;
    if (!alive(c)) return true;
  } else if (!c && !f->keyPreview && f->onKeyDown) {
    // Without preview the form gets keys only when no control has the focus.
    run([f, &ev] { if (f->onKeyDown) f->onKeyDown(ev); });
    if (swallowed()) return true;
    if (!alive(f)) return true;
  }
  if (c && c->onKeyPress) {
    const QString t = ke->text();
    // Only single characters with codes 1 to 255 reach onKeyPress; keys without text and
    // characters beyond Latin-1 skip this stage.
    if (t.size() == 1 && t[0].unicode() > 0 && t[0].unicode() < 256) {
      const int orig = t[0].unicode();
      int ascii = orig;
      run([c, &ascii] { if (c->onKeyPress) c->onKeyPress(ascii); });
      // Setting the code to 0 discards the character.
      if (!alive(c) || ascii == 0) return true;
      if (ascii != orig) {
        CtlView* cv = ctl(c);
        // The handler replaced the character, so the new one is inserted here and the original key
        // is dropped: a handler that turns 97 into 65 makes a typed "a" appear as "A". Only line
        // edits get the insertion.
        if (auto* le = cv ? qobject_cast<QLineEdit*>(cv->w.data()) : nullptr) le->insert(QString(QChar(ascii)));
        return true;
      }
    }
  }
  // A multi-line text box keeps Return for its line breaks.
  if (ev.keyCode == ui::keys::Return && !(c && c->kind == Kind::TextBox && c->multiLine)) {
    // A focused button takes Return for itself, ahead of the form's default button.
    if (c && c->kind == Kind::Button) {
      run([c] { if (c->onClick) c->onClick(); });
      return true;
    }
    if (Control* b = findButton(*f, true)) {
      run([b] { if (b->onClick) b->onClick(); });
      return true;
    }
  }
  if (ev.keyCode == ui::keys::Escape) {
    if (Control* b = findButton(*f, false)) {
      run([b] { if (b->onClick) b->onClick(); });
      return true;
    }
  }
  // An access key that nothing took (Alt with a letter) is no typing: a text box or a combo box
  // that takes typed text would otherwise insert the letter. (AltGr is not Alt here.)
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && c &&
      (c->kind == Kind::TextBox || (c->kind == Kind::Combo && c->editable)) && !ke->text().isEmpty())
    return true;
  return false;
}

// Handles presses on the form's empty area, keys without a focused control, and the user's
// resizing of the window.
bool QtUi::Impl::clientEvent(Form* f, QObject* o, QEvent* e) {
  FormView* v = view(f);
  if (!v || !v->client) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      const QPoint pos = me->position().toPoint();
      // Only the empty workspace: a click that a (disabled) control or child window passed on is not one.
      if (o != v->client.data() || v->client->childAt(pos)) return false;
      ui::MouseEvent ev;
      ev.button = classicButtons(static_cast<int>(me->button()));
      ev.shift = classicShift(static_cast<int>(me->modifiers()));
      ev.x = pos.x();
      ev.y = pos.y();
      if (f->onMouseDown) run([this, f, ev] { if (alive(f) && f->onMouseDown) f->onMouseDown(ev); });
      return false;
    }
    case QEvent::KeyPress:
      // The key came up from a control and has been through keyDown already; a second pass would
      // run the form's handlers twice.
      if (keyFromControl(o)) return false;
      return keyDown(f, nullptr, static_cast<QKeyEvent*>(e));
    case QEvent::Resize:
      // The size of the normal window: a maximized or minimized one keeps it for later.
      if (!syncing && v->window && f->border == Form::Border::Sizable && v->window->isVisible() &&
          f->windowState == 0 && v->window->windowState() == Qt::WindowNoState) {
        // Stored in the data and in the last applied state alike, so the next sync sees no
        // difference and does not resize the window against the user.
        f->width = v->client->width();
        f->height = v->client->height();
        v->width = f->width;
        v->height = f->height;
      }
      return false;
    default: return false;
  }
}

bool QtUi::Impl::windowEvent(Form* f, QObject* o, QEvent* e) {
  FormView* v = view(f);
  if (!v || o != v->window.data()) return false;
  switch (e->type()) {
    case QEvent::Close:
      // Qt must not close the window by itself: ui->close decides, and the window goes only when
      // the form is hidden or unloaded. The call may be queued, so the form is looked up again
      // first.
      e->ignore();
      runSoon([this, f] {
        if (alive(f)) ui->close(*f);
      });
      return true;
    case QEvent::WindowActivate:
      // The window may be activated by the renderer's own show() in the middle of a refresh;
      // runSoon then puts the handler off until that is done.
      if (f->onActivate) runSoon([this, f] { if (alive(f) && f->onActivate) f->onActivate(); });
      return false;
    case QEvent::WindowDeactivate:
      if (f->onDeactivate) runSoon([this, f] { if (alive(f) && f->onDeactivate) f->onDeactivate(); });
      return false;
    case QEvent::WindowStateChange: {
      // The user minimized, maximized or restored the window.
      const Qt::WindowStates st = v->window->windowState();
      f->windowState = st.testFlag(Qt::WindowMinimized) ? 1 : st.testFlag(Qt::WindowMaximized) ? 2 : 0;
      v->windowState = f->windowState;
      return false;
    }
    case QEvent::Move:
      if (settlePlace(*v)) return false;
      if (!syncing && v->window->isVisible() && f->windowState == 0) {
        // x() and y() include the frame, like Left and Top in the data. The applied state is set
        // with them, so the next sync does not move the window again.
        f->left = v->window->x();
        f->top = v->window->y();
        v->left = f->left;
        v->top = f->top;
      }
      return false;
    case QEvent::KeyPress:
      if (keyFromControl(o)) return false;
      return keyDown(f, nullptr, static_cast<QKeyEvent*>(e));
    default: return false;
  }
}

// A window placed while hidden: Left and Top name its frame's corner, as they do when the
// window's own moves are read back. An X11 window manager puts the client area there instead
// when the window is first mapped, so each close and reopen would move the window up by its
// title bar. Once the frame is known, the window is moved to the asked place. True when it
// was moved now (the position seen in this move is not the user's).
bool QtUi::Impl::settlePlace(FormView& v) {
  // Until the window is visible there is no frame to judge by, so the place stays pending.
  if (!v.placePending || !v.window || !v.window->isVisible()) return false;
  const QRect frame = v.window->frameGeometry();
  if (frame.topLeft() == v.pendingPlace) {
    v.placePending = false;
    return false;
  }
  // Equal rectangles mean that no title bar or border has been reported; the place stays pending
  // for a later move or the timer set in syncForm.
  if (frame == v.window->geometry()) return false;  // not framed (yet)
  // Cleared before the move, because moving delivers another move event that comes back to this
  // method. For example, asked for (100,100) under a 30-pixel title bar, the frame is found at
  // (100,70) and is moved down to (100,100).
  v.placePending = false;
  v.window->move(v.pendingPlace);
  return true;
}

// A key that a control had first and passed on to its form: already handled there.
bool QtUi::Impl::keyFromControl(QObject* receiver) const {
  // Walks from the focused widget up to the receiver. A registered control on the way means that
  // the key was offered to it first.
  for (QWidget* w = QApplication::focusWidget(); w && w != receiver; w = w->parentWidget())
    if (ctlOf.contains(w)) return true;
  return false;
}

// ---- QtUi ----------------------------------------------------------------------------------------

QtUi::QtUi() : d_(std::make_unique<Impl>(this)) {}

QtUi::~QtUi() {
  std::vector<const Form*> forms;
  for (auto& [f, v] : d_->views) forms.push_back(f);
  for (const Form* f : forms) {
    if (FormView* v = d_->view(f); v && v->window) {
      d_->windowOf.remove(v->window);
      // Deleting a window deletes the widgets inside it, child forms' clients included, and their
      // pointers turn null. The second loop therefore finds only clients that lay in no window.
      // The form list is collected beforehand, so it does not depend on the views.
      delete v->window.data();
    }
  }
  for (const Form* f : forms) {
    if (FormView* v = d_->view(f); v && v->client) {
      d_->clientOf.remove(v->client);
      delete v->client.data();
    }
  }
  // Forms that outlive the renderer must not call back into it.
  for (const Form* f : forms) const_cast<Form*>(f)->setUi(nullptr);
}

// The single way from Qt to the program's handlers. Exceptions are caught and printed here because
// they must not pass through Qt's event loop; the program goes on.
void QtUi::dispatch(const std::function<void()>& fn) {
  ++d_->dispatchDepth;
  try {
    if (fn) fn();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "zephyra: unhandled error in an event handler: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "zephyra: unhandled error in an event handler\n");
  }
  --d_->dispatchDepth;
  // Runs after a failed handler too, so whatever it changed before the exception still reaches the
  // widgets.
  refresh();
}

void QtUi::show(ui::Form& f) {
  f.setUi(this);
  // Read before the refresh, which would make every newly shown form look as if it had been
  // visible already.
  const bool wasVisible = f.visible && window(f) && window(f)->isVisible();
  f.visible = true;
  d_->ensureView(f);
  refresh();
  // Showing a form that is already shown brings it to the front.
  if (wasVisible) {
    if (QWidget* w = window(f)) {
      w->raise();
      // A child form is no window of its own; within its workspace raising is all that is needed.
      if (w->isWindow()) w->activateWindow();
    }
  }
}

void QtUi::hide(ui::Form& f) {
  f.visible = false;
  refresh();
}

// The widgets go first and the callback runs last, with the form's data still there for it to
// read.
void QtUi::unload(ui::Form& f) {
  f.visible = false;
  forget(f);
  if (onFormUnloaded) onFormUnloaded(f);
}

// To be called while the control is still whole, since its form is read here. Leaving the live set
// makes calls that are already queued for the control skip it.
void QtUi::forget(ui::Control& c) {
  ui::Ui::forget(c);
  d_->live.erase(&c);
  if (d_->pressCtl == &c) d_->pressCtl = nullptr;
  if (FormView* v = d_->view(&c.form())) d_->dropControl(*v, &c);
}

// Drops the form from the base class, the views and the role of main form, so that no pointer to
// it stays here.
void QtUi::forget(ui::Form& f) {
  ui::Ui::forget(f);
  d_->removeView(&f);
  if (mainForm_ == &f) mainForm_ = nullptr;
}

void QtUi::refresh() {
  // A refresh asked for inside a refresh is only noted; the running one does another round.
  if (d_->refreshing) {
    d_->again = true;
    return;
  }
  d_->refreshing = true;
  // Four rounds at most, so that callbacks that change the data at every refresh cannot keep it
  // going for ever.
  for (int round = 0; round < 4; ++round) {
    d_->again = false;
    // A list of its own, because syncing can add views while it runs. Each form is looked up again
    // before use, as its view may be gone by its turn.
    std::vector<const Form*> forms;
    // Top-level forms first, so that a child finds its parent's workspace.
    for (auto& [f, v] : d_->views)
      if (!f->mdiParent) forms.push_back(f);
    for (auto& [f, v] : d_->views)
      if (f->mdiParent) forms.push_back(f);
    for (const Form* f : forms)
      if (FormView* v = d_->view(f)) d_->syncView(*v, true);
    if (!d_->again) break;
  }
  d_->refreshing = false;
}

void QtUi::applyFocus(ui::Control& c) {
  CtlView* cv = d_->ctl(&c);
  // A control without a widget yet has nothing that could take the focus.
  if (!cv || !cv->w) return;
  if (d_->tabbing) {
    // The style draws the focus frame only in a window whose focus was moved by the keyboard;
    // Tab is handled here, not by Qt, so the window is told. Without it a keyboard user cannot
    // see where the focus is.
    cv->w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    cv->w->setFocus(Qt::TabFocusReason);
    cv->w->update();
    return;
  }
  cv->w->setFocus(Qt::OtherFocusReason);
}

// Paints a form into a PNG file without putting it on the screen. The view is built and synced if
// need be; false means that there was nothing to draw or that the file could not be saved.
bool QtUi::renderToPng(ui::Form& f, const std::string& path) {
  FormView& v = d_->ensureView(f);
  d_->syncView(v, false);
  QWidget* target = v.window ? v.window.data() : static_cast<QWidget*>(v.client.data());
  if (!target) return false;
  target->ensurePolished();
  if (QLayout* l = target->layout()) {
    // A hidden window has not laid itself out, so the layout is made to do it now; otherwise the
    // sizes read below could be out of date.
    l->invalidate();
    l->activate();
  }
  if (v.window && f.border == Form::Border::Sizable) {
    const int mbh = v.menuBar ? v.menuBar->sizeHint().height() : 0;
    target->resize(std::max(0, f.width), std::max(0, f.height) + mbh);
    if (QLayout* l = target->layout()) l->activate();
  }
  const QSize size = target->size();
  if (size.isEmpty()) return false;
  // Twice the pixels in each direction: a window of 400 by 300 gives an image of 800 by 600. The
  // ratio set on the image lets the painting go on in the window's own coordinates.
  constexpr qreal dpr = 2.0;
  QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(target->palette().color(QPalette::Window));
  // A hidden window draws only what it would show: render it as shown, but not on the screen.
  const bool hidden = !target->isVisible();
  if (hidden) {
    target->setAttribute(Qt::WA_DontShowOnScreen, true);
    // With the counter up, the activation and focus events of this showing are queued, and its
    // moves and resizes are not stored as the user's.
    ++d_->syncing;
    target->show();
    --d_->syncing;
  }
  target->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  if (hidden) {
    ++d_->syncing;
    target->hide();
    --d_->syncing;
    target->setAttribute(Qt::WA_DontShowOnScreen, false);
  }
  return img.save(QString::fromStdString(path), "PNG");
}

// For a child form this is its client, which is not a window in Qt's sense; null before a view was
// made.
QWidget* QtUi::window(const ui::Form& f) const {
  FormView* v = d_->view(&f);
  if (!v) return nullptr;
  return v->window ? v->window.data() : static_cast<QWidget*>(v->client.data());
}

QWidget* QtUi::client(const ui::Form& f) const {
  FormView* v = d_->view(&f);
  return v ? v->client.data() : nullptr;
}

QWidget* QtUi::widget(const ui::Control& c) const {
  CtlView* cv = d_->ctl(&c);
  return cv ? cv->w.data() : nullptr;
}

QMenuBar* QtUi::menuBar(const ui::Form& f) const {
  FormView* v = d_->view(&f);
  return v ? v->menuBar.data() : nullptr;
}

// Searches the menus of all the views, as an item does not tell which form it belongs to. Null
// means that its menu has not been built.
QAction* QtUi::action(const ui::MenuItem& m) const {
  for (auto& [f, v] : d_->views)
    if (auto it = v->menuNodes.find(&m); it != v->menuNodes.end()) return it->second.action;
  return nullptr;
}

// Null also for an item that has no submenu.
QMenu* QtUi::menu(const ui::MenuItem& m) const {
  for (auto& [f, v] : d_->views)
    if (auto it = v->menuNodes.find(&m); it != v->menuNodes.end()) return it->second.menu;
  return nullptr;
}

// ---- classic numbers -----------------------------------------------------------------------------

int QtUi::classicKeyCode(int key, int modifiers) {
  const bool pad = (modifiers & Qt::KeypadModifier) != 0;
  // Qt's codes for letters are the upper-case ASCII codes, so they can be returned as they are.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 65..90
  // The keypad has numbers of its own: 5 is 53 on the main row and 101 on the keypad.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return pad ? 96 + (key - Qt::Key_0) : key;
  // F1 to F24 follow each other, so F5 gives 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 42;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Help: return 47;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // On the main row the asterisk is Shift+8 of a US keyboard, so it gives the code of the digit
    // 8.
    case Qt::Key_Asterisk: return pad ? 106 : 56;
    case Qt::Key_Plus: return pad ? 107 : 187;
    case Qt::Key_Minus: return pad ? 109 : 189;
    case Qt::Key_Period: return pad ? 110 : 190;
    case Qt::Key_Comma: return pad ? 110 : 188;
    case Qt::Key_Slash: return pad ? 111 : 191;
    case Qt::Key_Equal: return 187;
    // Qt names the character typed, the classic code names the key. Both characters of a US key
    // therefore give one number, here and in the pairs below.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Less: return 188;
    case Qt::Key_Greater: return 190;
    case Qt::Key_Question: return 191;
    case Qt::Key_Underscore: return 189;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    // Shifted digits of a US keyboard: the key of the digit.
    case Qt::Key_ParenRight: return 48;
    case Qt::Key_Exclam: return 49;
    case Qt::Key_At: return 50;
    case Qt::Key_NumberSign: return 51;
    case Qt::Key_Dollar: return 52;
    case Qt::Key_Percent: return 53;
    case Qt::Key_AsciiCircum: return 54;
    case Qt::Key_Ampersand: return 55;
    case Qt::Key_ParenLeft: return 57;
    default: break;
  }
  // Other Latin-1 letters: their upper-case code.
  if (key > 0 && key < 256) return QChar(key).toUpper().unicode() < 256 ? QChar(key).toUpper().unicode() : 0;
  // 0 tells the callers that there is no classic code. The Latin-1 test above gives it as well for
  // a letter whose upper case lies beyond 255, such as ÿ, while é (233) becomes É (201).
  return 0;
}

int QtUi::classicShift(int modifiers) {
  int s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ui::ShiftKey;
  if (modifiers & Qt::ControlModifier) s |= ui::CtrlKey;
  if (modifiers & Qt::AltModifier) s |= ui::AltKey;
  return s;
}

// The bits are tested one by one, so this takes a single button as well as a set of held ones:
// left and right together give both flags.
int QtUi::classicButtons(int buttons) {
  int b = 0;
  if (buttons & Qt::LeftButton) b |= ui::LeftButton;
  if (buttons & Qt::RightButton) b |= ui::RightButton;
  if (buttons & Qt::MiddleButton) b |= ui::MiddleButton;
  return b;
}

std::string QtUi::defaultFontFamily() {
  // Found once and then kept. A call made before the application object exists fixes the name
  // "Sans Serif" for the rest of the run, because fonts can be listed only afterwards.
  static const std::string family = [] {
    if (!QCoreApplication::instance()) return std::string("Sans Serif");
    const QStringList have = QFontDatabase::families();
    // In order of preference: the first of these that is installed wins, and Qt's own default
    // serves when none is.
    for (const char* name : {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"})
      if (have.contains(QString::fromLatin1(name))) return std::string(name);
    return QFont().defaultFamily().toStdString();
  }();
  return family;
}

}  // namespace zephyra::platform
