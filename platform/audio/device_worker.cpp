#include "device_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

struct DeviceWorker::Shared {
  std::recursive_mutex* const between;  // held while a task or its clean-up runs, if any
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> task;
  std::function<void()> ifLate;
  bool running = false;   // a task has been handed over and has not ended
  bool late = false;      // its caller stopped waiting
  bool stopping = false;  // the owner is gone: end the thread
  unsigned long ended = 0;

  void Holding(const std::function<void()>& f) {
    if (!between) return f();
    std::lock_guard hold(*between);
    f();
  }

  void Loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return task || stopping; });
      if (!task) return;
      auto current = std::move(task);
      task = nullptr;
      lock.unlock();
      Holding(current);
      lock.lock();
      if (late && ifLate) {
        auto cleanUp = std::move(ifLate);
        lock.unlock();
        Holding(cleanUp);
        lock.lock();
      }
      ifLate = nullptr;
      running = false;
      late = false;
      ++ended;
      changed.notify_all();
    }
  }
};

DeviceWorker::DeviceWorker(std::recursive_mutex* shared) : shared_(std::make_shared<Shared>(shared)) {
  // The thread shares the state, so a task still running when the owner goes
  // finds it intact.
  std::thread([shared = shared_] {
    pthread_setname_np(pthread_self(), "device-worker");  // as tools and tests see it
    shared->Loop();
  }).detach();
}

DeviceWorker::~DeviceWorker() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
}

DeviceWorker::Outcome DeviceWorker::Run(std::function<void()> task, std::chrono::milliseconds limit,
                                        std::function<void()> ifLate) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->running) return Outcome::Busy;
  shared_->task = std::move(task);
  shared_->ifLate = std::move(ifLate);
  shared_->running = true;
  const unsigned long ticket = shared_->ended + 1;
  shared_->changed.notify_all();
  if (shared_->changed.wait_for(lock, limit, [&] { return shared_->ended >= ticket; })) return Outcome::Done;
  shared_->late = true;
  return Outcome::TimedOut;
}

bool DeviceWorker::Busy() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}
