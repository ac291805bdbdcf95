#pragma once
// Files that come from outside while Zephyra runs: dropped on one of its windows, named on the
// command line, or handed over by a second start. The Qt side only: what the files are opened
// with is the caller's callback (the program's OpenFilesFromOutside).
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace zephyra::platform {

using FileListCallback = std::function<void(const std::vector<std::string>&)>;

// Keeps files until the program can take them, then hands them over in order. It waits while a
// message box, a menu or another modal window is up, while canOpen() says no (a dialog of the
// program is open) and until setReady(true) (the start-up has finished); files that come while
// a batch is being opened wait for the next round.
class OutsideFileQueue : public QObject {
 public:
  OutsideFileQueue(std::function<bool()> canOpen, FileListCallback open, QObject* parent = nullptr);

  void add(const std::vector<std::string>& files);
  void setReady(bool ready);
  std::size_t pending() const { return files_.size(); }

 private:
  void tryOpen();

  std::function<bool()> canOpen_;
  FileListCallback open_;
  std::vector<std::string> files_;
  QTimer retry_;
  bool ready_ = false;
  bool opening_ = false;
};

// Takes drops of local tone (.syx) and sequence (.seq) files on the top-level windows that
// isTarget() names, anywhere on them, and hands the dropped paths to onDrop once the drop has
// ended. Installed on the application, so that no window needs code of its own: a target window
// gets acceptDrops when it is shown. A drag that carries no such file is left alone.
class FileDropFilter : public QObject {
 public:
  FileDropFilter(std::function<bool(const QWidget* window)> isTarget, FileListCallback onDrop,
                 QObject* parent = nullptr);

  // The local .syx and .seq files of a drag (in any case of the extension), as paths.
  static std::vector<std::string> DroppableFiles(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(const QWidget*)> isTarget_;
  FileListCallback onDrop_;
};

// Brings a window to the front for the user: out of the minimised state, raised, activated.
void RaiseWindow(QWidget* window);
// A later start handed over its launcher's feedback: the X11 start-up notification `startupId`
// is completed (the launcher's busy cursor ends), and `activationToken` lets the Wayland
// compositor raise the window for it. Then the window is raised (RaiseWindow).
void RaiseWindowFor(QWidget* window, const std::string& startupId, const std::string& activationToken);
// The X11 message that completes a start-up notification: "remove: ID=<id>" with the id quoted as
// freedesktop.org's start-up notification protocol asks (a blank, '"' and '\' get a backslash).
std::string StartupRemoveMessage(const std::string& startupId);

}  // namespace zephyra::platform
