// The forms: a window (or a child form's panel in its parent's workspace) for each, with its
// client area; their place, size, state, showing and first focus.
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "hosts/qt/qt_ui_canvas.h"
#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;
using ui::Form;

namespace {

// Label, Shape and Line lie beneath the other kinds.
bool lightweight(const Control* c) { return adapterFor(c->kind).traits.lightweight; }

}  // namespace

FormView& QtUi::Impl::ensureView(Form& f) {
  if (FormView* v = view(&f)) return *v;
  f.setUi(ui);
  auto nv = std::make_unique<FormView>();
  FormView& v = *nv;
  v.form = &f;
  if (f.mdiParent) {
    FormView& pv = ensureView(*f.mdiParent);
    v.client = new FormClient(ui, &f, pv.client);
    v.client->hide();
  } else {
    Qt::WindowFlags flags = Qt::Window;
    switch (f.border) {
      case Form::Border::None: flags = Qt::Window | Qt::FramelessWindowHint; break;
      case Form::Border::Sizable: flags = Qt::Window; break;
      case Form::Border::Fixed:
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
    if (f.border != Form::Border::Sizable) layout->setSizeConstraint(QLayout::SetFixedSize);
    if (!f.menus.empty()) {
      v.menuBar = new QMenuBar(v.window);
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
  views[&f] = std::move(nv);

  if (v.menuBar) createMenus(v);
  // Light-weight kinds first (beneath), then the others, each in declaration order.
  for (Control* c : f.controls())
    if (lightweight(c)) ensureControl(v, c);
  for (Control* c : f.controls())
    if (!lightweight(c)) ensureControl(v, c);
  for (Control* c : f.controls())
    if (!lightweight(c))
      if (CtlView* cv = v.ctls[c].get(); cv && cv->w) cv->w->raise();
  return v;
}

void QtUi::Impl::removeView(const Form* f) {
  auto it = views.find(f);
  if (it == views.end()) return;
  std::unique_ptr<FormView> v = std::move(it->second);
  views.erase(it);
  // Child forms in this workspace keep their widgets; they move in again when shown.
  for (auto& [cf, cv] : views) {
    if (cf->mdiParent == f && cv->client && cv->client->parentWidget() &&
        (cv->client->parentWidget() == v->client.data())) {
      cv->client->hide();
      cv->client->setParent(nullptr);
    }
  }
  for (auto& [c, cv] : v->ctls) {
    live.erase(c);
    unregister(*cv);
    if (pressCtl == c) pressCtl = nullptr;
  }
  if (v->client) {
    clientOf.remove(v->client);
    v->client->form = nullptr;
  }
  if (v->window) {
    windowOf.remove(v->window);
    v->window->hide();
    v->window->deleteLater();
  } else if (v->client) {
    v->client->hide();
    v->client->deleteLater();
  }
  // The style caches what it draws (combo boxes, buttons, frames) by the widget's palette, and
  // each of our coloured widgets has a palette of its own: the pixmaps of a closed window's
  // widgets are never drawn again, and every window opened would add its own until the cache
  // is full (10 MiB). They go with the window; the open windows draw theirs again once.
  QPixmapCache::clear();
}

namespace {

// A place stored on another desktop (a second monitor since unplugged, a larger screen) would put
// the window where nobody can see or grab it. Its top edge must show on a screen, at least a
// handle of it; otherwise the window goes to the top-left corner of the primary screen.
QPoint visiblePlace(const QPoint& place, int width) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return place;
  const QRect handle(place, QSize(std::max(width, 1), 24));
  for (const QScreen* s : screens) {
    const QRect seen = handle.intersected(s->availableGeometry());
    if (seen.width() >= std::min(48, handle.width()) && seen.height() >= 8) return place;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  return (primary ? primary : screens.front())->availableGeometry().topLeft();
}

}  // namespace

void QtUi::Impl::syncForm(FormView& v, bool allowShow) {
  Form& f = *v.form;
  if (!v.client) return;
  ++syncing;
  const double s = scaleOf(f);
  const bool rescaled = v.scale != s;
  v.scale = s;
  const bool sizeChanged = !v.applied || rescaled || f.width != v.width || f.height != v.height;
  const bool placeChanged = !v.applied || f.left != v.left || f.top != v.top;
  if (v.window) {
    if (!v.applied || v.caption != f.caption) v.window->setWindowTitle(qs(f.caption));
    if (sizeChanged) {
      const int w = scaledPx(std::max(0, f.width), s), h = scaledPx(std::max(0, f.height), s);
      if (f.border == Form::Border::Sizable) {
        v.client->setMinimumSize(0, 0);
        v.window->resize(w, h + menuBarHeight(v, w));
        v.client->resize(w, h);
      } else {
        v.client->setFixedSize(w, h);
      }
    }
    if (placeChanged) {
      const QPoint place = visiblePlace(QPoint(f.left, f.top), scaledPx(f.width, s));
      f.left = place.x();  // the place the window really takes is the one saved
      f.top = place.y();
      v.window->move(f.left, f.top);
      v.placePending = !v.window->isVisible();
      v.pendingPlace = QPoint(f.left, f.top);
    }
    if ((sizeChanged || placeChanged) && f.windowState == 0) keepOnScreen(v);
    if (v.window->isEnabled() != f.enabled) v.window->setEnabled(f.enabled);
    if (!v.applied || f.windowState != v.windowState) {
      const Qt::WindowStates st = f.windowState == 1   ? Qt::WindowMinimized
                                  : f.windowState == 2 ? Qt::WindowMaximized
                                                       : Qt::WindowNoState;
      if (v.window->windowState() != st) v.window->setWindowState(st);
      v.windowState = f.windowState;
    }
  } else {
    FormView* pv = f.mdiParent ? view(f.mdiParent) : nullptr;
    if (f.mdiParent && !pv) pv = &ensureView(*f.mdiParent);
    // The place is in the parent's units, the size in the form's own.
    const double ps = pv ? scaleOf(*pv->form) : 1.0;
    const bool moved = v.placeScale != ps;
    v.placeScale = ps;
    if (pv && pv->client && v.client->parentWidget() != pv->client.data()) {
      v.client->setParent(pv->client);
      v.client->move(scaledPx(f.left, ps), scaledPx(f.top, ps));
    }
    if (sizeChanged || placeChanged || moved)
      v.client->setGeometry(scaledPx(f.left, ps), scaledPx(f.top, ps), scaledPx(std::max(0, f.width), s),
                            scaledPx(std::max(0, f.height), s));
    if (v.client->isEnabled() != f.enabled) v.client->setEnabled(f.enabled);
  }
  const bool hourglass = v.client->testAttribute(Qt::WA_SetCursor) && v.client->cursor().shape() == Qt::WaitCursor;
  if (f.hourglass != hourglass) {
    if (f.hourglass)
      v.client->setCursor(Qt::WaitCursor);
    else
      v.client->unsetCursor();
  }
  if (!v.applied || rescaled || !(v.back == f.backColor) || !(v.picture == f.picture)) v.client->update();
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
    v.client->setVisible(f.visible);
    if (f.visible) {
      v.client->raise();
      if (!v.shownOnce && allowShow) focusFirst(v);
      v.shownOnce = v.shownOnce || allowShow;
    }
  }
}

void QtUi::Impl::focusFirst(FormView& v) {
  if (ui->focused() && &ui->focused()->form() == v.form) return;
  Control* best = nullptr;
  for (Control* c : v.form->controls()) {
    if (c->tabIndex < 0 || !c->tabStop || !c->visible || !c->enabled) continue;
    if (!adapterFor(c->kind).traits.tabFocus) continue;
    if (!best || c->tabIndex < best->tabIndex) best = c;
  }
  if (!best) return;
  if (CtlView* cv = ctl(best); cv && cv->w) cv->w->setFocus(Qt::OtherFocusReason);
}

namespace {

// The frame an X11 window manager puts around a window that it has not framed yet (title bar
// and borders), for the room a window needs before it is shown.
constexpr QMargins EstimatedFrame(2, 32, 2, 2);

}  // namespace

int QtUi::Impl::menuBarHeight(FormView& v, int width) const {
  if (!v.menuBar) return 0;
  const int h = v.menuBar->heightForWidth(width);
  return h > 0 ? h : v.menuBar->sizeHint().height();
}

ui::WindowMargins QtUi::Impl::margins(FormView& v) const {
  ui::WindowMargins m;
  if (!v.window) return m;
  QMargins frame;
  const QRect outer = v.window->frameGeometry(), inner = v.window->geometry();
  if (v.window->isVisible() && outer != inner)
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  else if (!v.window->windowFlags().testFlag(Qt::FramelessWindowHint))
    frame = EstimatedFrame;
  m.left = frame.left();
  m.top = frame.top() + menuBarHeight(v, scaledPx(std::max(0, v.form->width), scaleOf(*v.form)));
  m.right = frame.right();
  m.bottom = frame.bottom();
  return m;
}

void QtUi::Impl::keepOnScreen(FormView& v) {
  Form& f = *v.form;
  if (!v.window) return;
  const double s = scaleOf(f);
  const ui::WindowMargins m = margins(v);
  int cw = scaledPx(std::max(0, f.width), s), ch = scaledPx(std::max(0, f.height), s);
  // The screen that shows the window's title bar.
  QScreen* screen = QGuiApplication::screenAt(QPoint(f.left + std::min(cw + m.width(), 48) / 2, f.top + 8));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  if (f.border == Form::Border::Sizable) {
    const int roomW = std::max(1, work.width() - m.width()), roomH = std::max(1, work.height() - m.height());
    if (cw > roomW || ch > roomH) {
      cw = std::min(cw, roomW);
      ch = std::min(ch, roomH);
      f.width = static_cast<int>(std::floor(cw / s));
      f.height = static_cast<int>(std::floor(ch / s));
      cw = scaledPx(f.width, s);
      ch = scaledPx(f.height, s);
      v.window->resize(cw, ch + menuBarHeight(v, cw));
      v.client->resize(cw, ch);
    }
  }
  const int fw = cw + m.width(), fh = ch + m.height();
  int x = f.left, y = f.top;
  if (x + fw > work.left() + work.width()) x = work.left() + work.width() - fw;
  if (y + fh > work.top() + work.height()) y = work.top() + work.height() - fh;
  x = std::max(x, work.left());
  y = std::max(y, work.top());
  if (x == f.left && y == f.top) return;
  f.left = x;
  f.top = y;
  v.window->move(x, y);
  v.placePending = !v.window->isVisible();
  v.pendingPlace = QPoint(x, y);
}

// A window placed while hidden: Left and Top name its frame's corner, as they do when the
// window's own moves are read back. An X11 window manager puts the client area there instead
// when the window is first mapped, so each close and reopen would move the window up by its
// title bar. Once the frame is known, the window is moved to the asked place. True when it
// was moved now (the position seen in this move is not the user's).
bool QtUi::Impl::settlePlace(FormView& v) {
  if (!v.placePending || !v.window || !v.window->isVisible()) return false;
  const QRect frame = v.window->frameGeometry();
  if (frame.topLeft() == v.pendingPlace) {
    v.placePending = false;
    return false;
  }
  if (frame == v.window->geometry()) return false;  // not framed (yet)
  v.placePending = false;
  v.window->move(v.pendingPlace);
  return true;
}

}  // namespace zephyra::platform
