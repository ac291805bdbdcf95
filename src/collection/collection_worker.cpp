/*
 * Runs queued jobs one at a time, in order, on one thread that sleeps while the queue is empty.
 */
#include "collection/collection_worker.h"

namespace zephyra::collection {

// Started in the body because thread_ is declared before db_, which the loop uses and which must
// exist first.
CollectionWorker::CollectionWorker(Post post) : post_(std::move(post)) { thread_ = std::thread([this] { loop(); }); }

CollectionWorker::~CollectionWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  progress_.cancel = true;
  wake_.notify_all();
  thread_.join();
}

void CollectionWorker::run(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool CollectionWorker::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ || !jobs_.empty();
}

void CollectionWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Set under the lock that pops the job, so busy() sees no idle gap between them.
      running_ = true;
    }
    // Runs unlocked, so run() and busy() don't wait for the job.
    job(db_);
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
}

}  // namespace zephyra::collection
