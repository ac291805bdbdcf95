#pragma once
// Watches the collection's folders (and every folder below them) while the collection window is
// open, so that it can bring itself up to date when tone files come, change, move or go. Linux's
// inotify, on a thread of its own; a folder made later is watched from then on. What counts: a
// tone file (.syx, .mid, .smf, any case) written, moved in or out or deleted, and folders made,
// moved or deleted (their tone files come and go with them). Other files (the collection's own
// database, anything else) do not. Symbolic links to folders are not followed, as the index
// does not follow them.
//
// `changed` is called on the watch thread, once per burst of events read together; the caller
// hands it to its own thread and waits a moment for the burst to end (debounce).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zephyra::collection {

class FolderWatch {
 public:
  explicit FolderWatch(std::function<void()> changed);
  // Stops the thread.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The folders to watch (each with its subfolders); replaces the earlier ones. The folders are
  // walked on the watch thread. False when inotify is not available (nothing is watched then).
  bool watch(std::vector<std::string> folders);
  // Folders watched now (tests: the walk is done when it is as many as expected).
  int watchedCount() const { return count_.load(); }

 private:
  void loop();
  void addTree(const std::string& dir);  // watch thread
  void clear();                          // watch thread

  std::function<void()> changed_;
  int fd_ = -1;     // inotify
  int wake_ = -1;   // eventfd: new folders or the end
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> wanted_;  // under mutex_
  bool newFolders_ = false;          // under mutex_
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::unordered_map<int, std::string> dirs_;  // watch descriptor -> folder (watch thread)
};

}  // namespace zephyra::collection
