/*
 * Runs the program's logic on Qt's event loop and answers its questions about boxes, sound,
 * screen, clock and directories. Timer ticks and posted work pass through the renderer, which
 * refreshes the widgets after them except for light ticks. A termination signal travels from the
 * handler through a pipe to a notifier in the event loop, which marks the program as terminating
 * and calls the callback; boxes then answer without being shown. Shared alive flags let callbacks
 * find out that the timer or host they belong to is gone.
 */
#include "hosts/qt/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "devices/builtin/builtin_midi_devices.h"
#include "devices/rtmidi/rtmidi_devices.h"

namespace zephyra::platform {

namespace {

// A window timer on QTimer (precise). The tick runs the logic through the renderer, so the
// widgets are refreshed after it. The timer may be destroyed by its own tick.
class QtTimer : public Timer {
 public:
  explicit QtTimer(QtUi* ui) : ui_(ui), t_(new QTimer), alive_(std::make_shared<bool>(true)) {
    t_->setTimerType(Qt::PreciseTimer);
    // The lambda holds its own reference to the alive flag, so the flag can still be read after
    // the tick has destroyed this timer; ticking_ is touched again only when the flag says the
    // object exists.
    QObject::connect(t_, &QTimer::timeout, [this, alive = alive_] {
      std::function<void()> fn = onTick;  // the tick may destroy this timer (and onTick)
      ticking_ = true;
      if (fn) {
        if (light)
          ui_->dispatchLight(fn);
        else
          ui_->dispatch(fn);
      }
      if (*alive) ticking_ = false;
    });
  }
  ~QtTimer() override {
    *alive_ = false;
    t_->stop();
    t_->disconnect();
    // Inside its own tick the QTimer is still emitting timeout, so it must not be deleted on the
    // spot; the event loop deletes it later. Outside a tick it goes at once.
    if (ticking_)
      t_->deleteLater();
    else
      delete t_;
  }
  // A negative interval counts as 0. On an enabled timer the new interval starts counting from
  // now, since QTimer::start restarts a running timer.
  void setInterval(int ms) override {
    interval_ = ms < 0 ? 0 : ms;
    if (enabled_) start();
  }
  int interval() const override { return interval_; }
  void setEnabled(bool on) override {
    // Enabling a timer that is already enabled does not restart its current period.
    if (on == enabled_) return;
    enabled_ = on;
    if (on)
      start();
    else
      t_->stop();
  }
  bool enabled() const override { return enabled_; }

 private:
  void start() {
    if (interval_ > 0)
      t_->start(interval_);
    else
      t_->stop();  // interval 0: never fires
  }
  QtUi* ui_;
  QTimer* t_;
  std::shared_ptr<bool> alive_;
  int interval_ = 0;
  bool enabled_ = false;
  bool ticking_ = false;
};


// The self-pipe of SIGTERM and SIGINT, and the handlers they had before.
int terminatePipe[2] = {-1, -1};
struct sigaction previousTerm {}, previousInt {};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so no Qt
// call may be added here. errno is restored because the interrupted code may be about to read it.
// A failed write is ignored: when the pipe is full, a wake-up is already waiting in it.
extern "C" void onTerminateSignal(int) {
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(terminatePipe[1], &b, 1);
  errno = saved;
}

// Keeps a box in the host's list while it waits in exec().
struct BoxUp {
  std::vector<QDialog*>& boxes;
  QDialog* box;
  BoxUp(std::vector<QDialog*>& b, QDialog* d) : boxes(b), box(d) { boxes.push_back(d); }
  ~BoxUp() { boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end()); }
};

// Brings CR LF and lone CR line ends to LF. The pair is replaced first; the other way round
// "a\r\nb" would come out with two line breaks.
QString boxText(const std::string& s) {
  QString t = QString::fromStdString(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

}  // namespace

QtHost::QtHost() : alive_(std::make_shared<bool>(true)) {
  // The real ports, and Zephyra's own JX-8P after them in both lists.
  midi_ = std::make_unique<BuiltinMidiDevices>(this, std::make_unique<RtMidiDevices>(this));
  seedRandomFromClock();
}

void QtHost::PrepareMidiEarly() { RtMidiDevices::OpenEarly(); }

QtHost::~QtHost() {
  *alive_ = false;
  // The old handlers come back before the notifier goes, so that no signal is written to a pipe
  // that nobody reads. The pipe itself stays open, and a later host uses it again.
  if (signalsInstalled_) {
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
  }
  terminateNotifier_.reset();
  midi_.reset();  // its threads stop before the renderer goes
}

bool QtHost::installTerminateSignals() {
  if (signalsInstalled_) return true;
  // Non-blocking at both ends: the handler cannot hang on a full pipe, and the read loop below
  // ends when the pipe is empty. Close-on-exec keeps the pipe out of started programs such as the
  // sound player.
  if (terminatePipe[0] < 0 && ::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  terminateNotifier_ = std::make_unique<QSocketNotifier>(terminatePipe[0], QSocketNotifier::Read);
  QObject::connect(terminateNotifier_.get(), &QSocketNotifier::activated, [this] {
    // Empties the pipe, so several signals that arrive close together lead to one request.
    char buf[16];
    while (::read(terminatePipe[0], buf, sizeof buf) > 0) {
    }
    if (terminating()) return;  // a second signal: the end is under way
    requestTerminate();
    if (onTerminateRequested) onTerminateRequested();
  });
  struct sigaction sa {};
  sa.sa_handler = onTerminateSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR in code
  // that does not expect it.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &previousTerm);
  ::sigaction(SIGINT, &sa, &previousInt);
  signalsInstalled_ = true;
  return true;
}

void QtHost::closeBoxes() {
  const std::vector<QDialog*> up = boxes_;  // closing one may end its exec() at once
  for (QDialog* d : up) d->reject();
}

std::unique_ptr<Timer> QtHost::createTimer() { return std::make_unique<QtTimer>(&ui_); }

void QtHost::doEvents() {
  if (!QCoreApplication::instance()) return;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread());
  // The dispatcher is called directly because its result tells whether events were handled;
  // QCoreApplication::processEvents returns nothing. Without a dispatcher the round counts as idle
  // and sleeps.
  const bool any = d ? d->processEvents(QEventLoop::AllEvents) : false;
  if (!d) QCoreApplication::processEvents(QEventLoop::AllEvents);
  // A window opened while the program ends closes at once.
  runTerminateHook();
  // A wait loop that calls doEvents() over and over should not spin the processor.
  if (!any) QThread::usleep(500);
}

void QtHost::post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !fn) return;
  // May be called from another thread. The alive flag is read when the call is delivered on the
  // application's thread, so work still queued when the host is destroyed is dropped. Without an
  // application, or with an empty fn, nothing is queued.
  QMetaObject::invokeMethod(
      app,
      [alive = alive_, ui = &ui_, fn = std::move(fn)] {
        if (*alive) ui->dispatch(fn);
      },
      Qt::QueuedConnection);
}

std::int64_t QtHost::nowMs() const {
  using namespace std::chrono;
  // The steady clock never jumps when the system time is set, so differences are reliable; the
  // value itself is no date.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

MsgAnswer QtHost::messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  // While the program ends no box is shown: it answers at once as its Cancel would.
  if (terminating()) return terminateAnswer(buttons);
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(title.empty() ? programTitle() : title));
  box.setTextFormat(Qt::PlainText);
  box.setText(boxText(text));
  switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons set;
  // esc is the answer when the box is closed without a button: No for YesNo, OK for a box with OK
  // alone, Cancel for the others.
  QMessageBox::StandardButton def = QMessageBox::Ok, esc = QMessageBox::NoButton;
  switch (buttons) {
    case MsgButtons::OK: set = QMessageBox::Ok, def = QMessageBox::Ok, esc = QMessageBox::Ok; break;
    case MsgButtons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel, def = QMessageBox::Ok, esc = QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No, def = QMessageBox::Yes, esc = QMessageBox::No; break;
    case MsgButtons::YesNoCancel:
      set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, def = QMessageBox::Yes, esc = QMessageBox::Cancel;
      break;
    case MsgButtons::RetryCancel:
      set = QMessageBox::Retry | QMessageBox::Cancel, def = QMessageBox::Retry, esc = QMessageBox::Cancel;
      break;
  }
  box.setStandardButtons(set);
  box.setDefaultButton(def);
  box.setEscapeButton(esc);
  {
    // The inner block takes the box off the list as soon as exec() returns, so closeBoxes() cannot
    // reach a box that is no longer waiting.
    BoxUp up(boxes_, &box);
    box.exec();
  }
  if (terminating()) return terminateAnswer(buttons);  // closed by the request to end
  QAbstractButton* clicked = box.clickedButton();
  const QMessageBox::StandardButton b = clicked ? box.standardButton(clicked) : esc;
  switch (b) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return MsgAnswer::OK;
  }
}

std::optional<std::string> QtHost::inputBox(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText) {
  if (terminating()) return std::nullopt;
  QInputDialog dlg(QApplication::activeWindow());
  dlg.setWindowTitle(QString::fromStdString(title.empty() ? programTitle() : title));
  dlg.setLabelText(boxText(prompt));
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setTextValue(QString::fromStdString(defaultText));
  int result = QDialog::Rejected;
  {
    BoxUp up(boxes_, &dlg);
    result = dlg.exec();
  }
  // No value means cancelled or terminating; an accepted but empty field gives an empty string,
  // which callers can tell apart.
  if (result != QDialog::Accepted || terminating()) return std::nullopt;
  return dlg.textValue().toStdString();
}

void QtHost::beep() { QApplication::beep(); }

bool QtHost::playDefaultSound() {
  const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
  if (player.isEmpty()) return false;
  // The sound plays while the window goes on; when the player fails (no sound device, no theme)
  // the plain beep stands in, as it does when there is no player at all.
  auto* proc = new QProcess(qApp);
  // One of the two handlers releases the process: finished covers a player that ran, even if it
  // crashed, and errorOccurred covers one that never started, for which Qt sends no finished.
  QObject::connect(proc, &QProcess::finished, proc, [proc](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) QApplication::beep();
    proc->deleteLater();
  });
  QObject::connect(proc, &QProcess::errorOccurred, proc, [proc](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) {
      QApplication::beep();
      proc->deleteLater();
    }
  });
  proc->start(player, {QStringLiteral("-i"), QStringLiteral("bell")});
  // True says that a start was requested; a later failure is answered by the beep in the handlers,
  // not by this result.
  return true;
}

int QtHost::screenPpi() const {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 96;
  // A reading of 96 or 120 is kept whatever the scaling. Another value, say 110, is kept at pixel
  // ratio 1 but becomes 96 at ratio 2.
  const int ppi = qRound(s->logicalDotsPerInchY());
  if (ppi == 96 || ppi == 120) return ppi;
  // Qt already counts in device-independent pixels; a scaled screen is a 96 ppi screen.
  if (s->devicePixelRatio() > 1.0) return 96;
  return ppi;
}

int QtHost::screenWidth() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 1024;
}

int QtHost::screenHeight() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

Host::ScreenArea QtHost::workArea(int x, int y) const {
  // A point outside the screens falls back to the primary one, and with no screen at all to the
  // base class's answer.
  QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return Host::workArea(x, y);
  const QRect r = s->availableGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

// Dropping 11 of 64 bits leaves 53, as many as a double holds exactly. The divisor is 2^53, so the
// largest result is (2^53 - 1) / 2^53.
double QtHost::random() {
  // 53 random bits: uniform in [0, 1), never 1.
  return static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0);
}

void QtHost::seedRandomFromClock() {
  using namespace std::chrono;
  // The shift moves the steady clock's low, fast-changing bits away from those of the system clock
  // before the two are combined.
  const auto t = static_cast<std::uint64_t>(system_clock::now().time_since_epoch().count()) ^
                 (static_cast<std::uint64_t>(steady_clock::now().time_since_epoch().count()) << 17);
  rng_.seed(t);
}

std::string QtHost::programDirectory() const {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  return QDir::currentPath().toStdString();
}

std::string QtHost::configDirectory() const {
  QString base;
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an empty one; otherwise the directory would depend
  // on where the program was started.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
    base = QString::fromLocal8Bit(xdg);
  else
    base = QDir::homePath() + QStringLiteral("/.config");
  const QString dir = base + QStringLiteral("/zephyra");
  QDir().mkpath(dir);
  return dir.toStdString();
}

}  // namespace zephyra::platform
