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

namespace zephyra::platform {

namespace {

// How often a waiting queue looks again whether the program can take its files.
constexpr int kRetryMs = 200;

bool droppableName(const QString& path) {
  return path.endsWith(QStringLiteral(".syx"), Qt::CaseInsensitive) ||
         path.endsWith(QStringLiteral(".seq"), Qt::CaseInsensitive);
}

}  // namespace

// ---- the queue ---------------------------------------------------------------------------------

OutsideFileQueue::OutsideFileQueue(std::function<bool()> canOpen, FileListCallback open, QObject* parent)
    : QObject(parent), canOpen_(std::move(canOpen)), open_(std::move(open)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { tryOpen(); });
}

void OutsideFileQueue::add(const std::vector<std::string>& files) {
  files_.insert(files_.end(), files.begin(), files.end());
  if (!files_.empty() && !retry_.isActive()) retry_.start(0);
}

void OutsideFileQueue::setReady(bool ready) {
  ready_ = ready;
  if (ready_ && !files_.empty() && !retry_.isActive()) retry_.start(0);
}

void OutsideFileQueue::tryOpen() {
  if (files_.empty()) return;
  const bool busy = !ready_ || opening_ || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                    (canOpen_ && !canOpen_());
  if (busy) {
    if (ready_) retry_.start(kRetryMs);  // setReady(true) starts it again otherwise
    return;
  }
  std::vector<std::string> batch;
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

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t != QEvent::Show && t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !isTarget_ || !isTarget_(w->window())) return false;

  if (t == QEvent::Show) {
    if (w->isWindow()) w->setAcceptDrops(true);
    return false;
  }
  auto* drop = static_cast<QDropEvent*>(event);  // DragEnter and DragMove derive from it
  std::vector<std::string> files = DroppableFiles(drop->mimeData());
  if (files.empty()) return false;
  drop->acceptProposedAction();
  if (t == QEvent::Drop && onDrop_) {
    // Opened once the drop has ended: the questions must not run inside the drag and drop.
    QPointer<FileDropFilter> self(this);
    QTimer::singleShot(0, this, [self, files] {
      if (self && self->onDrop_) self->onDrop_(files);
    });
  }
  return true;
}

void RaiseWindow(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

}  // namespace zephyra::platform
