#include "hosts/qt/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace zephyra::platform {

namespace {

// A hand-over: the magic, the length of the list (4 bytes, big-endian), then the paths in
// the file system's encoding, each ended by a NUL byte. The running instance answers with kAck once it took them.
const QByteArray kMagic("ZEPHYRA\x01", 8);
const QByteArray kAck("OK\n");
constexpr int kHeaderSize = 8 + 4;
// Far more than any list of paths a file manager passes; a longer claim is not read.
constexpr quint32 kMaxPayload = 4u << 20;
// A connection that sends nothing complete within this time is dropped.
constexpr int kStalledMs = 5000;

QByteArray encode(const QStringList& files) {
  QByteArray payload;
  for (const QString& f : files) {
    payload += QFile::encodeName(f);  // the path's bytes as the file system has them
    payload += '\0';
  }
  QByteArray frame = kMagic;
  const quint32 n = static_cast<quint32>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  return frame + payload;
}

quint32 lengthAt(const QByteArray& b, int at) {
  quint32 n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(b[at + i]);
  return n;
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent) : QObject(parent), name_(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

QString SingleInstance::ServerNameFor(const std::string& settingsPath) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(settingsPath), QCryptographicHash::Sha256).toHex().left(16);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
    return runtime + QStringLiteral("/zephyra-") + QString::fromLatin1(digest) + QStringLiteral(".socket");
  // No session folder: a name in the temporary folder that carries the user.
  return QStringLiteral("zephyra-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

std::string SingleInstance::SettingsPathOfThisProgram(const QString& programDir) {
  // The same choice as the host's settingsPath() and configDirectory(), made before the host
  // (and its MIDI devices) exists.
  const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
  const QString portable = dir + QStringLiteral("/ZEPHYRA.INI");
  if (QFileInfo(portable).isFile()) return portable.toStdString();
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return (base + QStringLiteral("/zephyra/ZEPHYRA.INI")).toStdString();
}

bool SingleInstance::SocketPresent(const QString& serverName) {
  // A bare name is a socket in the temporary folder (as QLocalServer places it).
  const QString path = QDir::isAbsolutePath(serverName) ? serverName : QDir::tempPath() + QLatin1Char('/') + serverName;
  return QFileInfo::exists(path);
}

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) {
  QLocalSocket s;
  s.connectToServer(name_);
  if (!s.waitForConnected(timeoutMs)) {
    error_ = s.errorString();
    return false;
  }
  s.write(encode(files));
  if (!s.waitForBytesWritten(timeoutMs)) {
    error_ = s.errorString();
    return false;
  }
  QByteArray answer;
  while (answer.size() < kAck.size()) {
    if (!s.waitForReadyRead(timeoutMs)) {
      error_ = QStringLiteral("the running Zephyra did not answer");
      return false;
    }
    answer += s.readAll();
  }
  if (!answer.startsWith(kAck)) {
    error_ = QStringLiteral("the running Zephyra gave an unexpected answer");
    return false;
  }
  return true;
}

bool SingleInstance::listen() {
  if (server_) return server_->isListening();
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] { takeConnection(); });
  if (server_->listen(name_)) return true;
  if (server_->serverError() == QAbstractSocket::AddressInUseError) {
    // Either an instance that started at the same moment, or the socket of one that crashed.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) {
      probe.abort();
      error_ = QStringLiteral("another Zephyra is starting");
      delete server_;
      server_ = nullptr;
      return false;
    }
    QLocalServer::removeServer(name_);
    if (server_->listen(name_)) return true;
  }
  error_ = server_->errorString();
  delete server_;
  server_ = nullptr;
  return false;
}

void SingleInstance::takeConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(kStalledMs, s, [s] { s->abort(); });
    s->setProperty("zephyraFrame", QByteArray());
    if (s->bytesAvailable() > 0) readFrom(s);
  }
}

void SingleInstance::readFrom(QLocalSocket* s) {
  QByteArray frame = s->property("zephyraFrame").toByteArray() + s->readAll();
  if (frame.size() >= kMagic.size() && !frame.startsWith(kMagic)) {
    s->abort();
    return;
  }
  if (frame.size() < kHeaderSize) {
    s->setProperty("zephyraFrame", frame);
    return;
  }
  const quint32 n = lengthAt(frame, kMagic.size());
  if (n > kMaxPayload) {
    s->abort();
    return;
  }
  if (frame.size() < kHeaderSize + static_cast<qsizetype>(n)) {
    s->setProperty("zephyraFrame", frame);
    return;
  }
  s->setProperty("zephyraFrame", QByteArray());
  std::vector<std::string> files;
  const QByteArray payload = frame.mid(kHeaderSize, static_cast<qsizetype>(n));
  for (const QByteArray& part : payload.split('\0'))
    if (!part.isEmpty()) files.push_back(part.toStdString());
  s->write(kAck);
  s->flush();
  s->disconnectFromServer();
  // The files are opened after this socket's handler has returned: opening asks questions in
  // message boxes, which must not run inside it.
  QPointer<SingleInstance> self(this);
  QTimer::singleShot(0, this, [self, files] {
    if (self && self->onFiles) self->onFiles(files);
  });
}

}  // namespace zephyra::platform
