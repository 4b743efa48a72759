/*
 * Drives OnTimer from a kernel timer that the event loop watches. The setters arm or disarm it
 * through Apply. Its expiries and the outside beats both end in Tick, which records the time Beat
 * measures from.
 */
#include "timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "application.h"

namespace {
timespec FromMs(unsigned long long ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000 * 1'000'000)};
}
}  // namespace

TTimer::TTimer(QObject* owner) : QObject(owner) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    // Expiries missed while the thread was busy make one tick, and one that
    // a re-arming has since replaced makes none.
    std::uint64_t expiries = 0;
    if (read(fd_, &expiries, sizeof expiries) != sizeof expiries || expiries == 0) return;
    Tick();
  });
  clock_.start();
  Apply();
}

TTimer::~TTimer() {
  // The notifier goes first, as it must not watch a closed descriptor.
  notifier_.reset();
  close(fd_);
}

void TTimer::Arm(unsigned long long firstMs, unsigned long long periodMs) {
  // The period comes first in itimerspec, then the first expiry; a first expiry of zero disarms
  // the timer.
  const itimerspec when{FromMs(periodMs), FromMs(firstMs)};
  timerfd_settime(fd_, 0, &when, nullptr);
}

int TTimer::RemainingMs() const {
  itimerspec left{};
  if (!Active() || timerfd_gettime(fd_, &left) != 0) return -1;
  const long long ns = static_cast<long long>(left.it_value.tv_sec) * 1'000'000'000 + left.it_value.tv_nsec;
  return static_cast<int>((ns + 999'999) / 1'000'000);
}

void TTimer::Tick() {
  lastTickNs_ = clock_.nsecsElapsed();
  if (OnTimer) DispatchEvent([this] { OnTimer(this); });
}

void TTimer::Beat() {
  if (!Active()) return;
  const qint64 halfPeriodNs = static_cast<qint64>(interval_) * 500'000;
  const bool due = lastTickNs_ < 0 || clock_.nsecsElapsed() - lastTickNs_ >= halfPeriodNs;
  // With an interval of 1000 the next own tick is 1500 ms away, then every 1000. Arming comes
  // before Tick, so a handler that changes the interval or disables the timer has the last word.
  Arm(interval_ + interval_ / 2ull, interval_);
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
  if (!Active()) Arm(0, 0);  // disarmed
  else Arm(interval_, interval_);
}
