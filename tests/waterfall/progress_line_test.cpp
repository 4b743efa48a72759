// The progress line's share and time left: what is done over the whole,
// rounded down, and the time the rest takes at the pace so far, rounded up
// to the second, in minutes and seconds from a minute on.
#include <gtest/gtest.h>

#include <sstream>

#include "progress_line.h"

namespace {
TEST(ProgressLine, TheShareDoneAndTheTimeLeftAtThePaceSoFar) {
  const struct {
    std::uint64_t done, total;
    double elapsed;
    const char* text;
  } cases[] = {
      {0, 100, 0.0, "x.wav: 0 % done"},  // no pace yet
      {25, 100, 10.0, "x.wav: 25 % done, 30 s left"},
      {1, 3, 1.0, "x.wav: 33 % done, 2 s left"},
      {2, 3, 0.1, "x.wav: 66 % done, 1 s left"},  // a part of a second is a second
      {999, 1000, 999.0, "x.wav: 99 % done, 1 s left"},
      {50, 100, 58.5, "x.wav: 50 % done, 59 s left"},  // 58.5 s rounds up
      {50, 100, 59.5, "x.wav: 50 % done, 1 min 00 s left"},
      {50, 100, 61.0, "x.wav: 50 % done, 1 min 01 s left"},
      {10, 1000, 100.0, "x.wav: 1 % done, 165 min 00 s left"},
      {1, 4, 25.25, "x.wav: 25 % done, 1 min 16 s left"},
      {100, 100, 5.0, "x.wav: 100 % done"},
      {0, 0, 0.0, "x.wav: 100 % done"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressLine::Text("x.wav", c.done, c.total, c.elapsed), c.text)
        << c.done << " of " << c.total << " after " << c.elapsed << " s";
}

// Shown: each update redraws the line in place; cleared at the end.
// Not shown: nothing at all.
TEST(ProgressLine, RedrawnInPlaceAndClearedOnlyWhereShown) {
  std::ostringstream shown, hidden;
  {
    ProgressLine line(shown, true, "x.wav");
    line.Update(1, 4);
    ProgressLine quiet(hidden, false, "x.wav");
    quiet.Update(1, 4);
  }
  EXPECT_TRUE(shown.str().starts_with("\rx.wav: 25 % done")) << shown.str();
  EXPECT_TRUE(shown.str().ends_with("\033[K\r\033[K")) << shown.str();
  EXPECT_EQ(hidden.str(), "");
}
}  // namespace
