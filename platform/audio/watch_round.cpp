#include "watch_round.h"

#include <algorithm>

namespace {
// Whole milliseconds, rounded up, at least 1: a round never falls due early.
std::chrono::milliseconds Ms(long long ns) { return std::chrono::milliseconds(std::max(1LL, ns / 1'000'000 + 1)); }
}  // namespace

WatchRound DecideWatchRound(InputState input, long long sinceNs, long long nowNs, long long lastInputNs, bool ended,
                            const WatchLimits& limits) {
  if (!ended && lastInputNs >= 0 && nowNs - lastInputNs < limits.quietNs)
    // (After a loss, the next block says that the input is back.)
    return {InputState::Live, sinceNs, false, false, Ms(lastInputNs + limits.quietNs - nowNs)};
  // A stream just started is given longer for its first input.
  if (!ended && lastInputNs < 0 && input == InputState::Live && nowNs - sinceNs < limits.firstInputNs)
    return {input, sinceNs, false, false, Ms(sinceNs + limits.firstInputNs - nowNs)};
  WatchRound round{input, sinceNs, false, false, {}};
  if (input == InputState::Live) {
    round.input = InputState::Quiet;
    round.sinceNs = nowNs;
    round.tellLost = true;
  }
  // A stream that has ended is of no more use; one that runs silent may
  // still be served again (a server that paused, an input linked anew), but
  // not for ever.
  if (ended || nowNs - round.sinceNs >= limits.silentReopenNs) round.close = true;
  else round.next = Ms(round.sinceNs + limits.silentReopenNs - nowNs);
  return round;
}

std::optional<std::chrono::milliseconds> MoveRoundAfterBlock(bool active, long long leftNs, long long quietNs) {
  const long long limitNs = quietNs + 1'000'000;
  if (active && leftNs <= limitNs && leftNs >= limitNs / 2) return std::nullopt;
  return std::chrono::milliseconds(limitNs / 1'000'000);
}
