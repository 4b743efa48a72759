#include "timer.h"

#include <limits>

#include "application.h"

namespace {
int ClampedMs(unsigned long long ms) {
  return ms > static_cast<unsigned long long>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(ms);
}
}  // namespace

TTimer::TTimer(QObject* owner) : QObject(owner) {
  timer_.setTimerType(Qt::PreciseTimer);
  clock_.start();
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (waitingLonger_) {
      waitingLonger_ = false;
      timer_.setInterval(ClampedMs(interval_));  // every interval from here
    }
    Tick();
  });
  Apply();
}

void TTimer::Tick() {
  lastTickNs_ = clock_.nsecsElapsed();
  if (OnTimer) DispatchEvent([this] { OnTimer(this); });
}

void TTimer::Beat() {
  if (!enabled_ || interval_ == 0) return;
  const qint64 halfPeriodNs = static_cast<qint64>(interval_) * 500'000;
  const bool due = lastTickNs_ < 0 || clock_.nsecsElapsed() - lastTickNs_ >= halfPeriodNs;
  waitingLonger_ = true;
  timer_.start(ClampedMs(interval_ + interval_ / 2ull));
  if (due) Tick();
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Apply();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Apply();
}

void TTimer::Apply() {
  waitingLonger_ = false;
  if (!enabled_ || interval_ == 0) {
    timer_.stop();
    return;
  }
  timer_.start(ClampedMs(interval_));
}
