// The time the PortAudio driver goes by: when input arrived, and when the
// next round of its watch on the input falls due. By default the steady
// clock and the toolkit's timers; a test gives the driver a clock of its
// own to step through the rounds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

// One call pending at most, on the user-interface thread.
class RoundTimer {
 public:
  virtual ~RoundTimer() = default;
  // The call falls due delay from now, in place of one set before.
  virtual void Start(std::chrono::milliseconds delay) = 0;
  // A call is set and has not been made.
  virtual bool Active() const = 0;
};

class DriverClock {
 public:
  virtual ~DriverClock() = default;
  // Nanoseconds on a clock that never goes back. Any thread, the audio
  // callback's included: no lock, no allocation.
  virtual long long NowNs() const = 0;
  // A timer that calls onDue on the user-interface thread; destroying it
  // cancels what is set.
  virtual std::unique_ptr<RoundTimer> NewTimer(std::function<void()> onDue) = 0;
};

// The steady clock and single-shot toolkit timers.
DriverClock& SteadyDriverClock();
