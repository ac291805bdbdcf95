// The smallest Qt Widgets program with a menu bar: the yardstick of bench/idle_cpu_bench (and of
// start-up figures). A main window of the Editor's size with a File and a Help menu, nothing else.
//
//   QT_QPA_PLATFORM=offscreen bench/qt_baseline
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Qt baseline"));
  QMenu* file = w.menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open..."))->setShortcut(QKeySequence::Open);
  file->addSeparator();
  QObject::connect(file->addAction(QStringLiteral("E&xit")), &QAction::triggered, &app, &QApplication::quit);
  w.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
  w.setCentralWidget(new QWidget);
  w.resize(528, 456);
  w.show();
  return app.exec();
}
