/*
 * Keeps Qt widgets in step with the program's own forms and controls. Handlers change the plain
 * data, and the refresh after them compares each control with a snapshot of what was last applied
 * and updates the widgets that differ. Views are created on demand, with form and control pointers
 * as keys, so a form or control has to be forgotten before it is destroyed. Counters and flags
 * mark a running sync or refresh, so that work arriving meanwhile is queued or leads to another
 * round instead of nesting.
 */
#include "hosts/qt/qt_ui.h"

#include <QAction>
#include <QImage>
#include <QLayout>
#include <QMenuBar>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "hosts/qt/qt_ui_canvas.h"
#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;
using ui::Form;
using ui::MenuItem;

// ---- the state as applied ------------------------------------------------------------------------

namespace {

// Exact comparison, the float-like fields included: a drawing that differs in the slightest is
// painted again.
bool sameOp(const ui::DrawOp& a, const ui::DrawOp& b) {
  return a.type == b.type && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.color == b.color &&
         a.width == b.width && a.text == b.text && a.picture == b.picture;
}
bool sameOps(const std::vector<ui::DrawOp>& a, const std::vector<ui::DrawOp>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameOp);
}
bool hasMouseHandlers(const Control& c) {
  return c.onMouseDown || c.onMouseUp || c.onMouseMove || c.onClick || c.onDblClick;
}

}  // namespace

// Copies the state that the comparisons below read. A property added to Control needs a copy here
// and a test in one of them; without the test a change to it alone never reaches the widget, and
// without the copy it looks changed on every refresh.
Snap Snap::of(const Control& c) {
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
  s.topIndex = c.topIndex, s.tabIndex = c.tabIndex, s.tabStop = c.tabStop, s.clickFocus = c.clickFocus;
  s.value = c.value, s.listIndex = c.listIndex;
  s.text = c.text;
  s.selectionSerial = c.selectionSerial;
  s.editable = c.editable, s.multiLine = c.multiLine, s.mouseHandlers = hasMouseHandlers(c);
  s.container = c.container;
  return s;
}
bool Snap::sameGeometry(const Control& o) const {
  return left == o.left && top == o.top && width == o.width && height == o.height && x2 == o.x2 && y2 == o.y2;
}
// Covers what syncLook and the font depend on. The drawing is compared operation by operation, so
// a list rebuilt with equal contents causes no repaint.
bool Snap::sameLook(const Control& o) const {
  return caption == o.caption && fontName == o.fontName && fore == o.foreColor && back == o.backColor &&
         borderColor == o.borderColor && transparent == o.transparent && border == o.border &&
         fontBold == o.fontBold && locked == o.locked && defaultButton == o.defaultButton && fontSize == o.fontSize &&
         alignment == o.alignment && maxLength == o.maxLength && picture == o.picture && sameOps(drawing, o.drawing);
}
bool Snap::sameRange(const Control& o) const {
  return min == o.min && max == o.max && smallChange == o.smallChange && largeChange == o.largeChange;
}
bool Snap::same(const Control& o) const {
  return sameGeometry(o) && sameLook(o) && sameRange(o) && visible == o.visible && enabled == o.enabled &&
         items == o.items && topIndex == o.topIndex && tabIndex == o.tabIndex && tabStop == o.tabStop &&
         clickFocus == o.clickFocus;
}
// The full test that lets a refresh skip a control: the geometry, look and range groups plus
// value, selection, text, container and whether mouse handlers are set. Handlers are compared as
// present or absent, so exchanging one for another does not count as a change.
bool Snap::unchanged(const Control& o) const {
  return value == o.value && listIndex == o.listIndex && selectionSerial == o.selectionSerial &&
         editable == o.editable && multiLine == o.multiLine && container == o.container &&
         mouseHandlers == hasMouseHandlers(o) && text == o.text && same(o);
}

void QtUi::Impl::runSoon(const std::function<void()>& fn) {
  // During a sync or refresh the call is queued, because fn could change or remove the controls
  // being walked over. Otherwise it runs before this returns. A queued call is dropped if this
  // object is destroyed first.
  if (refreshing || syncing > 0)
    QMetaObject::invokeMethod(this, [this, fn] { run(fn); }, Qt::QueuedConnection);
  else
    run(fn);
}

// ---- controls ------------------------------------------------------------------------------------

void QtUi::Impl::ensureControl(FormView& v, Control* c) {
  if (v.ctls.count(c)) return;
  QWidget* parent = v.client;
  // The container's widget must exist before its child can be put into it, hence the recursion. A
  // control that names itself or a container on another form goes straight into the client area.
  if (c->container && c->container != c && &c->container->form() == v.form) {
    ensureControl(v, c->container);
    if (CtlView* pc = v.ctls[c->container].get(); pc && pc->w) parent = pc->w;
  }
  auto cv = std::make_unique<CtlView>();
  cv->c = c;
  cv->adapter = &adapterFor(c->kind);
  QWidget* viewport = nullptr;
  QWidget* w = cv->adapter->create(*this, c, parent, viewport);
  cv->adapter->connect(*this, c, w);
  // Members of a control array get their index in the name: "cmd" with index 3 becomes "cmd_3",
  // while a negative index leaves "cmd".
  w->setObjectName(qs(c->index >= 0 ? c->name + "_" + std::to_string(c->index) : c->name));
  w->setMouseTracking(true);
  w->installEventFilter(this);
  ctlOf.insert(w, c);
  // In a scrolling widget the mouse events arrive at the viewport, so both widgets are filtered
  // and both lead back to the same control.
  if (viewport) {
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
    ctlOf.insert(viewport, c);
  }
  cv->w = w;
  cv->viewport = viewport;
  live.insert(c);
  // The reference is to the heap object, not to the pointer, so it stays good when ownership moves
  // into the map. The view is entered before the first sync so that lookups during it find the
  // control.
  CtlView& ref = *cv;
  v.ctls[c] = std::move(cv);
  syncControl(ref);
}

void QtUi::Impl::dropControl(FormView& v, const Control* c) {
  auto it = v.ctls.find(c);
  if (it == v.ctls.end()) return;
  // The view leaves the map before its widget is touched, so events caused by hiding no longer
  // find it. deleteLater is needed because the control may be dropped from inside its own widget's
  // event handler.
  std::unique_ptr<CtlView> cv = std::move(it->second);
  v.ctls.erase(it);
  unregister(*cv);
  if (cv->w) {
    cv->w->hide();
    cv->w->deleteLater();
  }
}

// The widgets of a control that is gone no longer stand for it (nor paint it).
void QtUi::Impl::unregister(CtlView& cv) {
  if (cv.w) {
    ctlOf.remove(cv.w);
    if (auto* canvas = dynamic_cast<Canvas*>(cv.w.data())) canvas->c = nullptr;
  }
  if (cv.viewport) ctlOf.remove(cv.viewport);
}

// ---- sync ----------------------------------------------------------------------------------------

void QtUi::Impl::syncView(FormView& v, bool allowShow) {
  // While this count is above zero, runSoon() queues handlers, so signals that the widgets send
  // because of our own changes do not run program code in the middle of the walk.
  ++syncing;
  for (Control* c : v.form->controls())
    if (!v.ctls.count(c)) {
      ensureControl(v, c);
      // New widgets are raised in the order of the form's list, so a later one lies above an
      // earlier sibling; lightweight kinds are left where they are.
      if (CtlView* cv = v.ctls[c].get(); cv && cv->w && !cv->adapter->traits.lightweight) cv->w->raise();
    }
  // Only what changed: a control whose data is as applied, and whose widget the user did not
  // work since, is in step already.
  // A new zoom re-places every control.
  const double scale = scaleOf(*v.form);
  for (auto& [c, cv] : v.ctls)
    if (cv->fresh || cv->touched || cv->scale != scale || !cv->last.unchanged(*c)) syncControl(*cv);
  if (v.menuBar) syncMenus(v);
  --syncing;
  syncForm(v, allowShow);
}

// Applies the differences between the control and its snapshot, in the order place, enable, focus,
// look, kind-specific state, visibility. A fresh view gets everything, and a new scale renews
// place, font and look even if the data is the same.
void QtUi::Impl::syncControl(CtlView& cv) {
  Control& c = *cv.c;
  QWidget* w = cv.w;
  if (!w) return;
  ++syncing;
  const ControlAdapter& kind = *cv.adapter;
  // A reference, not a copy: cv.last must stay as it is until the comparisons below are done,
  // which is why it is replaced near the end.
  const Snap& old = cv.last;
  const bool fresh = cv.fresh;
  const double scale = scaleOf(c.form());
  const bool rescaled = cv.scale != scale;
  cv.scale = scale;

  if (fresh || rescaled || !old.sameGeometry(c)) kind.place(w, c, scale);
  if (fresh || c.enabled != old.enabled) w->setEnabled(c.enabled);
  if (fresh || c.tabIndex != old.tabIndex || c.tabStop != old.tabStop || c.clickFocus != old.clickFocus) {
    // Tab reaches a control with a tab index of 0 or more and tabStop set. With clickFocus as well
    // it gets StrongFocus, with neither NoFocus.
    const bool tab = c.tabIndex >= 0 && c.tabStop;
    if (kind.traits.tabFocus)
      w->setFocusPolicy(c.clickFocus ? (tab ? Qt::StrongFocus : Qt::ClickFocus) : (tab ? Qt::TabFocus : Qt::NoFocus));
    else
      w->setFocusPolicy(Qt::NoFocus);
  }
  if (fresh || rescaled || !old.sameLook(c)) {
    // The font only when it may have changed (a blinking picture leaves it as it is).
    if (fresh || rescaled || old.fontName != c.fontName || old.fontBold != c.fontBold || old.fontSize != c.fontSize) {
      const QFont font = fontFor(c, scale);
      if (w->font() != font) w->setFont(font);
    }
    kind.syncLook(w, c);
  }
  // Called even when the snapshot shows no difference, since the user may have changed the widget
  // while the control's data stayed the same.
  kind.sync(cv, old, fresh);

  // Visibility comes last, so that a new widget does not appear at a wrong place or with a default
  // look.
  if (fresh || c.visible != old.visible) w->setVisible(c.visible);
  if (fresh || !old.unchanged(c)) cv.last = Snap::of(c);
  cv.fresh = false;
  cv.touched = false;
  --syncing;
}

// ---- QtUi ----------------------------------------------------------------------------------------

QtUi::QtUi() : d_(std::make_unique<Impl>(this)) {}

QtUi::~QtUi() {
  // The keys are collected first, so the map is not being iterated while widgets are destroyed.
  // Windows go before the client areas that are still there, and each leaves its lookup table
  // before it is deleted.
  std::vector<const Form*> forms;
  for (auto& [f, v] : d_->views) forms.push_back(f);
  for (const Form* f : forms) {
    if (FormView* v = d_->view(f); v && v->window) {
      d_->windowOf.remove(v->window);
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

namespace {
// Exceptions end here because they must not pass through Qt's event loop. That also keeps
// dispatchDepth balanced: its decrement in the callers is always reached.
void runCaught(const std::function<void()>& fn) {
  try {
    if (fn) fn();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "zephyra: unhandled error in an event handler: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "zephyra: unhandled error in an event handler\n");
  }
}
}  // namespace

// The refresh follows even when fn failed, so changes made before the error still show.
void QtUi::dispatch(const std::function<void()>& fn) {
  ++d_->dispatchDepth;
  runCaught(fn);
  --d_->dispatchDepth;
  refresh();
}

namespace {

// Runs its work once, at the next round of the event loop after the window's first expose (the
// first paint is done by then), or when the moment runs out.
class AfterExpose : public QObject {
 public:
  static constexpr int LongestWaitMs = 500;
  // The window is the parent: if it is destroyed first, this object and its timers go with it and
  // the work never runs.
  AfterExpose(QWindow* window, std::function<void()> run) : QObject(window), run_(std::move(run)) {
    window->installEventFilter(this);
    QTimer::singleShot(LongestWaitMs, this, [this] { fire(); });
  }
  // Returns false so that the window still handles the event itself. The zero timer puts the work
  // behind the current event, and with it behind the paint.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed())
      QTimer::singleShot(0, this, [this] { fire(); });
    return false;
  }

 private:
  // Both the expose and the time limit may lead here, so done_ lets the first one win. The work is
  // moved to a local and deletion is requested before the call, because the work may destroy the
  // window and this object with it.
  void fire() {
    if (done_) return;
    done_ = true;
    const std::function<void()> run = std::move(run_);
    deleteLater();
    run();
  }
  std::function<void()> run_;
  bool done_ = false;
};

}  // namespace

void QtUi::whenShown(ui::Form& f, std::function<void()> fn) {
  if (!fn) return;
  QWidget* w = window(f);
  w = w ? w->window() : nullptr;
  QWindow* h = w ? w->windowHandle() : nullptr;
  // There is nothing to wait for when the window has no native handle, is hidden or is already
  // exposed, so fn runs before this returns.
  if (!h || !w->isVisible() || h->isExposed()) {
    dispatch(fn);
    return;
  }
  new AfterExpose(h, [this, fn = std::move(fn)] { dispatch(fn); });
}

// Leaves out the refresh, which saves comparing all controls on a frequent tick; whatever fn
// changes stays unseen until it calls refreshControl() or a later refresh comes.
void QtUi::dispatchLight(const std::function<void()>& fn) {
  ++d_->dispatchDepth;
  runCaught(fn);
  --d_->dispatchDepth;
}

void QtUi::refreshControl(ui::Control& c) {
  // Inside a refresh the request becomes one more round of it, which compares this control too.
  if (d_->refreshing) {
    d_->again = true;
    return;
  }
  FormView* v = d_->view(&c.form());
  if (!v) return;
  auto it = v->ctls.find(&c);
  if (it == v->ctls.end() || !it->second) return;
  CtlView& cv = *it->second;
  if (!cv.fresh && !cv.touched && cv.scale == scaleOf(c.form()) && !(cv.last.picture == c.picture)) {
    // Only the picture changed (the blink): its element is copied to the screen as it is cached.
    const ui::PictureRef was = cv.last.picture;
    // The new picture is put into the snapshot for a moment, so that unchanged() tells whether
    // anything else differs. If the quick copy succeeds it stays there; otherwise the old one
    // returns, and the full comparison below sees the change.
    cv.last.picture = c.picture;
    auto* canvas = cv.last.unchanged(c) ? dynamic_cast<Canvas*>(cv.w.data()) : nullptr;
    if (canvas && canvas->showPictureNow()) return;
    cv.last.picture = was;
  }
  if (cv.fresh || cv.touched || cv.scale != scaleOf(c.form()) || !cv.last.unchanged(c)) d_->syncControl(cv);
}

bool QtUi::onScreen(const ui::Form& f) const {
  if (!f.visible) return false;
  // A child form is on screen only if its parents are too, so the walk goes up the chain and stops
  // at the first one that is hidden, minimised or without a widget.
  for (const ui::Form* g = &f; g; g = g->mdiParent) {
    FormView* v = d_->view(g);
    QWidget* w = v ? (v->window ? v->window.data() : v->client.data()) : nullptr;
    if (!w || !w->isVisible()) return false;
    if (QWidget* top = w->window(); top->windowState().testFlag(Qt::WindowMinimized)) return false;
  }
  return true;
}

void QtUi::show(ui::Form& f) {
  f.setUi(this);
  // Read before visible is set and the view is made, since afterwards a first showing could not be
  // told from a repeated one.
  const bool wasVisible = f.visible && window(f) && window(f)->isVisible();
  f.visible = true;
  d_->ensureView(f);
  refresh();
  // Showing a form that is already shown brings it to the front.
  if (wasVisible) {
    if (QWidget* w = window(f)) {
      w->raise();
      if (w->isWindow()) w->activateWindow();
    }
  }
}

void QtUi::hide(ui::Form& f) {
  f.visible = false;
  refresh();
}

// The view is already gone when the callback runs, so a lookup of the form's window there gives
// null.
void QtUi::unload(ui::Form& f) {
  f.visible = false;
  forget(f);
  if (onFormUnloaded) onFormUnloaded(f);
}

void QtUi::forget(ui::Control& c) {
  ui::Ui::forget(c);
  // The pointers to the control are cleared as well as its view; otherwise a later mouse event
  // could reach a destroyed control through pressCtl.
  d_->live.erase(&c);
  if (d_->pressCtl == &c) d_->pressCtl = nullptr;
  if (FormView* v = d_->view(&c.form())) d_->dropControl(*v, &c);
}

void QtUi::forget(ui::Form& f) {
  ui::Ui::forget(f);
  d_->removeView(&f);
  if (mainForm_ == &f) mainForm_ = nullptr;
}

ui::WindowMargins QtUi::windowMargins(ui::Form& f) { return d_->margins(d_->ensureView(f)); }

// A call that arrives during a refresh sets again and returns, and the running one makes another
// round. Four rounds are the limit, so that states which keep changing each other cannot hold the
// program here.
void QtUi::refresh() {
  if (d_->refreshing) {
    d_->again = true;
    return;
  }
  d_->refreshing = true;
  for (int round = 0; round < 4; ++round) {
    d_->again = false;
    std::vector<const Form*> forms;
    // Top-level forms first, so that a child finds its parent's workspace.
    for (auto& [f, v] : d_->views)
      if (!f->mdiParent) forms.push_back(f);
    for (auto& [f, v] : d_->views)
      if (f->mdiParent) forms.push_back(f);
    // Works on a copied list and looks each view up again, because syncing one form may remove the
    // view of another.
    for (const Form* f : forms)
      if (FormView* v = d_->view(f)) d_->syncView(*v, true);
    if (!d_->again) break;
  }
  d_->refreshing = false;
}

// Does nothing for a control without a widget. The reason handed to Qt depends on whether the
// focus is being moved with Tab.
void QtUi::applyFocus(ui::Control& c) {
  CtlView* cv = d_->ctl(&c);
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

bool QtUi::renderToPng(ui::Form& f, const std::string& path) {
  FormView& v = d_->ensureView(f);
  // Applies pending changes but does not let the sync show the form.
  d_->syncView(v, false);
  QWidget* target = v.window ? v.window.data() : static_cast<QWidget*>(v.client.data());
  if (!target) return false;
  target->ensurePolished();
  if (QLayout* l = target->layout()) {
    l->invalidate();
    l->activate();
  }
  // The form's height excludes the menu bar, so that is added: a scaled height of 300 and a menu
  // bar of 24 give a window 324 high.
  if (v.window && f.border == Form::Border::Sizable) {
    const int mbh = v.menuBar ? v.menuBar->sizeHint().height() : 0;
    const double s = scaleOf(f);
    target->resize(scaledPx(std::max(0, f.width), s), scaledPx(std::max(0, f.height), s) + mbh);
    if (QLayout* l = target->layout()) l->activate();
  }
  const QSize size = target->size();
  if (size.isEmpty()) return false;
  constexpr qreal dpr = 2.0;
  // Twice the pixels in both directions: a 400 by 300 window gives an 800 by 600 image, while
  // painting still uses window coordinates.
  QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(target->palette().color(QPalette::Window));
  // A hidden window draws only what it would show: render it as shown, but not on the screen.
  const bool hidden = !target->isVisible();
  if (hidden) {
    target->setAttribute(Qt::WA_DontShowOnScreen, true);
    // Showing and hiding for the picture are not the user's doing; with the count raised, work
    // they pass to runSoon() waits in the queue.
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

QWidget* QtUi::window(const ui::Form& f) const {
  FormView* v = d_->view(&f);
  if (!v) return nullptr;
  // A form without a window of its own is represented by its client area.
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

// Menu items are kept per form, so the views are searched in turn; null means that no menu node
// exists for the item.
QAction* QtUi::action(const ui::MenuItem& m) const {
  for (auto& [f, v] : d_->views)
    if (auto it = v->menuNodes.find(&m); it != v->menuNodes.end()) return it->second.action;
  return nullptr;
}

QMenu* QtUi::menu(const ui::MenuItem& m) const {
  for (auto& [f, v] : d_->views)
    if (auto it = v->menuNodes.find(&m); it != v->menuNodes.end()) return it->second.menu;
  return nullptr;
}

}  // namespace zephyra::platform
