// A precise periodic timer. An interval of 0 does not tick at all.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "win_types.h"

class TTimer final : public QObject {
 public:
  explicit TTimer(QObject* owner);

  std::function<void(TObject* sender)> OnTimer;

  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Active() const { return timer_.isActive(); }
  int RemainingMs() const { return timer_.remainingTime(); }

  // An event that recurs at about the interval, which the ticks follow: the
  // tick falls on it (at once, unless one came less than half an interval
  // ago), and the timer's own ticks wait until an interval and a half has
  // gone without one, then come every interval again. So while the events
  // come, each brings one tick and nothing wakes the program in between.
  void Beat();

 private:
  void Apply();
  void Tick();
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastTickNs_ = -1;
  unsigned interval_ = 1000;
  bool enabled_ = true;
  bool waitingLonger_ = false;  // the next own tick is the one after a beat
};
