/*
 * Reports changes to tone files below a set of folders by running inotify on its own thread.
 * watch() only stores the list under the mutex and wakes that thread through an eventfd; loop()
 * then drops the old watches, walks the new trees and waits for events. The inotify watches and
 * dirs_ are handled by the watch thread alone, so they need no lock. One drained batch of events
 * leads to at most one call of `changed`.
 */
#include "collection/folder_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "collection/tone_key.h"

namespace zephyra::collection {

namespace fs = std::filesystem;

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write. The last three flags
// limit what is watched: directories only, no symbolic links, no events for files already
// unlinked.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                        IN_EXCL_UNLINK;

}  // namespace

FolderWatch::FolderWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Without both descriptors no thread starts, which is how watch() knows to return false.
  if (fd_ >= 0 && wake_ >= 0) thread_ = std::thread([this] { loop(); });
}

FolderWatch::~FolderWatch() {
  // Set before the wake-up, so the thread sees it when poll returns. The descriptors are closed
  // only after the join, as the thread uses them until then.
  stop_ = true;
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (wake_ >= 0) ::close(wake_);
}

bool FolderWatch::watch(std::vector<std::string> folders) {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard lock(mutex_);
    wanted_ = std::move(folders);
    newFolders_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  return true;
}

void FolderWatch::clear() {
  // Each removal queues an IN_IGNORED event. Its descriptor is no longer in dirs_ by then, so
  // count_ is not lowered twice.
  for (const auto& [wd, dir] : dirs_) ::inotify_rm_watch(fd_, wd);
  dirs_.clear();
  count_ = 0;
}

void FolderWatch::addTree(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
  const auto add = [this](const std::string& d) {
    const int wd = ::inotify_add_watch(fd_, d.c_str(), kFolderEvents);
    // inotify returns the same descriptor for a folder already watched; emplace then fails and the
    // folder is counted once.
    if (wd >= 0 && dirs_.emplace(wd, d).second) ++count_;
  };
  // Watched before its contents are listed, so a subfolder made during the walk shows up in the
  // listing or as an event.
  add(dir);
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && !stop_; it.increment(ec)) {
    std::error_code e2;
    if (it->is_symlink(e2)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(e2)) add(it->path().string());
  }
}

void FolderWatch::loop() {
  alignas(inotify_event) char buf[16384];
  while (!stop_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (stop_) break;
    if (fds[1].revents & POLLIN) {
      std::uint64_t n = 0;
      [[maybe_unused]] const auto r = ::read(wake_, &n, sizeof n);
      std::vector<std::string> folders;
      bool renew = false;
      {
        std::lock_guard lock(mutex_);
        if (newFolders_) {
          // Copied out so the walk runs without the mutex and watch() does not wait for it.
          folders = wanted_;
          newFolders_ = false;
          renew = true;
        }
      }
      if (renew) {
        clear();
        for (const std::string& f : folders) addTree(f);
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    bool any = false;
    // Reads until the non-blocking descriptor is empty, gathering the burst into one notification.
    for (;;) {
      const ssize_t len = ::read(fd_, buf, sizeof buf);
      if (len <= 0) break;
      for (ssize_t at = 0; at < len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Records vary in length: `len` name bytes follow the fixed part.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          any = true;  // events were lost: something changed
          continue;
        }
        const auto dir = dirs_.find(e->wd);
        // The kernel has dropped this watch, for instance because the folder was deleted, so only
        // the bookkeeping is left to do.
        if (e->mask & IN_IGNORED) {
          if (dir != dirs_.end()) {
            dirs_.erase(dir);
            --count_;
          }
          continue;
        }
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          any = true;
          continue;
        }
        const std::string name = e->len ? std::string(e->name) : std::string();
        if (e->mask & IN_ISDIR) {
          if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
            if (dir != dirs_.end()) addTree(dir->second + "/" + name);  // a folder that came: watched too
            any = true;
          } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
            any = true;
          }
          continue;
        }
        // A tone file created empty is not worth a look until it is written and closed.
        if (IsToneFileName(name) && !(e->mask == IN_CREATE)) any = true;
      }
    }
    if (any && changed_) changed_();
  }
}

}  // namespace zephyra::collection
