#pragma once
// What the end-to-end tests share about Qt: the run's one QApplication (e2e_main.cpp makes it
// before the first test) and letting its event loop run while a test waits.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <thread>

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

}  // namespace zephyra::e2e
