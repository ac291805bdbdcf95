/*
 * Lets a later start of the program pass its request to the one already running, over a Unix
 * stream socket. handOver is the sending side and blocks, with one deadline for all its waits;
 * listen sets up the receiving side, which socket notifiers drive from the Qt event loop. There
 * acceptPending turns each admitted connection into a Client, readFrom gathers its bytes until
 * they decode as a whole frame, and onHandOver runs in a later turn of the loop. Clients leave
 * clients_ through drop, whether they are served, broken or found stale by the sweep timer.
 */
#include "hosts/qt/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zephyra::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A folder only this user can enter: a real folder (no link), owned by this user, no access for
// the group or others.
bool privateFolder(const std::string& path) {
  // lstat looks at the link itself, so a link to a private folder fails S_ISDIR. The mask 077
  // covers group and others: mode 0700 passes, 0750 does not.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// A path that does not fit is refused, not cut short, since a shortened one would name another
// socket. The size check leaves room for at least one zero byte from the memset, which ends the
// string.
bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// The user at the other end as the kernel recorded it, not as the peer claims. Callers must check
// ok as well: after a failed call the zeroed cred would read as uid 0.
uid_t peerUid(int fd, bool& ok) {
  ucred cred{};
  socklen_t len = sizeof cred;
  ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
  return cred.uid;
}

// Never negative, because poll takes a negative time-out as "wait for ever". A deadline that has
// passed gives 0, which makes poll just look once.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until the deadline: false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  // The time left is worked out anew on each pass, so signals that interrupt poll do not stretch
  // the deadline.
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, remainingMs(deadline));
    // Also true when poll reports an error or a hang-up; the caller's next socket call then brings
    // out the failure.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads errno, so it must be called before anything else that may change it.
QString errnoText(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

}  // namespace

// One accepted connection. The descriptor doubles as the key by which readFrom and drop find it,
// and the deadline is fixed at accept: bytes that trickle in do not extend it.
struct SingleInstance::Client {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  Clock::time_point deadline;
  std::string frame;
};

SingleInstance::SingleInstance(std::string socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  while (!clients_.empty()) drop(clients_.back()->fd);
  // Only the instance that listens removes the socket file. A process that merely handed over
  // still has -1 here and leaves the running one's socket alone.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
}

// The digest is taken from the path's text, so two spellings of one file give two sockets. Cutting
// it to 16 hex digits keeps the name at 32 characters whatever the settings path is: with
// /tmp/zephyra-1000 (17) the whole is 49, well within a socket address.
std::string SingleInstance::SocketPathFor(const std::string& settingsPath, std::string* why,
                                          const std::string& tempBase) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(settingsPath), QCryptographicHash::Sha256).toHex().left(16);
  const std::string name = "/zephyra-" + digest.toStdString() + ".socket";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, relative or non-private folder is no error here; the fallback below is used instead.
  if (runtime && runtime[0] == '/' && privateFolder(runtime)) return runtime + name;
  // No private session folder: one of the user's own in /tmp, whose name others can know but not
  // take over (a folder of that name that is not this user's private one is refused).
  const std::string dir = tempBase + "/zephyra-" + std::to_string(::geteuid());
  // EEXIST is the normal case after the first run, so it goes on to the check below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = dir + ": " + std::strerror(errno);
    return {};
  }
  // Needed even though mkdir asked for 0700: the folder may have been there before, made by
  // someone else or as a link.
  if (!privateFolder(dir)) {
    if (why) *why = dir + " is not a private folder of this user";
    return {};
  }
  return dir + name;
}

std::string SingleInstance::SettingsPathOfThisProgram(const QString& programDir) {
  // The same choice as the host's settingsPath() and configDirectory(), made before the host
  // (and its MIDI devices) exists.
  const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
  const QString portable = dir + QStringLiteral("/ZEPHYRA.INI");
  if (QFileInfo(portable).isFile()) return portable.toStdString();
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset; otherwise the result would depend on the folder
  // the program was started from.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return (base + QStringLiteral("/zephyra/ZEPHYRA.INI")).toStdString();
}

// Looks only for an entry at the path and connects to nothing. Whether it is a socket and somebody
// answers is found out by handOver.
bool SingleInstance::SocketPresent(const std::string& socketPath) {
  struct stat st {};
  return !socketPath.empty() && ::lstat(socketPath.c_str(), &st) == 0;
}

// The deadline is set once and shared by all waits: if connecting takes 1000 of 3000 ms, sending
// and the answer have 2000 ms left together.
bool SingleInstance::handOver(const HandOver& h, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un addr{};
  if (!fillAddress(path_, addr)) {
    error_ = QStringLiteral("no socket for the hand-over");
    return false;
  }
  // Only to a socket of this user: another user's socket in its place gets nothing.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0) {
    error_ = errnoText("no running Zephyra");
    return false;
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
    error_ = QStringLiteral("%1 is not a socket of this user").arg(QString::fromStdString(path_));
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = errnoText("socket");
    return false;
  }
  // Closes the descriptor on every return below, the successful one included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) {
      error_ = errnoText("connect");
      return false;
    }
    // A full queue (the listener is busy): wait for it to take the connection.
    if (!waitFor(fd, POLLOUT, deadline)) {
      error_ = QStringLiteral("the running Zephyra did not take the connection");
      return false;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
      errno = soError;
      error_ = errnoText("connect");
      return false;
    }
  }
  bool known = false;
  // The check above covers the owner of the file; this one covers the process behind it, and it
  // comes before any byte of the frame is sent.
  if (peerUid(fd, known) != ::geteuid() || !known) {
    error_ = QStringLiteral("the program on %1 runs as another user").arg(QString::fromStdString(path_));
    return false;
  }
  const std::string frame = EncodeHandOver(h);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // A send may take only part of the frame, so the next one starts at the offset reached.
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE could end
    // this process.
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline)) continue;
    error_ = QStringLiteral("the running Zephyra did not take the files");
    return false;
  }
  std::string answer;
  // The answer may come in pieces. A close by the other side (n == 0) ends in the error below,
  // which is also what a frame the listener found invalid leads to, as it is dropped without an
  // answer.
  while (answer.size() < HandOverAck.size()) {
    char buf[16];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      answer.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline)) continue;
    error_ = QStringLiteral("the running Zephyra did not answer");
    return false;
  }
  if (answer.compare(0, HandOverAck.size(), HandOverAck) != 0) {
    error_ = QStringLiteral("the running Zephyra gave an unexpected answer");
    return false;
  }
  // True means received, not opened: the listener answers before its onHandOver runs.
  return true;
}

bool SingleInstance::listen() {
  if (listenFd_ >= 0) return true;
  sockaddr_un addr{};
  if (!fillAddress(path_, addr)) {
    error_ = QStringLiteral("no socket path");
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = errnoText("socket");
    return false;
  }
  // bind creates the socket file and fails with EADDRINUSE if the path exists, even when no
  // process listens on it any more.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      error_ = errnoText("bind");
      ::close(fd);
      return false;
    }
    // Either an instance that started at the same moment, or the socket of one that crashed.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A full queue (EAGAIN) proves a listener just as a successful connect does; a leftover file
    // refuses the connection.
    const bool alive = probe >= 0 && (::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ||
                                      errno == EAGAIN || errno == EINPROGRESS);
    // A listener that was reached sees this as a connection closed without data, and its readFrom
    // drops it.
    if (probe >= 0) ::close(probe);
    if (alive) {
      error_ = QStringLiteral("another Zephyra is starting");
      ::close(fd);
      return false;
    }
    ::unlink(path_.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error_ = errnoText("bind");
      ::close(fd);
      return false;
    }
  }
  ::chmod(path_.c_str(), 0600);
  // Connections are refused until this call, so the file's mode is already set when the first one
  // can get in.
  if (::listen(fd, Backlog) != 0) {
    error_ = errnoText("listen");
    ::close(fd);
    ::unlink(path_.c_str());
    return false;
  }
  // Set only now that everything has worked, since the destructor takes it as leave to remove the
  // socket file.
  listenFd_ = fd;
  listener_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listener_, &QSocketNotifier::activated, this, [this] { acceptPending(); });
  sweep_ = new QTimer(this);
  // Every 250 ms, so a silent client goes about 1000 to 1250 ms after it was accepted. The timer
  // starts with the first client, not here.
  sweep_->setInterval(HoldMs / 4);
  connect(sweep_, &QTimer::timeout, this, [this] { dropStale(); });
  return true;
}

// Takes connections until the queue is empty (EAGAIN), as one activation may stand for several.
void SingleInstance::acceptPending() {
  for (;;) {
    const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors or memory for now: the connection waits in the queue and listening
      // goes on; a moment's pause keeps the waiting connection from spinning this loop.
      listener_->setEnabled(false);
      QPointer<QSocketNotifier> l(listener_);
      QTimer::singleShot(100, this, [l] {
        if (l) l->setEnabled(true);
      });
      return;
    }
    bool known = false;
    const uid_t uid = peerUid(c, known);
    // With 8 clients open the next one is closed at once, and its handOver reports that no answer
    // came.
    if (!known || uid != ::geteuid() || static_cast<int>(clients_.size()) >= MaxConnections) {
      ::close(c);
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = c;
    client->deadline = Clock::now() + std::chrono::milliseconds(HoldMs);
    client->notifier = new QSocketNotifier(c, QSocketNotifier::Read, this);
    // Captures the descriptor, not the Client, so readFrom can look up whether the client still
    // exists.
    connect(client->notifier, &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
    clients_.push_back(std::move(client));
    if (!sweep_->isActive()) sweep_->start();
  }
}

// Runs each time data arrive; a frame may take several calls, and its parts collect in
// Client::frame.
void SingleInstance::readFrom(int fd) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const auto& c) { return c->fd == fd; });
  if (it == clients_.end()) return;
  Client& c = **it;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.frame.append(buf, static_cast<std::size_t>(n));
      // Bounds the memory one sender can take up: the frame passes the limit by at most one buffer
      // of 4096 bytes.
      if (c.frame.size() > HandOverHeaderSize + HandOverMaxPayload) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A sender has to keep its end open until it has the answer: a close met in this loop drops
    // the client even if its frame was whole.
    drop(fd);  // closed by the other side, or an error
    return;
  }
  HandOver h;
  switch (DecodeHandOver(c.frame, h)) {
    // The client stays, either for more data or until dropStale takes it.
    case HandOverFrame::Incomplete: return;
    case HandOverFrame::Invalid: drop(fd); return;
    case HandOverFrame::Complete: break;
  }
  // Answered before the request is acted on, so that the later start can end without waiting for
  // message boxes.
  [[maybe_unused]] const ssize_t n = ::send(fd, HandOverAck.data(), HandOverAck.size(), MSG_NOSIGNAL);
  // Destroys the Client, so c must not be used from here on.
  drop(fd);
  // The files are opened after this handler has returned: opening asks questions in message
  // boxes, which must not run inside it.
  QPointer<SingleInstance> self(this);
  QTimer::singleShot(0, this, [self, h = std::move(h)] {
    if (self && self->onHandOver) self->onHandOver(h);
  });
}

// Often called from inside the notifier's own signal (through readFrom), hence deleteLater instead
// of delete. The notifier is switched off before the close because the system may give the same
// number to the next connection. An unknown descriptor is ignored.
void SingleInstance::drop(int fd) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const auto& c) { return c->fd == fd; });
  if (it == clients_.end()) return;
  (*it)->notifier->setEnabled(false);
  (*it)->notifier->deleteLater();
  ::close(fd);
  clients_.erase(it);
  if (clients_.empty() && sweep_) sweep_->stop();
}

void SingleInstance::dropStale() {
  const auto now = Clock::now();
  // Collected first, because drop erases from clients_ and would invalidate the loop over it.
  std::vector<int> stale;
  for (const auto& c : clients_)
    if (c->deadline <= now) stale.push_back(c->fd);
  for (int fd : stale) drop(fd);
}

}  // namespace zephyra::platform
