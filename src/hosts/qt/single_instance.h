#pragma once
// One Zephyra per user session and settings file. The first start listens on a local socket;
// a later start connects to it, hands over the files named on its command line (absolute
// paths) and ends, so that no second window fights for the MIDI ports. The running Zephyra
// gets the files through onFiles on the UI thread (an empty list: a start without files, the
// window is to be raised).
//
// The socket lives in $XDG_RUNTIME_DIR (the session's private folder; the temporary folder
// when there is none) and its name carries a digest of the settings file's path: a Zephyra with
// other settings (a portable copy with its own ZEPHYRA.INI, another XDG_CONFIG_HOME) is a
// separate instance.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace zephyra::platform {

class SingleInstance : public QObject {
 public:
  // `serverName`: a full socket path or a bare name (see ServerNameFor).
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket for a settings file: "<runtime dir>/zephyra-<digest>.socket".
  static QString ServerNameFor(const std::string& settingsPath);
  // The settings file the program will use (ZEPHYRA.INI beside the executable when there is
  // one, otherwise $XDG_CONFIG_HOME/zephyra/ZEPHYRA.INI); needs the QCoreApplication unless
  // the program's folder is given.
  static std::string SettingsPathOfThisProgram(const QString& programDir = {});
  // Whether the socket of that name is there (a Zephyra runs, or one crashed); works before the
  // QCoreApplication exists.
  static bool SocketPresent(const QString& serverName);

  // A second start: hands the files to the running instance. True when it took them (this
  // process should end); false when no instance answers.
  bool handOver(const QStringList& files, int timeoutMs = 3000);
  // The first start: listens for later starts (a socket left behind by a crashed instance is
  // removed). False when the socket cannot be created (the program runs on without it).
  bool listen();
  // Why listen() or handOver() failed.
  QString errorString() const { return error_; }

  // Called on the UI thread for each later start, with its files.
  std::function<void(const std::vector<std::string>&)> onFiles;

 private:
  void takeConnection();
  void readFrom(QLocalSocket* s);

  QString name_;
  QString error_;
  QLocalServer* server_ = nullptr;
};

}  // namespace zephyra::platform
