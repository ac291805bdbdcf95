// Zephyra: the program. Answers --help and --version, hands its files to a Zephyra that runs
// already, or builds the Qt host and the Program, shows the main window with the Editor in its
// workspace, opens the files named on the command line and runs until the main window is closed.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "hosts/qt/artwork.h"
#include "hosts/qt/outside_files.h"
#include "platform/command_line.h"
#include "platform/hand_over.h"
#include "platform/pipewire_jack.h"
#include "hosts/qt/program_style.h"
#include "hosts/qt/qt_host.h"
#include "hosts/qt/single_instance.h"
#include "sequencer/seq_state.h"
#include "sequencer/sequencer_window.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/open_files.h"
#include "shell/program.h"

#include "shell/startup.h"
#include "dialogs/tone_menus.h"

namespace {

const char* const Usage =
    "Usage: zephyra [OPTION]... [FILE]...\n"
    "Editor and librarian for the Roland JX-8P synthesizer (and the MKS-70 patch values).\n"
    "\n"
    "Opens each FILE after start-up as File > Open does: tone files (.syx, also whole banks)\n"
    "in the Editor, sequence files (.seq) in the Sequencer. When Zephyra runs already, the\n"
    "files are handed to it and this start ends.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             what follows are files, also when they start with '-'\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken too.\n"
    "Settings: $XDG_CONFIG_HOME/zephyra/ZEPHYRA.INI (~/.config/zephyra/ZEPHYRA.INI), or a\n"
    "ZEPHYRA.INI beside the program (a portable install).\n";

// --help and --version answer before anything else starts (no display, no window, no MIDI), and
// an unknown option is refused there too. Returns the exit status when the program is to end.
std::optional<int> answerOptionsEarly(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  switch (zephyra::platform::FindInfoOption(args)) {
    case zephyra::platform::InfoOption::Help:
      std::fputs(Usage, stdout);
      std::printf("\nReport bugs to: %s\nHome page: %s\n", ZEPHYRA_BUG_REPORT, ZEPHYRA_HOMEPAGE);
      return 0;
    case zephyra::platform::InfoOption::Version:
      std::printf(
          "zephyra %s\n"
          "Copyright (C) the Zephyra developers.\n"
          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n",
          ZEPHYRA_VERSION);
      return 0;
    case zephyra::platform::InfoOption::None: break;
  }
  if (const std::optional<std::string> bad = zephyra::platform::UnknownOption(args)) {
    std::fprintf(stderr, "zephyra: unknown option '%s'\nTry 'zephyra --help' for more information.\n", bad->c_str());
    return 2;
  }
  return std::nullopt;
}

// The files of the command line (Qt's options are gone from it by now) as absolute paths; a
// file: URL counts as its local path. nullopt after an unknown option (reported on stderr).
std::optional<QStringList> commandLineFiles(const QStringList& args) {
  QStringList files;
  bool optionsEnd = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    QString a = args[i];
    if (!optionsEnd && a == QStringLiteral("--")) {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      std::fprintf(stderr, "zephyra: unknown option '%s'\nTry 'zephyra --help' for more information.\n",
                   a.toLocal8Bit().constData());
      return std::nullopt;
    }
    if (a.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) a = QUrl(a).toLocalFile();
    if (!a.isEmpty()) files << QFileInfo(a).absoluteFilePath();
  }
  return files;
}

// Start-up measurements (bench/startup_bench.cpp, the e2e start-up test):
// ZEPHYRA_BENCH_MARK_SHOWN prints "zephyra: shown rss=<kB> hwm=<kB>" on stdout once the main
// window is first exposed (mapped); ZEPHYRA_BENCH_QUIT_WHEN_SHOWN prints it too and then closes
// the main window as its close box does. ZEPHYRA_STARTUP_TRACE prints how long each phase of the
// start-up took on stderr. ZEPHYRA_BENCH_SEND_WHEN_SHOWN (bench/first_message_bench.cpp,
// bench/idle_cpu_bench.cpp --output-open) does Tone > Send once the main window is exposed (the
// output opens for it) and prints "zephyra: sent us=<steady clock µs at the call>" on stdout.
// ZEPHYRA_BENCH_NO_BLINK (bench/idle_cpu_bench.cpp --no-blink) stops the selection blink's timer
// after the start-up, so that the bench can tell what the blink costs.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

class StartupTrace {
 public:
  StartupTrace() : on_(envSet("ZEPHYRA_STARTUP_TRACE")) { clock_.start(); }
  void mark(const char* phase) {
    if (on_) std::fprintf(stderr, "zephyra: start-up %7.2f ms  %s\n", clock_.nsecsElapsed() / 1e6, phase);
  }

 private:
  bool on_;
  QElapsedTimer clock_;
};

// "VmRSS" or "VmHWM" of this process in kB (0: unknown).
long statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return 0;
}

// Tells once when the main window is first exposed (see above).
class ShownMarker : public QObject {
 public:
  ShownMarker(std::function<QWidget*()> mainWindow, std::function<void()> quit, std::function<void()> onShown)
      : mainWindow_(std::move(mainWindow)), quit_(std::move(quit)), onShown_(std::move(onShown)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (done_ || e->type() != QEvent::Expose) return false;
    QWidget* w = mainWindow_();
    if (!w || o != w->windowHandle() || !w->windowHandle()->isExposed()) return false;
    done_ = true;
    if (onShown_) onShown_();
    std::printf("zephyra: shown rss=%ld hwm=%ld\n", statusKb("VmRSS"), statusKb("VmHWM"));
    std::fflush(stdout);
    if (quit_) QTimer::singleShot(0, qApp, quit_);
    return false;
  }

 private:
  std::function<QWidget*()> mainWindow_;
  std::function<void()> quit_;
  std::function<void()> onShown_;
  bool done_ = false;
};

std::vector<std::string> toPaths(const QStringList& files) {
  std::vector<std::string> out;
  for (const QString& f : files) out.push_back(QFile::encodeName(f).toStdString());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  StartupTrace trace;
  if (const std::optional<int> done = answerOptionsEarly(argc, argv)) return *done;
  // On a PipeWire desktop without jackd, run on PipeWire's JACK library (starts the program again
  // when needed, before Qt and before anything loads JACK).
  zephyra::platform::restartOnPipeWireJackIfNeeded(argv);
  // The MIDI system's slow part (under JACK the kept client, ~25 ms of the server's work) runs
  // on a thread of its own while Qt sets up; not when a Zephyra seems to run already (this start
  // would only hand its files over: no client for nothing).
  using zephyra::platform::SingleInstance;
  std::string noSocketWhy;
  const std::string socketPath = SingleInstance::SocketPathFor(
      SingleInstance::SettingsPathOfThisProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()),
      &noSocketWhy);
  if (!SingleInstance::SocketPresent(socketPath)) zephyra::platform::QtHost::PrepareMidiEarly();
  trace.mark("MIDI prepared");
  // The launcher's start-up id and activation token, for a hand-over to a running Zephyra: read
  // before Qt, whose platform plug-ins take them out of the environment.
  const auto envText = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  const std::string launcherStartupId = envText("DESKTOP_STARTUP_ID");
  const std::string launcherActivationToken = envText("XDG_ACTIVATION_TOKEN");
  // Crisp on high-DPI screens: Qt scales by the screen's exact factor, the artwork is vector.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  trace.mark("QApplication");
  QApplication::setApplicationName(QStringLiteral("zephyra"));
  QApplication::setApplicationVersion(QStringLiteral(ZEPHYRA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("zephyra"));
  zephyra::platform::InstallProgramStyle();
  QApplication::setWindowIcon(zephyra::platform::Artwork::appIcon());
  trace.mark("style and icon");

  const std::optional<QStringList> files = commandLineFiles(QApplication::arguments());
  if (!files) return 2;

  // One Zephyra per session: a later start hands its files (and its launcher's start-up id and
  // activation token, which the running one completes) to the running one and ends.
  SingleInstance instance(socketPath);
  bool listening = false;
  if (socketPath.empty()) {
    std::fprintf(stderr, "zephyra: later starts cannot hand their files to this one (%s)\n", noSocketWhy.c_str());
  } else {
    zephyra::platform::HandOver handOver;
    handOver.files = toPaths(*files);
    handOver.startupId = launcherStartupId;
    handOver.activationToken = launcherActivationToken;
    for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
      if (instance.handOver(handOver)) return 0;
      listening = instance.listen();
    }
    if (!listening)
      std::fprintf(stderr, "zephyra: later starts cannot hand their files to this one (%s)\n",
                   instance.errorString().toLocal8Bit().constData());
  }

  trace.mark("single instance");

  zephyra::platform::QtHost host;
  zephyra::Program p(host);
  zephyra::platform::QtUi& ui = host.qtUi();
  trace.mark("host and program");

  // Files from outside (the command line, a later start, a drop on the Editor or the Sequencer)
  // are opened as File > Open opens them, once no dialog or message box is up.
  zephyra::platform::OutsideFileQueue outsideFiles([&p] { return zephyra::CanOpenFilesNow(p); },
                                                   [&p, &ui](const std::vector<std::string>& paths) {
                                                     ui.dispatch([&] { zephyra::OpenFilesFromOutside(p, paths); });
                                                   });
  auto topLevel = [&ui](const zephyra::ui::Form* f) -> QWidget* {
    QWidget* w = f ? ui.window(*f) : nullptr;
    return w ? w->window() : nullptr;
  };
  zephyra::platform::FileDropFilter drops(
      [&](const QWidget* w) {
        return w && (w == topLevel(p.main.get()) || (p.seq.SequencerOpen && w == topLevel(p.sequencer.get())));
      },
      [&](const std::vector<std::string>& paths) { outsideFiles.add(paths); });
  app.installEventFilter(&drops);
  // A drop on the Library opens the file there.
  zephyra::platform::OutsideFileQueue libraryFiles([&p] { return zephyra::CanOpenFilesNow(p); },
                                                   [&p, &ui](const std::vector<std::string>& paths) {
                                                     ui.dispatch([&] { zephyra::OpenFilesInLibrary(p, paths); });
                                                   });
  zephyra::platform::FileDropFilter libraryDrops(
      [&](const QWidget* w) { return w && w == topLevel(zephyra::ShownLibraryForm(p)); },
      [&](const std::vector<std::string>& paths) { libraryFiles.add(paths); });
  app.installEventFilter(&libraryDrops);
  instance.onHandOver = [&](const zephyra::platform::HandOver& h) {
    zephyra::platform::RaiseWindowFor(topLevel(p.main.get()), h.startupId, h.activationToken);
    outsideFiles.add(h.files);
  };
  // Later starts are not taken any more once the program ends (the Program goes first).
  struct Detach {
    SingleInstance& instance;
    ~Detach() { instance.onHandOver = nullptr; }
  } detach{instance};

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

  // SIGTERM and SIGINT (a session manager logging out, Ctrl+C in a terminal) end the program
  // within moments, whatever is on screen: the host closes the boxes up as Cancel and the
  // program its dialogs (the request is read by whichever event loop runs, a box's too), every
  // event loop ends, and the quiet shut-down runs once the program is back here (no question;
  // the unsaved changes go to the recovery file). The handler is in place before the start-up,
  // whose boxes it ends as well.
  static std::atomic<bool> ended{false};
  host.onTerminateRequested = [&] {
    QCoreApplication::exit(0);  // every running event loop ends; a later one returns at once
    // Last resorts: a wait that does not end by itself gets the quiet shut-down where it is,
    // and a shut-down that hangs (a device that does not answer) is cut short.
    QTimer::singleShot(1000, &app, [&p] {
      if (ended) return;
      zephyra::TerminateQuietly(p);
      std::fflush(nullptr);
      std::_Exit(0);
    });
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1800));
      std::fflush(nullptr);
      std::_Exit(0);
    }).detach();
  };
  if (!host.installTerminateSignals())
    std::fprintf(stderr, "zephyra: SIGTERM and SIGINT cannot be handled; they end the program at once\n");

  // The benchmark's quit: closes the main window as its close box does, at the next quiet moment
  // (not inside a message box's own wait).
  std::function<void()> closeWhenIdle = [&] {
    if (mainGone || !p.main) return;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
      QTimer::singleShot(200, &app, closeWhenIdle);
      return;
    }
    zephyra::RequestClose(p);
  };
  const bool quitWhenShown = envSet("ZEPHYRA_BENCH_QUIT_WHEN_SHOWN");
  const bool sendWhenShown = envSet("ZEPHYRA_BENCH_SEND_WHEN_SHOWN");
  std::unique_ptr<ShownMarker> shownMarker;
  if (quitWhenShown || sendWhenShown || envSet("ZEPHYRA_BENCH_MARK_SHOWN") || envSet("ZEPHYRA_STARTUP_TRACE")) {
    auto sendTone = [&p] {
      if (!p.main || QApplication::activeModalWidget()) return;
      const auto at = std::chrono::steady_clock::now();
      zephyra::Menu_Tone_Send_Click(p);
      std::printf("zephyra: sent us=%lld\n",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count()));
      std::fflush(stdout);
    };
    shownMarker = std::make_unique<ShownMarker>([&] { return topLevel(p.main.get()); },
                                                quitWhenShown ? closeWhenIdle : std::function<void()>(),
                                                [&trace, sendWhenShown, sendTone] {
                                                  trace.mark("main window exposed");
                                                  if (sendWhenShown) QTimer::singleShot(0, qApp, sendTone);
                                                });
    app.installEventFilter(shownMarker.get());
  }

  zephyra::Startup(p);
  trace.mark("Startup");
  if (mainGone || !p.main) return 0;
  if (envSet("ZEPHYRA_BENCH_NO_BLINK") && p.editor) p.editor->Timer1->setEnabled(false);
  if (host.terminating()) {  // the request came during the start-up
    zephyra::TerminateQuietly(p);
    ended = true;
    return 0;
  }
  ui.setMainForm(p.main.get());
  if (!p.main->visible) ui.show(*p.main);
  outsideFiles.add(toPaths(*files));
  outsideFiles.setReady(true);
  libraryFiles.setReady(true);

  const int status = mainGone ? 0 : QApplication::exec();
  if (host.terminating()) zephyra::TerminateQuietly(p);
  ended = true;
  return host.terminating() ? 0 : status;
}
