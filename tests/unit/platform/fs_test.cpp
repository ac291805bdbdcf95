// The POSIX file system: classic error numbers and texts, atomic saving, listings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/fs.h"
#include "test_support.h"

namespace zephyra::platform {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of a folder, hidden ones included (to see a temporary file left behind).
std::vector<std::string> allEntries(const std::string& dir) {
  std::vector<std::string> v;
  for (auto& e : stdfs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

class PosixFs : public ::testing::Test {
 protected:
  PosixFileSystem fs;
  TempDir tmp;
};

TEST_F(PosixFs, FailuresGiveTheirClassicNumberAndText) {
  put(tmp.file("plain"), "x");
  stdfs::create_directory(tmp.file("full"));
  put(tmp.file("full/inside.syx"), "x");
  stdfs::create_directory(tmp.file("empty"));

  struct Case {
    const char* what;
    std::function<FsError()> op;
    int number;
    const char* text;
  };
  const Case cases[] = {
      {"missing file", [&] { return fs.readFile(tmp.file("nope.syx")).error; }, 53, "File not found"},
      {"file in a missing folder", [&] { return fs.readFile(tmp.file("gone/x.syx")).error; }, 76, "Path not found"},
      {"empty name", [&] { return fs.readFile("").error; }, 52, "Bad file name or number"},
      {"name with a NUL", [&] { return fs.readFile(tmp.file(std::string("a\0b", 3))).error; }, 52,
       "Bad file name or number"},
      {"name too long", [&] { return fs.readFile(tmp.file(std::string(300, 'a'))).error; }, 52,
       "Bad file name or number"},
      {"folder not empty", [&] { return fs.removeDir(tmp.file("full")); }, 75, "Path/File access error"},
      {"remove a missing folder", [&] { return fs.removeDir(tmp.file("gone")); }, 76, "Path not found"},
      {"make an existing folder", [&] { return fs.makeDir(tmp.file("empty")); }, 75, "Path/File access error"},
      {"make a folder in a missing one", [&] { return fs.makeDir(tmp.file("gone/sub")); }, 76, "Path not found"},
      {"read a folder", [&] { return fs.readFile(tmp.file("empty")).error; }, 75, "Path/File access error"},
      {"delete a folder", [&] { return fs.deleteFile(tmp.file("empty")); }, 75, "Path/File access error"},
      {"delete a missing file", [&] { return fs.deleteFile(tmp.file("nope")); }, 53, "File not found"},
      {"parent is a regular file", [&] { return fs.readFile(tmp.file("plain/x.syx")).error; }, 75,
       "Path/File access error"},
      // Even root may not delete a file of the kernel's process file system.
      {"file nobody may delete", [&] { return fs.deleteFile("/proc/version"); }, 70, "Permission denied"},
      {"list a missing folder", [&] { return fs.listFiles(tmp.file("gone"), "*.syx").error; }, 76,
       "Path not found"},
      {"change into a missing folder", [&] { return fs.setCurrentDir(tmp.file("gone")); }, 76, "Path not found"},
  };
  for (const Case& c : cases) {
    FsError e = c.op();
    EXPECT_EQ(e.number, c.number) << c.what;
    EXPECT_EQ(e.text, c.text) << c.what;
  }
  EXPECT_TRUE(fs.dirExists(tmp.file("full"))) << "a failed removal keeps the folder";
  EXPECT_EQ(get(tmp.file("full/inside.syx")), "x");
}

TEST(FileSystemErrors, ErrnoAndTextTable) {
  const std::pair<int, int> map[] = {{ENOENT, 53}, {EACCES, 70}, {EPERM, 70},   {EROFS, 70},
                                     {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},   {ENAMETOOLONG, 52},
                                     {EINVAL, 52}, {EILSEQ, 52}, {ENOTEMPTY, 75}, {EEXIST, 75},
                                     {EISDIR, 75}, {ENOTDIR, 75}, {EIO, 68},    {ENXIO, 68},
                                     {ENODEV, 68}, {ENOMEM, 7},  {ELOOP, 75}};
  for (auto [err, number] : map) EXPECT_EQ(FileSystem::fromErrno(err).number, number) << "errno " << err;
  EXPECT_FALSE(FileSystem::fromErrno(0));

  EXPECT_EQ(FileSystem::errorText(61), "Disk full");
  EXPECT_EQ(FileSystem::errorText(68), "Device unavailable");
  EXPECT_EQ(FileSystem::errorText(7), "Out of memory");
  EXPECT_EQ(FileSystem::errorText(11), "Division by zero");
  EXPECT_EQ(FileSystem::errorText(1234), "Application-defined or object-defined error");
}

using test::AsOtherUser;

TEST_F(PosixFs, FilesTheUserMayNotTouchGivePermissionDenied) {
  put(tmp.file("locked.syx"), "secret");
  ::chmod(tmp.file("locked.syx").c_str(), 0000);
  stdfs::create_directory(tmp.file("ro"));
  put(tmp.file("ro/tone.syx"), "old tone");
  ::chmod(tmp.file("ro").c_str(), 0555);
  ::chmod(tmp.path().c_str(), 0755);

  EXPECT_EQ(AsOtherUser([&] { return fs.readFile(tmp.file("locked.syx")).error.number; }), 70);
  EXPECT_EQ(AsOtherUser([&] { return fs.writeFileAtomic(tmp.file("ro/tone.syx"), bytesOf("new")).number; }), 70);
  EXPECT_EQ(AsOtherUser([&] { return fs.deleteFile(tmp.file("ro/tone.syx")).number; }), 70);
  EXPECT_EQ(get(tmp.file("ro/tone.syx")), "old tone");
  EXPECT_EQ(allEntries(tmp.file("ro")), std::vector<std::string>{"tone.syx"});
  ::chmod(tmp.file("ro").c_str(), 0755);  // so that the folder can be cleared away
}

// The status call: kind and size without reading, the real error of a path it may not see.
TEST_F(PosixFs, FileInfoTellsKindSizeAndWhyAPathCannotBeSeen) {
  put(tmp.file("a.syx"), "12345");
  put(tmp.file("locked.syx"), "secret");
  ::chmod(tmp.file("locked.syx").c_str(), 0000);
  stdfs::create_directory(tmp.file("closed"));
  put(tmp.file("closed/in.syx"), "x");
  ::chmod(tmp.file("closed").c_str(), 0700);
  ::chmod(tmp.path().c_str(), 0755);

  const FileInfo file = fs.fileInfo(tmp.file("a.syx"));
  EXPECT_FALSE(file.error);
  EXPECT_TRUE(file.isFile);
  EXPECT_EQ(file.size, 5u);
  EXPECT_TRUE(fs.fileInfo(tmp.path()).isDir);
  struct Case {
    std::string path;
    int number;
  } missing[] = {{tmp.file("nope.syx"), 53}, {tmp.file("gone/x.syx"), 76}, {tmp.file("a.syx/x"), 76}, {"", 52}};
  for (const Case& c : missing) {
    const FileInfo info = fs.fileInfo(c.path);
    EXPECT_EQ(info.error.number, c.number) << c.path;
    EXPECT_FALSE(info.isFile || info.isDir) << c.path;
  }
  // Another user sees the locked file (and its size) but may not read it; a folder that may not
  // be searched hides its files with "Permission denied", not "File not found".
  EXPECT_EQ(AsOtherUser([&] {
              const FileInfo info = fs.fileInfo(tmp.file("locked.syx"));
              return !info.error && info.isFile && info.size == 6 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(AsOtherUser([&] { return fs.readFile(tmp.file("locked.syx")).error.number; }), 70);
  EXPECT_EQ(AsOtherUser([&] { return fs.fileInfo(tmp.file("closed/in.syx")).error.number; }), 70);
}

TEST_F(PosixFs, AReadOnlyFileInAWritableFolderIsNotReplaced) {
  // The folder would allow the rename over the file; the file's own permission must still count.
  stdfs::create_directory(tmp.file("rw"));
  ::chmod(tmp.file("rw").c_str(), 0777);
  ::chmod(tmp.path().c_str(), 0755);
  put(tmp.file("rw/tone.syx"), "old tone");
  put(tmp.file("rw/open.syx"), "open tone");
  ::chmod(tmp.file("rw/tone.syx").c_str(), 0444);
  if (::geteuid() == 0) {  // the files belong to the user the save runs as
    ASSERT_EQ(::chown(tmp.file("rw/tone.syx").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(tmp.file("rw/open.syx").c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(AsOtherUser([&] { return fs.writeFileAtomic(tmp.file("rw/tone.syx"), bytesOf("new")).number; }), 70);
  EXPECT_EQ(get(tmp.file("rw/tone.syx")), "old tone");
  EXPECT_EQ(stdfs::status(tmp.file("rw/tone.syx")).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
  // A writable file beside it is replaced as usual; no temporary file stays behind.
  EXPECT_EQ(AsOtherUser([&] { return fs.writeFileAtomic(tmp.file("rw/open.syx"), bytesOf("new")).number; }), 0);
  EXPECT_EQ(get(tmp.file("rw/open.syx")), "new");
  EXPECT_EQ(allEntries(tmp.file("rw")), (std::vector<std::string>{"open.syx", "tone.syx"}));
}

TEST_F(PosixFs, AtomicWriteReplacesTheFileAndKeepsItsPermissions) {
  put(tmp.file("tone.syx"), "old contents that are longer");
  ::chmod(tmp.file("tone.syx").c_str(), 0640);
  Bytes data{0xF0, 0x41, 0x00, 0xFF, 0xF7};
  EXPECT_FALSE(fs.writeFileAtomic(tmp.file("tone.syx"), data));
  EXPECT_EQ(fs.readFile(tmp.file("tone.syx")).data, data);
  EXPECT_EQ(stdfs::status(tmp.file("tone.syx")).permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);

  // A new, empty file; a save through a link writes the file it names and keeps the link.
  EXPECT_FALSE(fs.writeFileAtomic(tmp.file("empty.syx"), {}));
  EXPECT_TRUE(fs.fileExists(tmp.file("empty.syx")));
  EXPECT_TRUE(fs.readFile(tmp.file("empty.syx")).data.empty());
  stdfs::create_symlink("tone.syx", tmp.file("link.syx"));
  EXPECT_FALSE(fs.writeFileAtomic(tmp.file("link.syx"), bytesOf("via link")));
  EXPECT_TRUE(stdfs::is_symlink(tmp.file("link.syx")));
  EXPECT_EQ(get(tmp.file("tone.syx")), "via link");

  EXPECT_EQ(allEntries(tmp.path()), (std::vector<std::string>{"empty.syx", "link.syx", "tone.syx"}))
      << "no temporary file is left behind";
}

TEST_F(PosixFs, FailedAtomicWriteLeavesTheOldFileAsItWas) {
  const std::string old = "F0 old tone F7 \x00\xFF with bytes";
  put(tmp.file("tone.syx"), old);

  // A real write failure from the kernel: the file size limit makes write() fail (EFBIG), the
  // same way a full disk does midway through a save.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FsError e = fs.writeFileAtomic(tmp.file("tone.syx"), Bytes(100000, 0x55));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(e.number, 61);
  EXPECT_EQ(e.text, "Disk full");
  EXPECT_EQ(get(tmp.file("tone.syx")), old);
  EXPECT_EQ(allEntries(tmp.path()), std::vector<std::string>{"tone.syx"}) << "the temporary file is removed";

  // The target is a folder, or its folder is missing, or the name is bad: nothing changes.
  stdfs::create_directory(tmp.file("folder.syx"));
  put(tmp.file("folder.syx/keep"), "k");
  EXPECT_EQ(fs.writeFileAtomic(tmp.file("folder.syx"), bytesOf("x")).number, 75);
  EXPECT_EQ(get(tmp.file("folder.syx/keep")), "k");
  EXPECT_EQ(fs.writeFileAtomic(tmp.file("gone/tone.syx"), bytesOf("x")).number, 76);
  EXPECT_EQ(fs.writeFileAtomic(tmp.file("tone.syx/x"), bytesOf("x")).number, 75);
  EXPECT_EQ(fs.writeFileAtomic("", bytesOf("x")).number, 52);
  EXPECT_EQ(fs.writeFileAtomic(tmp.path() + "/", bytesOf("x")).number, 52);
  EXPECT_EQ(get(tmp.file("tone.syx")), old);
  EXPECT_EQ(allEntries(tmp.path()), (std::vector<std::string>{"folder.syx", "tone.syx"}));
}

// A save killed midway (here by the file size limit, whose signal ends the process as kill -9
// would) in a child process; returns the child's pid once it is gone.
pid_t saveKilledMidway(PosixFileSystem& fs, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit small {4096, 4096};
    struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)fs.writeFileAtomic(path, Bytes(100000, 0x55));
    ::_exit(0);  // not reached: the first write past the limit ends the process
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
  return pid;
}

TEST_F(PosixFs, ASaveKilledMidwayLeavesNothingBehind) {
  put(tmp.file("tone.syx"), "old tone");
  saveKilledMidway(fs, tmp.file("tone.syx"));
  EXPECT_EQ(get(tmp.file("tone.syx")), "old tone");
  EXPECT_EQ(allEntries(tmp.path()), std::vector<std::string>{"tone.syx"}) << "the unnamed file went with its process";
}

// Where there are no unnamed files, the named temporary file of a killed save stays until the
// next save into its folder or the next listing of it removes it: only files of that exact name
// pattern, and only when their process is gone.
TEST_F(PosixFs, StaleTemporaryFilesOfGoneProcessesAreRemovedOnTheNextSaveOrListing) {
  fs.unnamedTempFiles = false;
  put(tmp.file("tone.syx"), "old tone");
  const pid_t dead = saveKilledMidway(fs, tmp.file("tone.syx"));
  const std::string d = std::to_string(dead);
  const std::vector<std::string> left = allEntries(tmp.path());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].starts_with(".tone.syx." + d + ".") && left[0].ends_with(".tmp")) << left[0];

  const pid_t live = ::fork();  // a process that is still there
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string l = std::to_string(live);
  const std::vector<std::string> kept = {
      ".tone.syx." + l + ".0.1a2b.tmp",  // its process still runs
      ".tone.syx." + d + ".tmp",         // not the whole pattern
      "tone.syx." + d + ".0.1a2b.tmp",   // not hidden
      ".tone.syx." + d + ".0.1a2b.tmp.bak",
      ".tone.syx." + d + ".x.1a2b.tmp",
      ".tone.syx." + d + ".0.XYZ.tmp",
  };
  for (const std::string& name : kept) put(tmp.file(name), "x");
  put(tmp.file(".ZEPHYRA.INI." + d + ".3.ff.tmp"), "settings");
  stdfs::create_directory(tmp.file(".dir." + d + ".0.1.tmp"));  // a folder is none of them

  EXPECT_FALSE(fs.writeFileAtomic(tmp.file("other.syx"), bytesOf("new")));
  std::vector<std::string> want = kept;
  want.insert(want.end(), {".dir." + d + ".0.1.tmp", "other.syx", "tone.syx"});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(allEntries(tmp.path()), want);

  // A listing removes them too (and does not show them).
  put(tmp.file(".bank.syx." + d + ".7.0.tmp"), "x");
  EXPECT_EQ(fs.listFiles(tmp.path(), "*.syx").names, (std::vector<std::string>{"other.syx", "tone.syx"}));
  EXPECT_EQ(allEntries(tmp.path()), want);

  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

TEST_F(PosixFs, ListsFilesByPatternAndFolders) {
  for (const char* f : {"b.syx", "A.SYX", "D.Syx", "c.seq", "noext", "tone.syx.bak", ".hidden.syx"})
    put(tmp.file(f), "x");
  for (const char* d : {"sub.syx", "Zeta", "alpha", ".git"}) stdfs::create_directory(tmp.file(d));

  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"*.syx", V{"A.SYX", "b.syx", "D.Syx"}},
      {"*.SYX", V{"A.SYX", "b.syx", "D.Syx"}},
      {"*.syx; *.seq", V{"A.SYX", "b.syx", "c.seq", "D.Syx"}},
      {"*.*", V{"A.SYX", "b.syx", "c.seq", "D.Syx", "noext", "tone.syx.bak"}},
      {"?.seq", V{"c.seq"}},
      {"*.mid", V{}},
  };
  for (auto& [pattern, want] : cases) {
    ListResult r = fs.listFiles(tmp.path(), pattern);
    EXPECT_FALSE(r.error) << pattern;
    EXPECT_EQ(r.names, want) << pattern;
  }
  ListResult dirs = fs.listDirs(tmp.path());
  EXPECT_FALSE(dirs.error);
  EXPECT_EQ(dirs.names, (V{"alpha", "sub.syx", "Zeta"}));
}

TEST(Wildcard, MatchesLikeAFileListBox) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.syx", "A.SYX", true},      {"*.syx", "tone.syx.bak", false}, {"*.syx", ".syx", true},
      {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXbYY", false},       {"?", "", false},
      {"*", "", true},               {"a?c", "abc", true},             {"a?c", "ac", false},
      {"**x", "x", true},            {"*a*a", "banana", true},         {"tone?.SEQ", "TONE1.seq", true},
  };
  for (auto [pattern, name, want] : cases) EXPECT_EQ(wildcardMatch(pattern, name), want) << pattern << " / " << name;
}

TEST_F(PosixFs, ExistenceDrivesAndCurrentFolder) {
  put(tmp.file("a.syx"), "x");
  EXPECT_TRUE(fs.fileExists(tmp.file("a.syx")));
  EXPECT_FALSE(fs.fileExists(tmp.path())) << "a folder is no file";
  EXPECT_FALSE(fs.fileExists(tmp.file("b.syx")));
  EXPECT_FALSE(fs.fileExists(""));
  EXPECT_TRUE(fs.dirExists(tmp.path()));
  EXPECT_FALSE(fs.dirExists(tmp.file("a.syx")));

  auto drives = fs.drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  for (auto& d : drives) {
    EXPECT_TRUE(fs.dirExists(d)) << d;
    EXPECT_EQ(std::count(drives.begin(), drives.end(), d), 1) << d;
    EXPECT_FALSE(d.rfind("/proc", 0) == 0 || d.rfind("/sys", 0) == 0 || d.rfind("/dev", 0) == 0) << d;
  }

  const std::string before = fs.currentDir();
  EXPECT_FALSE(fs.setCurrentDir(tmp.path()));
  EXPECT_EQ(fs.currentDir(), stdfs::canonical(tmp.path()).string());
  EXPECT_FALSE(fs.setCurrentDir(before));
}

}  // namespace
}  // namespace zephyra::platform
