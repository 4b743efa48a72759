// A precise periodic timer. An interval of 0 does not tick at all.
#pragma once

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

 private:
  void Apply();
  QTimer timer_;
  unsigned interval_ = 1000;
  bool enabled_ = true;
};
