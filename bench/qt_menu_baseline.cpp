// The baseline of the start-up benchmark: the smallest Qt Widgets program with a menu bar. It
// answers ZEPHYRA_BENCH_MARK_SHOWN / ZEPHYRA_BENCH_QUIT_WHEN_SHOWN as zephyra does: prints
// "zephyra: shown rss=<kB> hwm=<kB>" once its window is first exposed, and then quits.
// ZEPHYRA_BENCH_TICK_MS=N runs a timer every N ms that does nothing (bench/idle_cpu_bench
// --no-blink: what waking a Qt program as often as the selection blink does costs by itself).
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return 0;
}

class Marker : public QObject {
 public:
  Marker(QWidget& w, bool quit) : w_(w), quit_(quit) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (done_ || e->type() != QEvent::Expose || o != w_.windowHandle() || !w_.windowHandle()->isExposed())
      return false;
    done_ = true;
    std::printf("zephyra: shown rss=%ld hwm=%ld\n", statusKb("VmRSS"), statusKb("VmHWM"));
    std::fflush(stdout);
    if (quit_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }

 private:
  QWidget& w_;
  bool quit_;
  bool done_ = false;
};

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Baseline"));
  QMenu* file = w.menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open..."));
  file->addAction(QStringLiteral("E&xit"), &app, &QCoreApplication::quit);
  w.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
  w.resize(541, 508);
  const bool quit = envSet("ZEPHYRA_BENCH_QUIT_WHEN_SHOWN");
  Marker marker(w, quit);
  if (quit || envSet("ZEPHYRA_BENCH_MARK_SHOWN")) app.installEventFilter(&marker);
  w.show();
  QTimer tick;
  if (const char* ms = std::getenv("ZEPHYRA_BENCH_TICK_MS"); ms && std::atoi(ms) > 0) {
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(std::atoi(ms));
  }
  return QApplication::exec();
}
