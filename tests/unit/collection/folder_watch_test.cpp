// The collection's folders followed while the window is open: inotify on the folders and the
// folders below them, tone files only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "collection/folder_watch.h"
#include "collection_fixture.h"

namespace zephyra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits until pred holds (at most 3 s).
template <class P>
bool eventually(P pred) {
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(FolderWatch, TellsOfToneFilesThatComeChangeMoveOrGoInTheFoldersAndBelow) {
  TempDir dir;
  const std::string top = dir.file("tones");
  fs::create_directories(top + "/banks");
  fs::create_directories(dir.file("elsewhere"));
  const Bytes some(80, 0x41);  // what the files hold does not matter here
  std::atomic<int> changes{0};
  collection::FolderWatch watch([&] { ++changes; });
  ASSERT_TRUE(watch.watch({top}));
  ASSERT_TRUE(eventually([&] { return watch.watchedCount() == 2; }));

  // Not a tone file, nor a file outside the folders: nothing.
  WriteBytes(top + "/readme.txt", {1, 2, 3});
  WriteBytes(top + "/collection.db", {1, 2, 3});
  WriteBytes(dir.file("elsewhere/x.syx"), some);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(changes, 0);

  // Each of these tells (a new folder is watched from then on).
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"written", [&] { WriteBytes(top + "/a.syx", some); }},
      {"below, any case", [&] { WriteBytes(top + "/banks/B.SYX", some); }},
      {"a new folder", [&] { fs::create_directories(top + "/new/deeper"); }},
      {"in the new folder", [&] { WriteBytes(top + "/new/deeper/c.mid", some); }},
      {"moved in", [&] { fs::rename(dir.file("elsewhere/x.syx"), top + "/x.syx"); }},
      {"renamed", [&] { fs::rename(top + "/x.syx", top + "/y.syx"); }},
      {"deleted", [&] { fs::remove(top + "/a.syx"); }},
      {"a folder deleted", [&] { fs::remove_all(top + "/banks"); }},
  };
  for (const auto& c : cases) {
    std::this_thread::sleep_for(20ms);
    const int before = changes;
    c.act();
    EXPECT_TRUE(eventually([&] { return changes > before; })) << c.what;
  }
  EXPECT_TRUE(eventually([&] { return watch.watchedCount() == 3; })) << "tones, new, new/deeper";

  // Other folders: the earlier ones are no longer watched.
  ASSERT_TRUE(watch.watch({dir.file("elsewhere")}));
  ASSERT_TRUE(eventually([&] { return watch.watchedCount() == 1; }));
  std::this_thread::sleep_for(50ms);
  const int before = changes;
  WriteBytes(top + "/z.syx", some);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace zephyra::test
