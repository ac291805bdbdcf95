#pragma once
// The collection off the window's thread: one worker thread with its own connection runs the
// jobs in order (open, index, search, similar, edits); each job hands its result back to the
// window's thread through `post` (host.post). Indexing reports through the shared Progress,
// which the window reads from a timer, and stops at Cancel.
//
// The window never waits for the database: a job queued while another runs waits its turn on
// the worker, not on the window.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "collection/collection.h"

namespace zephyra::collection {

class CollectionWorker {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Job = std::function<void(Collection&)>;

  explicit CollectionWorker(Post post);
  // Cancels an index run, lets the job that runs end, drops the rest and joins the thread.
  ~CollectionWorker();
  CollectionWorker(const CollectionWorker&) = delete;
  CollectionWorker& operator=(const CollectionWorker&) = delete;

  // Queues a job for the worker thread.
  void run(Job job);
  // Queues a job whose result `done` receives on the window's thread.
  template <class R>
  void ask(std::function<R(Collection&)> job, std::function<void(R)> done) {
    run([this, job = std::move(job), done = std::move(done)](Collection& c) mutable {
      auto result = std::make_shared<R>(job(c));
      post_([done = std::move(done), result] { done(std::move(*result)); });
    });
  }

  Progress& progress() { return progress_; }
  // Jobs queued or running.
  bool busy() const;

 private:
  void loop();

  Post post_;
  Progress progress_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool running_ = false;  // a job runs now
  bool stop_ = false;
  std::thread thread_;
  Collection db_;  // used on the worker thread only
};

}  // namespace zephyra::collection
