/*
 * Supplies the driver with time from the steady clock and with pending calls from single-shot
 * toolkit timers, all through one shared clock object that keeps no state of its own.
 */
#include "driver_clock.h"

#include <QTimer>

namespace {
class ToolkitRoundTimer final : public RoundTimer {
 public:
  explicit ToolkitRoundTimer(std::function<void()> onDue) {
    timer_.setSingleShot(true);
    // The watch's limits are hundreds of milliseconds: a coarse timer is
    // near enough and wakes the machine less.
    timer_.setTimerType(Qt::CoarseTimer);
    // The connection lasts as long as timer_, so destroying this object also drops a call still
    // pending.
    QObject::connect(&timer_, &QTimer::timeout, std::move(onDue));
  }
  void Start(std::chrono::milliseconds delay) override { timer_.start(delay); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class SteadyClock final : public DriverClock {
 public:
  long long NowNs() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::unique_ptr<RoundTimer> NewTimer(std::function<void()> onDue) override {
    return std::make_unique<ToolkitRoundTimer>(std::move(onDue));
  }
};
}  // namespace

// Built on the first call and shared by every later caller.
DriverClock& SteadyDriverClock() {
  static SteadyClock clock;
  return clock;
}
