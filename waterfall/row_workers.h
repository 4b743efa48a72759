// A few threads that share out one job at a time: each runs it for its own
// part, and Wait returns once every part is done. With one thread the job
// runs in Start itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowWorkers {
 public:
  using Job = std::function<void(unsigned part, unsigned parts)>;

  explicit RowWorkers(unsigned threads);
  ~RowWorkers();
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  unsigned Parts() const { return parts_; }
  // Starts job on every part; the previous job must have been waited for.
  void Start(Job job);
  void Wait();

 private:
  void Work(unsigned part);

  unsigned parts_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable started_, finished_;
  Job job_;
  unsigned generation_ = 0;  // counts the jobs started
  unsigned running_ = 0;     // parts of the current job not yet done
  bool stopping_ = false;
};
