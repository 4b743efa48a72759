// Holds a thread at a step (a hook it calls) until the test releases it, as
// a stalled disk or a busy worker would: the test waits until the step is
// reached, looks at what it wants to see meanwhile, then lets it go on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class HeldStep {
 public:
  std::function<void()> Hook() {
    return [this] {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    };
  }
  bool Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, released_ = false;
};
