// When the blocks of a recording fall due, so that it plays at its own pace:
// block n (from 0) at start + n * 1024 / rate seconds on the steady clock,
// worked out from the start each time in whole nanoseconds (rounded down),
// so that no error adds up however long it plays.
#pragma once

#include <chrono>
#include <cstdint>

class BlockSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  BlockSchedule(Clock::time_point start, std::uint32_t rate) : start_(start), rate_(rate) {}

  // How long the first blocks blocks last at rate, in whole nanoseconds
  // (rounded down); Span(1, rate) is a block's length.
  static std::chrono::nanoseconds Span(std::uint64_t blocks, std::uint32_t rate) {
    const std::uint64_t samples = blocks * 1024;
    const std::uint64_t whole = samples / rate, rest = samples % rate;
    return std::chrono::nanoseconds(whole * 1'000'000'000 + rest * 1'000'000'000 / rate);
  }
  Clock::time_point Due(std::uint64_t block) const { return start_ + Span(block, rate_); }
  // How many blocks are due by now (block 0 is due at the start).
  std::uint64_t DueBy(Clock::time_point now) const {
    if (now < start_) return 0;
    const auto since = static_cast<std::uint64_t>(std::chrono::nanoseconds(now - start_).count());
    // The last n with Due(n - 1) <= now, found from the rounded-down quotient.
    std::uint64_t n = static_cast<std::uint64_t>(static_cast<long double>(since) * rate_ / 1024.0L / 1e9L);
    while (n > 0 && Due(n) > now) --n;
    while (Due(n + 1) <= now) ++n;
    return n + 1;
  }

 private:
  Clock::time_point start_;
  std::uint32_t rate_;
};
