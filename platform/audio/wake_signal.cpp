#include "wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <system_error>

#include "messages.h"

WakeSignal::WakeSignal(std::function<void()> onWake) : onWake_(std::move(onWake)) {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    std::uint64_t count = 0;
    // One read takes the whole count and clears it.
    [[maybe_unused]] const auto read_ = read(fd_, &count, sizeof count);
    // What onWake posts (a block's message) is handled as this wake-up ends,
    // not after another turn of the event loop; nothing of this object is
    // touched after it, as a handler may close the stream it belongs to.
    const DeliverPostedAtEnd deliver;
    onWake_();
  });
}

WakeSignal::~WakeSignal() {
  notifier_.reset();
  if (fd_ >= 0) close(fd_);
}

void WakeSignal::Detach() { notifier_.reset(); }

void WakeSignal::Signal() noexcept {
  const std::uint64_t one = 1;
  // Non-blocking: if the counter were ever full the reader is awake anyway.
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}
