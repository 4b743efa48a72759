// A driver clock that moves only when the test moves it: its rounds fall
// due in order as the test steps past them, on the test's thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <set>

#include "driver_clock.h"

class StepClock final : public DriverClock {
 public:
  long long NowNs() const override { return now_.load(std::memory_order_relaxed); }

  std::unique_ptr<RoundTimer> NewTimer(std::function<void()> onDue) override {
    return std::make_unique<Timer>(*this, std::move(onDue));
  }

  // Moves the clock on by ns, making each call that falls due on the way at
  // its time, in order (a call may set the next one).
  void Advance(long long ns) {
    const long long end = NowNs() + ns;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : timers_)
        if (t->dueNs >= 0 && t->dueNs <= end && (!next || t->dueNs < next->dueNs)) next = t;
      if (!next) break;
      now_.store(std::max(NowNs(), next->dueNs), std::memory_order_relaxed);
      next->dueNs = -1;
      auto call = next->onDue;  // the call may destroy its timer
      call();
    }
    now_.store(end, std::memory_order_relaxed);
  }
  void AdvanceMs(long long ms) { Advance(ms * 1'000'000); }

  // How far from now the earliest call set falls due; -1 when none is set.
  long long NextDueInNs() const {
    long long next = -1;
    for (Timer* t : timers_)
      if (t->dueNs >= 0 && (next < 0 || t->dueNs < next)) next = t->dueNs;
    return next < 0 ? -1 : next - NowNs();
  }

 private:
  struct Timer final : RoundTimer {
    Timer(StepClock& c, std::function<void()> f) : clock(c), onDue(std::move(f)) { clock.timers_.insert(this); }
    ~Timer() override { clock.timers_.erase(this); }
    void Start(std::chrono::milliseconds delay) override { dueNs = clock.NowNs() + delay.count() * 1'000'000; }
    bool Active() const override { return dueNs >= 0; }
    StepClock& clock;
    std::function<void()> onDue;
    long long dueNs = -1;
  };

  std::atomic<long long> now_{1'000'000'000'000};  // not 0: the driver takes -1 as "never"
  std::set<Timer*> timers_;
};
