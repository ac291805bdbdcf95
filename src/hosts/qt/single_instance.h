#pragma once
// One Zephyra per user session and settings file. The first start listens on a local (Unix)
// socket; a later start connects to it, hands over the files named on its command line (absolute
// paths) with the launcher's start-up id and activation token (platform/hand_over.h) and ends,
// so that no second window fights for the MIDI ports. The running Zephyra gets them through
// onHandOver on the UI thread (no files: a start without files, the window is to be raised).
//
// The socket lives in a folder that only this user can enter: $XDG_RUNTIME_DIR (the session's
// private folder) when it is one, else /tmp/zephyra-<uid>, made with mode 0700 and refused when
// it is not a private folder of this user. Its name carries a digest of the settings file's
// path: a Zephyra with other settings (a portable copy with its own ZEPHYRA.INI, another
// XDG_CONFIG_HOME) is a separate instance. A hand-over goes only to a socket of this user, and
// only to a peer that runs as this user (SO_PEERCRED); the listener takes connections only from
// this user, holds at most MaxConnections at once, each for at most HoldMs, and keeps listening
// when an accept fails (out of descriptors).
//
// Plain POSIX sockets and QSocketNotifier: nothing of Qt's network module is loaded.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hand_over.h"

class QSocketNotifier;
class QTimer;

namespace zephyra::platform {

class SingleInstance : public QObject {
 public:
  static constexpr int MaxConnections = 8;  // open at once; more are closed at once
  static constexpr int HoldMs = 1000;       // a connection that sends nothing whole is dropped
  static constexpr int Backlog = 16;        // waiting to be accepted

  // socketPath: a full path (see SocketPathFor).
  explicit SingleInstance(std::string socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket for a settings file: "<private folder>/zephyra-<digest>.socket"; empty (with
  // *why) when there is no private folder for it. The fallback folder is made in `tempBase`.
  static std::string SocketPathFor(const std::string& settingsPath, std::string* why = nullptr,
                                   const std::string& tempBase = "/tmp");
  // The settings file the program will use (ZEPHYRA.INI beside the executable when there is
  // one, otherwise $XDG_CONFIG_HOME/zephyra/ZEPHYRA.INI); needs the QCoreApplication unless
  // the program's folder is given.
  static std::string SettingsPathOfThisProgram(const QString& programDir = {});
  // Whether a socket is there (a Zephyra runs, or one crashed); works before the
  // QCoreApplication exists.
  static bool SocketPresent(const std::string& socketPath);

  // A second start: hands over to the running instance. True when it took them (this process
  // should end); false when no instance of this user answers.
  bool handOver(const HandOver& h, int timeoutMs = 3000);
  // The first start: listens for later starts (a socket left behind by a crashed instance is
  // removed). False when the socket cannot be created (the program runs on without it).
  bool listen();
  // Why listen() or handOver() failed.
  QString errorString() const { return error_; }
  // Connections accepted and not yet done with (for tests).
  int openConnections() const { return static_cast<int>(clients_.size()); }

  // Called on the UI thread for each later start.
  std::function<void(const HandOver&)> onHandOver;

 private:
  struct Client;
  void acceptPending();
  void readFrom(int fd);
  void drop(int fd);
  void dropStale();

  std::string path_;
  QString error_;
  int listenFd_ = -1;
  QSocketNotifier* listener_ = nullptr;
  QTimer* sweep_ = nullptr;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace zephyra::platform
