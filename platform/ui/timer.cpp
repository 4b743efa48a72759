#include "timer.h"

#include <limits>

#include "application.h"

TTimer::TTimer(QObject* owner) : QObject(owner) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (OnTimer) DispatchEvent([this] { OnTimer(this); });
  });
  Apply();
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
  if (!enabled_ || interval_ == 0) {
    timer_.stop();
    return;
  }
  const int ms = interval_ > static_cast<unsigned>(std::numeric_limits<int>::max())
                     ? std::numeric_limits<int>::max()
                     : static_cast<int>(interval_);
  timer_.start(ms);
}
