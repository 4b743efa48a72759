// A precise periodic timer. An interval of 0 does not tick at all.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

#include "win_types.h"

class QSocketNotifier;

class TTimer final : public QObject {
 public:
  explicit TTimer(QObject* owner);
  ~TTimer() override;

  std::function<void(TObject* sender)> OnTimer;

  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Active() const { return enabled_ && interval_ != 0; }
  // Until the next own tick, rounded up; -1 when there is none.
  int RemainingMs() const;

  // An event that recurs at about the interval, which the ticks follow: the
  // tick falls on it (at once, unless one came less than half an interval
  // ago), and the timer's own ticks wait until an interval and a half has
  // gone without one, then come every interval again. So while the events
  // come, each brings one tick and nothing wakes the program in between.
  void Beat();

 private:
  void Arm(unsigned long long firstMs, unsigned long long periodMs);
  void Apply();
  void Tick();
  // A timer descriptor: moving its next expiry at every beat is one system
  // call, where a toolkit timer is taken off its list and made anew.
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QElapsedTimer clock_;
  qint64 lastTickNs_ = -1;
  unsigned interval_ = 1000;
  bool enabled_ = true;
};
