/*
 * Receives files from outside the program and brings a window to the front. The queue collects
 * paths and hands them over in batches once the program is ready and idle, while the drop filter
 * picks the usable files out of a drag and reports them to its own callback. Both call back from a
 * timer, never from inside add, setReady or the drop event. Raising a window also completes the
 * desktop's start-up notification or passes on its activation token, depending on the platform.
 */
#include "hosts/qt/outside_files.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace zephyra::platform {

namespace {

// How often a waiting queue looks again whether the program can take its files.
constexpr int kRetryMs = 200;

// Only the ending counts, in either case: "A.SYX" passes, "a.syx.bak" does not.
bool droppableName(const QString& path) {
  return path.endsWith(QStringLiteral(".syx"), Qt::CaseInsensitive) ||
         path.endsWith(QStringLiteral(".seq"), Qt::CaseInsensitive);
}

}  // namespace

// ---- the queue ---------------------------------------------------------------------------------

OutsideFileQueue::OutsideFileQueue(std::function<bool()> canOpen, FileListCallback open, QObject* parent)
    : QObject(parent), canOpen_(std::move(canOpen)), open_(std::move(open)) {
  // Each shot runs one attempt, so polling goes on only if tryOpen starts the timer again.
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { tryOpen(); });
}

void OutsideFileQueue::add(const std::vector<std::string>& files) {
  files_.insert(files_.end(), files.begin(), files.end());
  // A wait already running is left alone, so new files join the next attempt instead of postponing
  // it.
  if (!files_.empty() && !retry_.isActive()) retry_.start(0);
}

void OutsideFileQueue::setReady(bool ready) {
  ready_ = ready;
  if (ready_ && !files_.empty() && !retry_.isActive()) retry_.start(0);
}

void OutsideFileQueue::tryOpen() {
  if (files_.empty()) return;
  // opening_ guards against a nested event loop: a question shown by open_ lets the timer fire
  // again before the call returns. canOpen_ is asked last, only when nothing else blocks, and a
  // missing one counts as yes.
  const bool busy = !ready_ || opening_ || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                    (canOpen_ && !canOpen_());
  if (busy) {
    if (ready_) retry_.start(kRetryMs);  // setReady(true) starts it again otherwise
    return;
  }
  std::vector<std::string> batch;
  // Emptying files_ before the call keeps files added during it for a later batch, and the local
  // batch outlives the queue if the callback destroys it.
  batch.swap(files_);
  opening_ = true;
  QPointer<OutsideFileQueue> self(this);
  if (open_) open_(batch);
  if (!self) return;  // the program ended while the files were opened
  opening_ = false;
  if (!files_.empty()) retry_.start(0);
}

// ---- drops ---------------------------------------------------------------------------------------

FileDropFilter::FileDropFilter(std::function<bool(const QWidget*)> isTarget, FileListCallback onDrop, QObject* parent)
    : QObject(parent), isTarget_(std::move(isTarget)), onDrop_(std::move(onDrop)) {}

// Keeps the order of the URLs and skips the unusable ones, so a mixed drop still yields its good
// files. A folder named like a file, such as "bank.syx", is left out.
std::vector<std::string> FileDropFilter::DroppableFiles(const QMimeData* data) {
  std::vector<std::string> out;
  if (!data || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (droppableName(path) && !QFileInfo(path).isDir()) out.push_back(QFile::encodeName(path).toStdString());
  }
  return out;
}

// Returning false lets the event go on to its receiver, true ends it here. The target is judged by
// the top-level window, so a drag over a child widget counts for its window.
bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t != QEvent::Show && t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !isTarget_ || !isTarget_(w->window())) return false;

  if (t == QEvent::Show) {
    // Qt delivers drags only to widgets that accept drops, so this must happen before the first
    // one arrives.
    if (w->isWindow()) w->setAcceptDrops(true);
    return false;
  }
  auto* drop = static_cast<QDropEvent*>(event);  // DragEnter and DragMove derive from it
  std::vector<std::string> files = DroppableFiles(drop->mimeData());
  if (files.empty()) return false;
  // Entering and moving are accepted as well as the drop, since Qt delivers a drop only where the
  // drag was accepted.
  drop->acceptProposedAction();
  if (t == QEvent::Drop && onDrop_) {
    // Opened once the drop has ended: the questions must not run inside the drag and drop.
    QPointer<FileDropFilter> self(this);
    // The list is captured by value because the drag's data may be gone when the timer fires.
    QTimer::singleShot(0, this, [self, files] {
      if (self && self->onDrop_) self->onDrop_(files);
    });
  }
  return true;
}

void RaiseWindow(QWidget* window) {
  if (!window) return;
  // Only a minimized window is restored, so a maximized one on screen keeps its size.
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

// A space would end the value and a quote or backslash would be read as syntax, so each gets a
// backslash in front.
std::string StartupRemoveMessage(const std::string& startupId) {
  std::string msg = "remove: ID=";
  for (char ch : startupId) {
    if (ch == ' ' || ch == '"' || ch == '\\') msg += '\\';
    msg += ch;
  }
  return msg;
}

namespace {

// The 0 asks the server to create a missing atom, so XCB_ATOM_NONE means that the request failed.
// The caller owns the reply and must free it.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// Broadcasts the message to the root window in pieces of 20 bytes, as freedesktop.org's start-up
// notification protocol asks (the first as _NET_STARTUP_INFO_BEGIN, the others as
// _NET_STARTUP_INFO, the last ending with the NUL byte), from a window of our own made for it.
void completeX11Startup(const std::string& startupId) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;
  const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN"), more = atom(c, "_NET_STARTUP_INFO");
  if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
  const xcb_window_t w = xcb_generate_id(c);
  // The window is never mapped; its id marks the pieces that belong to one message.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  std::string msg = StartupRemoveMessage(startupId);
  // The NUL counts towards the length: a plain 9-character id gives 11 + 9 + 1 = 21 bytes, hence
  // two events, the second carrying only the NUL.
  msg.push_back('\0');
  for (std::size_t at = 0; at < msg.size(); at += 20) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 8;
    ev.window = w;
    ev.type = at == 0 ? begin : more;
    std::memcpy(ev.data.data8, msg.data() + at, std::min<std::size_t>(20, msg.size() - at));
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&ev));
  }
  xcb_destroy_window(c, w);
  // xcb buffers requests, so without the flush the events could stay unsent.
  xcb_flush(c);
}

}  // namespace

// The token must be in the environment before RaiseWindow asks for activation. An empty id or
// token skips its step, and the window is raised in either case.
void RaiseWindowFor(QWidget* window, const std::string& startupId, const std::string& activationToken) {
  const QString platform = QGuiApplication::platformName();
  if (!startupId.empty() && platform == QLatin1String("xcb")) completeX11Startup(startupId);
  // Qt's Wayland window asks the compositor to activate it with the token of this variable.
  if (!activationToken.empty() && platform.startsWith(QLatin1String("wayland")))
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
  RaiseWindow(window);
}

}  // namespace zephyra::platform
