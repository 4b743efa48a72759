// The input watch's decisions: a stream that delivers stays live and is
// looked at again a quiet limit after its last input; one that stops is
// told lost once, and one that stays silent (or has ended) is closed to be
// opened again; a block moves the round on only when it falls outside half
// to one quiet limit; the loss and its end are each told once.
#include "watch_round.h"

#include <gtest/gtest.h>

namespace {
constexpr long long kMs = 1'000'000;
constexpr WatchLimits kLimits{600 * kMs, 3000 * kMs, 4000 * kMs};

struct RoundCase {
  const char* name;
  InputState input;
  long long sinceMs, nowMs, lastInputMs;  // lastInputMs -1: none yet
  bool ended;
  InputState after;
  bool tellLost, close;
  long long nextMs;  // when not closed
};

TEST(WatchRound, DecidesFromTheLastInputAndTheLimits) {
  const RoundCase cases[] = {
      {"delivering", InputState::Live, 0, 10'000, 9'900, false, InputState::Live, false, false, 501},
      {"back after a loss", InputState::Quiet, 5'000, 10'000, 9'990, false, InputState::Live, false, false, 591},
      {"new, within its first-input time", InputState::Live, 10'000, 11'000, -1, false, InputState::Live, false, false, 2001},
      {"new, past its first-input time", InputState::Live, 10'000, 13'000, -1, false, InputState::Quiet, true, false, 4001},
      {"stopped delivering", InputState::Live, 0, 10'000, 9'400, false, InputState::Quiet, true, false, 4001},
      {"quiet, not yet for long", InputState::Quiet, 10'000, 12'500, 9'400, false, InputState::Quiet, false, false, 1501},
      {"quiet and running, silent for the reopen limit", InputState::Quiet, 10'000, 14'000, 9'400, false,
       InputState::Quiet, false, true, 0},
      {"reopened, never delivered", InputState::Quiet, 10'000, 14'500, -1, false, InputState::Quiet, false, true, 0},
      {"ended by the library", InputState::Live, 0, 10'000, 9'990, true, InputState::Quiet, true, true, 0},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchRound r = DecideWatchRound(c.input, c.sinceMs * kMs, c.nowMs * kMs,
                                          c.lastInputMs < 0 ? -1 : c.lastInputMs * kMs, c.ended, kLimits);
    EXPECT_EQ(r.input, c.after);
    EXPECT_EQ(r.tellLost, c.tellLost);
    EXPECT_EQ(r.close, c.close);
    if (!c.close) EXPECT_EQ(r.next.count(), c.nextMs);
  }
}

TEST(WatchRound, ABlockMovesTheRoundOnlyWhenItFallsOutsideHalfToOneQuietLimit) {
  struct Case {
    bool active;
    long long leftMs;
    bool moved;
  };
  for (const Case c : {Case{false, 0, true}, Case{true, 601, false}, Case{true, 400, false}, Case{true, 301, false},
                       Case{true, 200, true}, Case{true, 3000, true}}) {
    SCOPED_TRACE(c.leftMs);
    const auto delay = MoveRoundAfterBlock(c.active, c.leftMs * kMs, 600 * kMs);
    ASSERT_EQ(delay.has_value(), c.moved);
    if (delay) EXPECT_EQ(delay->count(), 601);  // a quiet limit (and a millisecond) after the block
  }
}

TEST(LossMark, TellsTheLossOnceAndItsEndOnce) {
  LossMark mark;
  EXPECT_FALSE(mark.Delivered());  // blocks with no loss before: nothing to tell
  EXPECT_TRUE(mark.Lost());
  EXPECT_FALSE(mark.Lost());
  EXPECT_TRUE(mark.Delivered());
  EXPECT_FALSE(mark.Delivered());  // not before every block after
  EXPECT_TRUE(mark.Lost());        // a second loss is told again
}
}  // namespace
