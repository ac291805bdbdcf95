// Zephyra: the program. Builds the Qt host and the Program, shows the main window with the
// Editor in its workspace, and runs until the main window is closed.
#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>

#include "platform/qt/artwork.h"
#include "platform/pipewire_jack.h"
#include "platform/qt/qt_host.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include "shell/startup.h"

namespace {

// SIGTERM and SIGINT end the program as its close box does: the handler only writes a byte into
// a pipe, and the event loop closes the main window, so the normal shut-down runs (the save
// questions when something is unsaved, the settings written, All Notes Off, the output closed).
int closePipe[2] = {-1, -1};

extern "C" void onTerminate(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(closePipe[1], &b, 1);
}

bool installTerminateHandler() {
  if (::pipe2(closePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // On a PipeWire desktop without jackd, run on PipeWire's JACK library (starts the program again
  // when needed, before Qt and before anything loads JACK).
  zephyra::platform::restartOnPipeWireJackIfNeeded(argv);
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

  // Closes the main window at the next quiet moment: while a message box or another nested wait
  // runs, the request waits, so that no second shut-down starts inside the first one's question.
  std::function<void()> closeWhenIdle = [&] {
    if (mainGone || !p.main) return;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
      QTimer::singleShot(200, &app, closeWhenIdle);
      return;
    }
    zephyra::RequestClose(p);
  };
  // The handler is in place before the start-up; a signal that comes meanwhile waits in the pipe
  // and closes the program once the event loop runs.
  const bool terminateHandler = installTerminateHandler();

  zephyra::Startup(p);
  if (mainGone || !p.main) return 0;
  ui.setMainForm(p.main.get());
  if (!p.main->visible) ui.show(*p.main);

  std::unique_ptr<QSocketNotifier> terminateNotifier;
  if (terminateHandler) {
    terminateNotifier = std::make_unique<QSocketNotifier>(closePipe[0], QSocketNotifier::Read);
    QObject::connect(terminateNotifier.get(), &QSocketNotifier::activated, &app, [&] {
      char buf[16];
      while (::read(closePipe[0], buf, sizeof buf) > 0) {
      }
      QTimer::singleShot(0, &app, closeWhenIdle);
    });
  }

  return mainGone ? 0 : QApplication::exec();
}
