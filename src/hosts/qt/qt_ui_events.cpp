// Mouse, keys, focus and window events of the widgets to the ui callbacks.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "hosts/qt/qt_ui_canvas.h"
#include "hosts/qt/qt_ui_controls.h"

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

// ---- access keys -----------------------------------------------------------------------------

// The letter or digit after the single '&' of a caption, upper case; 0 for none ("&&" is an
// ampersand).
int accessLetter(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const char n = caption[i + 1];
    if (n == '&') {
      ++i;
      continue;
    }
    if (n >= 'a' && n <= 'z') return n - 'a' + 'A';
    if ((n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9')) return n;
    return 0;
  }
  return 0;
}

// The letter of an access key press (Alt with a letter or digit, no Ctrl), 0 otherwise.
int accessLetter(const QKeyEvent* ke) {
  const auto mods = ke->modifiers();
  if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) return 0;
  const int k = ke->key();
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  return 0;
}

// Shown and enabled, with every container above it.
bool usable(const Control& c) {
  for (const Control* x = &c; x; x = (x->container && x->container != x) ? x->container : nullptr)
    if (!x->visible || !x->enabled) return false;
  return true;
}

bool focusable(const Control& c) {
  return adapterFor(c.kind).traits.tabFocus && c.tabIndex >= 0 && c.tabStop && usable(c);
}

// The control's box in the form's client area.
QRect formBox(const Control& c) {
  QRect r(c.left, c.top, std::max(0, c.width), std::max(0, c.height));
  for (const Control* x = c.container; x && x != &c; x = (x->container && x->container != x) ? x->container : nullptr)
    r.translate(x->left, x->top);
  return r;
}

// The gap between a label's box and a control's box that stands beside it (on its line) or
// under it; -1 when it does neither.
int besideGap(const QRect& label, const QRect& b) {
  const bool rows = label.top() <= b.bottom() && b.top() <= label.bottom();
  const bool columns = label.left() <= b.right() && b.left() <= label.right();
  if (rows && !columns)
    return label.right() < b.left() ? b.left() - label.right() - 1 : label.left() - b.right() - 1;
  if (columns && !rows) return label.bottom() < b.top() ? b.top() - label.bottom() - 1 : -1;
  return rows && columns ? 0 : -1;
}

// The control a label (or frame) names: as classic forms do, the next control in the tab order
// after the label (a label outside the tab order: the next one the form declares) -- when that
// control stands at the label. Some forms number their labels apart from their controls (MIDI
// Setup puts each label after its list in both orders); there the label names the control it
// stands beside or above, the nearest one. A label with neither names the next control anyway.
Control* labelTarget(const Form& f, const Control& label) {
  const auto& all = f.controls();
  Control* next = nullptr;
  if (label.tabIndex >= 0) {
    for (Control* c : all)
      if (c != &label && focusable(*c) && c->tabIndex > label.tabIndex && (!next || c->tabIndex < next->tabIndex))
        next = c;
  } else {
    auto it = std::find(all.begin(), all.end(), &label);
    for (++it; it < all.end() && !next; ++it)
      if (focusable(**it)) next = *it;
  }
  const QRect box = formBox(label);
  const int reach = std::max(8, box.height());
  auto gap = [&](const Control& c) {
    const int g = besideGap(box, formBox(c));
    return g >= 0 && g <= reach ? g : -1;
  };
  if (next && gap(*next) >= 0) return next;
  Control* nearest = nullptr;
  int best = 0;
  for (Control* c : all) {
    if (c == &label || !focusable(*c)) continue;
    const int g = gap(*c);
    if (g >= 0 && (!nearest || g < best)) nearest = c, best = g;
  }
  return nearest ? nearest : next;
}

}  // namespace

std::vector<Control*> QtUi::Impl::accessTargets(const Form& f, int letter) const {
  std::vector<Control*> out;
  if (!letter) return out;
  for (Control* c : f.controls()) {
    if (!usable(*c) || accessLetter(c->caption) != letter) continue;
    Control* target = nullptr;
    switch (c->kind) {
      case Kind::Label:
      case Kind::Frame: target = labelTarget(f, *c); break;
      case Kind::Button:
      case Kind::CheckBox:
      case Kind::Option: target = c; break;
      default: break;
    }
    if (target && std::find(out.begin(), out.end(), target) == out.end()) out.push_back(target);
  }
  return out;
}

// The renderer moves the focus for the letter itself when a label names a control by it or
// several controls share it; a letter of one button (or check box) alone is Qt's mnemonic, which
// presses it.
bool QtUi::Impl::ownsAccessKey(const Form& f, int letter) const {
  if (!letter) return false;
  int named = 0;
  bool byLabel = false;
  for (Control* c : f.controls()) {
    if (!usable(*c) || accessLetter(c->caption) != letter) continue;
    ++named;
    byLabel = byLabel || c->kind == Kind::Label || c->kind == Kind::Frame;
  }
  return byLabel ? !accessTargets(f, letter).empty() : named > 1;
}

// The focus goes to the first control the letter names, or, when one of them has it, to the next
// one (in the order the form declares their captions), as desktops do with a repeated access key:
// nothing is pressed; Return then works the default button.
bool QtUi::Impl::accessKey(Form* f, int letter) {
  if (!ownsAccessKey(*f, letter)) return false;
  run([this, f, letter] {
    if (!alive(f)) return;
    const std::vector<Control*> targets = accessTargets(*f, letter);
    if (targets.empty()) return;
    auto it = std::find(targets.begin(), targets.end(), ui->focused());
    Control* to = (it == targets.end() || it + 1 == targets.end()) ? targets.front() : *(it + 1);
    struct Tabbing {
      bool& on;
      explicit Tabbing(bool& b) : on(b) { on = true; }
      ~Tabbing() { on = false; }
    } guard(tabbing);  // moved by the keyboard: the focus frame shows
    ui->setFocus(*to);
  });
  return true;
}

QPoint QtUi::Impl::unitPoint(const Control& c, QObject* from, QPointF pos) const {
  CtlView* cv = ctl(&c);
  auto* fromWidget = qobject_cast<QWidget*>(from);
  if (!cv || !cv->w || !fromWidget) return pos.toPoint();
  QWidget* w = cv->w;
  const double s = scaleOf(c.form());
  if (s == 1.0) return (fromWidget == w ? pos : fromWidget->mapTo(w, pos)).toPoint();
  // Through the client area: the control's place in form units is exact, its widget's place is
  // rounded to whole pixels.
  FormView* v = view(&c.form());
  QWidget* client = v ? v->client.data() : nullptr;
  if (!client || !client->isAncestorOf(fromWidget)) {
    const QPointF inWidget = fromWidget == w ? pos : fromWidget->mapTo(w, pos);
    return QPoint(static_cast<int>(std::floor(inWidget.x() / s)), static_cast<int>(std::floor(inWidget.y() / s)));
  }
  const QPointF inClient = fromWidget->mapTo(client, pos);
  int left = 0, top = 0;
  for (const Control* k = &c; k;) {
    left += k->left;
    top += k->top;
    k = k->container && k->container != k && &k->container->form() == &c.form() ? k->container : nullptr;
  }
  return QPoint(static_cast<int>(std::floor(inClient.x() / s)) - left,
                static_cast<int>(std::floor(inClient.y() / s)) - top);
}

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
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Resize: break;
    default: return false;
  }
  if (e->type() == QEvent::ShortcutOverride) {
    // An access key the renderer moves the focus for is no shortcut: it comes as a key press.
    Form* f = nullptr;
    if (auto it = ctlOf.constFind(o); it != ctlOf.constEnd()) f = &it.value()->form();
    else if (auto ic = clientOf.constFind(o); ic != clientOf.constEnd()) f = ic.value();
    else if (auto iw = windowOf.constFind(o); iw != windowOf.constEnd()) f = iw.value();
    if (f && ownsAccessKey(*f, accessLetter(static_cast<QKeyEvent*>(e)))) {
      e->accept();
      return true;
    }
    return false;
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
  cv->touched = true;  // the widget may change itself on the event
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
      const QPoint unit = unitPoint(*c, o, me->position());
      ev.x = unit.x();
      ev.y = unit.y();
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
  if (accessKey(f, accessLetter(ke))) return true;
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
      const double s = scaleOf(*f);
      ev.x = static_cast<int>(std::floor(me->position().x() / s));
      ev.y = static_cast<int>(std::floor(me->position().y() / s));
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
        const double s = scaleOf(*f);
        f->width = static_cast<int>(std::lround(v->client->width() / s));
        f->height = static_cast<int>(std::lround(v->client->height() / s));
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
