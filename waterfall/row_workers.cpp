/*
 * Keeps its threads alive between jobs. Start publishes a job under the mutex with a new
 * generation number, each thread in Work copies it and runs its part unlocked, and the last part
 * to finish wakes Wait.
 */
#include "row_workers.h"

#include <algorithm>

#include "unfinished_file_watch.h"

RowWorkers::RowWorkers(unsigned threads) : parts_(std::max(1u, threads)) {
  if (parts_ == 1) return;
  threads_.reserve(parts_);
  // The ending signals are left to the thread that writes the image.
  const unfinished_file::EndingSignalsHeld held;
  for (unsigned part = 0; part < parts_; ++part) threads_.emplace_back([this, part] { Work(part); });
}

RowWorkers::~RowWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RowWorkers::Start(Job job) {
  if (threads_.empty()) return job(0, 1);
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    running_ = parts_;
    ++generation_;
  }
  started_.notify_all();
}

void RowWorkers::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return running_ == 0; });
}

void RowWorkers::Work(unsigned part) {
  // Matches the first value of generation_, so a thread that gets here only after Start still sees
  // 1 against 0 and runs the job.
  unsigned seen = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    job(part, parts_);
    std::lock_guard lock(mutex_);
    if (--running_ == 0) finished_.notify_all();
  }
}
