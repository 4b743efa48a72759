// Wakes the user-interface thread from another thread without allocating or
// blocking: the signalling side writes to an eventfd, the toolkit watches it.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class WakeSignal {
 public:
  // onWake runs on the thread that created the signal, in its event loop.
  explicit WakeSignal(std::function<void()> onWake);
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Safe from any thread, including a real-time audio callback.
  void Signal() noexcept;

  // Stops watching: onWake runs no more, and the signal may then be
  // destroyed on any thread. Call on the thread that created it.
  void Detach();

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onWake_;
};
