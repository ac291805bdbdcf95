#pragma once
// What the end-to-end tests share about Qt: the run's one QApplication (e2e_main.cpp makes it
// before the first test) and letting its event loop run while a test waits.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <chrono>
#include <thread>

// Qt's own entry for a key the window system delivers (shortcuts, with the mnemonics of buttons,
// are tried first); exported by QtGui for Qt's test library, declared there too.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace zephyra::e2e {

inline QApplication& qtApp() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Lets the event loop run until the condition holds (true) or the time is up (false).
template <class Cond>
bool pumpUntil(Cond cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Lets the event loop run for a while.
inline void pump(std::chrono::milliseconds t) {
  pumpUntil([] { return false; }, t);
}

// A key pressed and released on the widget that has the focus in w's window (w itself when none
// has), as the desktop delivers it: a shortcut that takes the key ends it, otherwise the widget
// gets the press and the release.
inline void deskKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QWidget* to = w->window()->focusWidget() ? w->window()->focusWidget() : w;
  if (qt_sendShortcutOverrideEvent(to, 0, key, mods, text)) return;
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(to, &release);
  QCoreApplication::processEvents();
}

}  // namespace zephyra::e2e
