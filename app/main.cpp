// Zephyra: the program. Builds the Qt host and the Program, shows the main window with the
// Editor in its workspace, and runs until the main window is closed.
#include <QApplication>
#include <QStyleFactory>
#include <memory>

#include "platform/qt/artwork.h"
#include "platform/qt/qt_host.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include "shell/startup.h"

int main(int argc, char** argv) {
  // Crisp on high-DPI screens: Qt scales by the screen's exact factor, the artwork is vector.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zephyra"));
  QApplication::setApplicationVersion(QStringLiteral(ZEPHYRA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("zephyra"));
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setWindowIcon(zephyra::platform::Artwork::appIcon());

  zephyra::platform::QtHost host;
  zephyra::Program p(host);
  zephyra::platform::QtUi& ui = host.qtUi();

  // The program ends when its main window is unloaded (closed by the user, by Exit, or by a
  // start-up that cannot go on).
  bool mainGone = false;
  ui.onFormUnloaded = [&](zephyra::ui::Form& f) {
    if (p.main && &f == p.main.get()) {
      mainGone = true;
      QCoreApplication::quit();
    }
  };

  if (!p.main) p.main = std::make_unique<zephyra::MainWindow>(p);
  ui.setMainForm(p.main.get());

  zephyra::Startup(p);
  if (mainGone || !p.main) return 0;
  ui.setMainForm(p.main.get());
  if (!p.main->visible) ui.show(*p.main);

  return mainGone ? 0 : QApplication::exec();
}
