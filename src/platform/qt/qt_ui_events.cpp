// Mouse, keys, focus and window events of the widgets to the ui callbacks.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>

#include "platform/qt/qt_ui_canvas.h"
#include "platform/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;
using ui::Form;
using ui::Kind;

namespace {

using MouseHandler = std::function<void(const ui::MouseEvent&)> Control::*;

// Runs a mouse handler of the control, if it has one: at once, or (afterWidget) once the widget
// has had the event itself.
void mouse(QtUi::Impl& r, Control* c, MouseHandler handler, const ui::MouseEvent& ev, bool afterWidget) {
  if (!(c->*handler)) return;
  auto call = [c, handler, ev] {
    if (c->*handler) (c->*handler)(ev);
  };
  if (!afterWidget) {
    r.run(call);
    return;
  }
  QMetaObject::invokeMethod(
      &r, [&r, c, call] { if (r.alive(c)) r.run(call); }, Qt::QueuedConnection);
}

}  // namespace

Control* QtUi::Impl::findButton(const Form& f, bool isDefault) const {
  for (Control* c : f.controls()) {
    if (c->kind != Kind::Button || !c->visible || !c->enabled) continue;
    if (isDefault ? c->defaultButton : c->cancelButton) return c;
  }
  return nullptr;
}


bool QtUi::Impl::eventFilter(QObject* o, QEvent* e) {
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
  if (auto it = ctlOf.constFind(o); it != ctlOf.constEnd()) return controlEvent(it.value(), o, e);
  if (auto it = clientOf.constFind(o); it != clientOf.constEnd()) return clientEvent(it.value(), o, e);
  if (auto it = windowOf.constFind(o); it != windowOf.constEnd()) return windowEvent(it.value(), o, e);
  return false;
}

bool QtUi::Impl::controlEvent(Control* c, QObject* o, QEvent* e) {
  CtlView* cv = ctl(c);
  if (!cv || !cv->w) return false;
  QWidget* w = cv->w;
  const ControlAdapter::Traits& kind = cv->adapter->traits;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      QPoint pos = me->position().toPoint();
      if (o != w) pos = static_cast<QWidget*>(o)->mapTo(w, pos);
      ui::MouseEvent ev;
      ev.shift = classicShift(static_cast<int>(me->modifiers()));
      ev.x = pos.x();
      ev.y = pos.y();
      if (e->type() == QEvent::MouseMove) {
        ev.button = classicButtons(static_cast<int>(me->buttons()));
        mouse(*this, c, &Control::onMouseMove, ev, false);
        return false;
      }
      ev.button = classicButtons(static_cast<int>(me->button()));
      if (e->type() == QEvent::MouseButtonDblClick && c->onDblClick && kind.doubleClicks) {
        pressCtl = c;
        suppressClick = true;
        run([c] { if (c->onDblClick) c->onDblClick(); });
        // A list whose double click was handled is not given the event: the handler may have
        // filled it anew (a folder opened), and the list would select the new row under the
        // pointer, which the user never chose.
        return kind.selectsRows;
      }
      if (e->type() != QEvent::MouseButtonRelease) {
        pressCtl = c;
        suppressClick = false;
        // A list box selects the pressed row itself, after this filter: its press handler runs
        // once that is done, so that it sees the row under the mouse as the selection.
        mouse(*this, c, &Control::onMouseDown, ev, kind.selectsRows);
        return false;
      }
      const bool clicked = kind.clickOnRelease && me->button() == Qt::LeftButton && pressCtl == c &&
                         !suppressClick && w->rect().contains(pos);
      if (me->buttons() == Qt::NoButton) pressCtl = nullptr;
      mouse(*this, c, &Control::onMouseUp, ev, kind.selectsRows);  // a list box's after its press
      if (clicked && alive(c) && c->onClick) click(c);
      return false;
    }
    case QEvent::KeyPress: return keyDown(&c->form(), c, static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      if (ke->isAutoRepeat() || !c->onKeyUp) return false;
      ui::KeyEvent ev;
      ev.keyCode = classicKeyCode(ke->key(), static_cast<int>(ke->modifiers()));
      ev.shift = classicShift(static_cast<int>(ke->modifiers()));
      run([c, &ev] { if (c->onKeyUp) c->onKeyUp(ev); });
      return ev.handled || ev.keyCode == 0;
    }
    case QEvent::FocusIn:
      if (ui->focused() != c) runSoon([this, c] { if (alive(c)) ui->focusChanged(c); });
      return false;
    default: return false;
  }
}

// Keys on a control (c) or on a form without a focused control (c null).
bool QtUi::Impl::keyDown(Form* f, Control* c, QKeyEvent* ke) {
  const int mods = static_cast<int>(ke->modifiers());
  if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    const bool back = ke->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    run([this, f, back] {
      if (!alive(f)) return;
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
  ev.autoRepeat = ke->isAutoRepeat();
  auto swallowed = [&ev] { return ev.handled || ev.keyCode == 0; };
  auto formKeyDown = [this, f, &ev] { run([f, &ev] { if (f->onKeyDown) f->onKeyDown(ev); }); };
  if (ev.keyCode == 0) return false;
  const ControlAdapter* kind = c ? &adapterFor(c->kind) : nullptr;
  if (f->keyPreview && f->onKeyDown) {
    formKeyDown();
    if (swallowed()) return true;
    if (!alive(f) || (c && !alive(c))) return true;
  }
  if (c && c->onKeyDown) {
    run([c, &ev] { if (c->onKeyDown) c->onKeyDown(ev); });
    if (swallowed()) return true;
    if (!alive(c)) return true;
  } else if (!c && !f->keyPreview && f->onKeyDown) {
    formKeyDown();
    if (swallowed()) return true;
    if (!alive(f)) return true;
  }
  if (c && c->onKeyPress) {
    const QString t = ke->text();
    if (t.size() == 1 && t[0].unicode() > 0 && t[0].unicode() < 256) {
      const int orig = t[0].unicode();
      int ascii = orig;
      run([c, &ascii] { if (c->onKeyPress) c->onKeyPress(ascii); });
      if (!alive(c) || ascii == 0) return true;
      if (ascii != orig) {
        CtlView* cv = ctl(c);
        if (auto* le = cv ? qobject_cast<QLineEdit*>(cv->w.data()) : nullptr) le->insert(QString(QChar(ascii)));
        return true;
      }
    }
  }
  if (ev.keyCode == ui::keys::Return && !(kind && kind->takesReturn(*c))) {
    if (kind && kind->traits.pressedByReturn) {
      click(c);
      return true;
    }
    if (Control* b = findButton(*f, true)) {
      click(b);
      return true;
    }
  }
  if (ev.keyCode == ui::keys::Escape) {
    if (Control* b = findButton(*f, false)) {
      click(b);
      return true;
    }
  }
  // An access key that nothing took (Alt with a letter) is no typing: a text box or a combo box
  // that takes typed text would otherwise insert the letter. (AltGr is not Alt here.)
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && kind && kind->takesTyping(*c) &&
      !ke->text().isEmpty())
    return true;
  return false;
}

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
      if (keyFromControl(o)) return false;
      return keyDown(f, nullptr, static_cast<QKeyEvent*>(e));
    case QEvent::Resize:
      // The size of the normal window: a maximized or minimized one keeps it for later.
      if (!syncing && v->window && f->border == Form::Border::Sizable && v->window->isVisible() &&
          f->windowState == 0 && v->window->windowState() == Qt::WindowNoState) {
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
      e->ignore();
      runSoon([this, f] {
        if (alive(f)) ui->close(*f);
      });
      return true;
    case QEvent::WindowActivate:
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

// A key that a control had first and passed on to its form: already handled there.
bool QtUi::Impl::keyFromControl(QObject* receiver) const {
  for (QWidget* w = QApplication::focusWidget(); w && w != receiver; w = w->parentWidget())
    if (ctlOf.contains(w)) return true;
  return false;
}

}  // namespace zephyra::platform
