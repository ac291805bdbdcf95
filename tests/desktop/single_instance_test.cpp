// The single-instance hand-over on its real sockets: a later start hands its files (and its
// launcher's start-up id and activation token) to the running one; the socket's folder is
// private; nothing goes to a socket or a peer of another user; a flood of idle connections or
// an accept that fails does not end the listening.
#include <gtest/gtest.h>

#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/qt/single_instance.h"

namespace zephyra::platform {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own (removed afterwards).
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zephyra-si-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Lets the event loop run until pred holds or the time is up.
bool pumpUntil(const std::function<bool()>& pred, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A hand-over from another thread (as a later start would do it) while this one runs the
// listener's event loop; its result once it is done.
bool handOverWhilePumping(const std::string& path, const HandOver& h, int timeoutMs = 2000) {
  std::atomic<int> result{-1};
  std::thread later([&] {
    SingleInstance second(path);
    result = second.handOver(h, timeoutMs) ? 1 : 0;
  });
  pumpUntil([&] { return result.load() >= 0; }, timeoutMs + 2000);
  later.join();
  return result == 1;
}

int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(HandOverSocket, ALaterStartHandsItsFilesAndTokensToTheRunningOne) {
  TempDir dir;
  ::chmod(dir.path.c_str(), 0700);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path.c_str());
  const std::string path = SingleInstance::SocketPathFor("/home/ann/.config/zephyra/ZEPHYRA.INI");
  ASSERT_EQ(fs::path(path).parent_path(), dir.path);
  SingleInstance first(path);
  ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::vector<HandOver> got;
  first.onHandOver = [&](const HandOver& h) { got.push_back(h); };

  const HandOver h{{"/home/ann/Tones/bass.syx", "/home/ann/a b\ttab.seq"}, "kde-123_TIME4567", "token-xyz"};
  ASSERT_TRUE(handOverWhilePumping(path, h));
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], h);
  ASSERT_TRUE(handOverWhilePumping(path, HandOver{}));  // a start without files: raise the window
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
  EXPECT_TRUE(got[1].files.empty());

  // A second listener on the same socket refuses; a socket left behind by a crash is taken over.
  SingleInstance rival(path);
  EXPECT_FALSE(rival.listen());
}

TEST(HandOverSocket, ASocketLeftBehindIsTakenOverAndRemovedAtTheEnd) {
  TempDir dir;
  const std::string path = (dir.path / "zephyra-test.socket").string();
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the file stays, nobody listens: a crashed instance's
  }
  {
    SingleInstance first(path);
    ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
    EXPECT_TRUE(SingleInstance::SocketPresent(path));
  }
  EXPECT_FALSE(SingleInstance::SocketPresent(path));
}

// Without XDG_RUNTIME_DIR (or with one that is not private) the socket goes into a folder of the
// user's own, made with mode 0700; a folder of that name that is not private is refused.
TEST(HandOverSocket, WithoutARuntimeFolderTheSocketGoesIntoAPrivateFolder) {
  TempDir base;
  ::chmod(base.path.c_str(), 0755);
  const std::string own = (base.path / ("zephyra-" + std::to_string(::geteuid()))).string();
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string path = SingleInstance::SocketPathFor("/x/ZEPHYRA.INI", nullptr, base.path.string());
    EXPECT_EQ(fs::path(path).parent_path().string(), own);
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", base.path.c_str());  // open to others: not used
    EXPECT_EQ(fs::path(SingleInstance::SocketPathFor("/x/ZEPHYRA.INI", nullptr, base.path.string())).parent_path(),
              fs::path(own));
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ::chmod(own.c_str(), 0755);  // someone opened it (or made it first)
  std::string why;
  EXPECT_EQ(SingleInstance::SocketPathFor("/x/ZEPHYRA.INI", &why, base.path.string()), "");
  EXPECT_NE(why.find("not a private folder"), std::string::npos) << why;
  ::rmdir(own.c_str());
  ASSERT_EQ(::symlink(base.path.c_str(), own.c_str()), 0);  // a link to a folder is no folder of ours
  EXPECT_EQ(SingleInstance::SocketPathFor("/x/ZEPHYRA.INI", nullptr, base.path.string()), "");
}

// Another local user: a socket of theirs in the place gets no files, and their connections to
// ours are closed unread. (Needs root to act as another user.)
TEST(HandOverSocket, NothingGoesToOrComesFromAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t nobody = 65534;
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);  // reachable for the other user, to test the checks behind it
  const std::string path = (dir.path / "zephyra-test.socket").string();

  {  // their socket: a hand-over does not even connect
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    SingleInstance victim(path);
    EXPECT_FALSE(victim.handOver(HandOver{{"/home/ann/secret.syx"}, {}, {}}, 500));
    EXPECT_NE(victim.errorString().toStdString().find("not a socket of this user"), std::string::npos);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    EXPECT_LT(::accept(fd, nullptr, nullptr), 0) << "the hand-over connected";
    ::close(fd);
    ::unlink(path.c_str());
  }

  // their connection to our socket: closed without an answer, nothing handed over.
  SingleInstance first(path);
  ASSERT_TRUE(first.listen());
  ::chmod(path.c_str(), 0777);
  int handed = 0;
  first.onHandOver = [&](const HandOver&) { ++handed; };
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) std::_Exit(3);
    const int fd = connectTo(path);
    if (fd < 0) std::_Exit(4);
    const std::string frame = EncodeHandOver(HandOver{{"/tmp/theirs.syx"}, {}, {}});
    // The server may close the connection before the frame is out: refused all the same.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
      std::_Exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
    char answer[4];
    const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    std::_Exit(n > 0 ? 1 : 0);  // 0: closed unanswered
  }
  int status = -1;
  ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  QCoreApplication::processEvents();
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(first.openConnections(), 0);
}

// Idle connections are held for a moment only and at most a few at once, and an accept that
// fails (no descriptor left) does not end the listening: a later start still gets through.
TEST(HandOverSocket, IdleConnectionsAndFailedAcceptsDoNotEndTheListening) {
  TempDir dir;
  const std::string path = (dir.path / "zephyra-test.socket").string();
  SingleInstance first(path);
  ASSERT_TRUE(first.listen());
  int handed = 0;
  first.onHandOver = [&](const HandOver&) { ++handed; };

  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(connectTo(path));
    QCoreApplication::processEvents();
  }
  pumpUntil([&] { return false; }, 200);
  EXPECT_EQ(first.openConnections(), SingleInstance::MaxConnections);
  EXPECT_TRUE(pumpUntil([&] { return first.openConnections() == 0; }, SingleInstance::HoldMs + 1000))
      << "idle connections are not dropped";
  for (int fd : idle) ::close(fd);
  EXPECT_TRUE(handOverWhilePumping(path, HandOver{{"/a.syx"}, {}, {}}));

  // No descriptor left for the accept: the connection waits, and is taken once there is one.
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  int open = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++open;
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(open + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> filler;  // every descriptor taken ...
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  ASSERT_FALSE(filler.empty());
  ::close(filler.back());  // ... but the one for the connection
  filler.pop_back();
  const int waiting = connectTo(path);
  ASSERT_GE(waiting, 0);
  pumpUntil([&] { return false; }, 300);  // accept fails with EMFILE meanwhile
  EXPECT_EQ(first.openConnections(), 0);
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  ::close(waiting);
  EXPECT_TRUE(handOverWhilePumping(path, HandOver{{"/b.syx"}, {}, {}}));
  EXPECT_TRUE(pumpUntil([&] { return handed == 2; }));
  EXPECT_TRUE(SingleInstance::SocketPresent(path));
}

}  // namespace
}  // namespace zephyra::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
