// Frames of any width become one 16-bit sample the same way every time: the
// mean of the channels, rounded to the nearest step (a tie to the even one)
// and clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mono16.h"

namespace {
struct Case {
  const char* what;
  std::vector<double> frame;  // one frame, full scale +-1
  std::int16_t expected;
};

TEST(MixToMono16, RoundsTiesToEvenClipsAndAveragesTheChannels) {
  constexpr double step = 1.0 / 32768.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> table = {
      {"a 16-bit step", {-1234 * step}, -1234},
      {"full scale down", {-1.0}, -32768},
      {"just under full scale up", {32767 * step}, 32767},
      {"half a step, to even 0", {0.5 * step}, 0},
      {"one and a half steps, to even 2", {1.5 * step}, 2},
      {"minus two and a half, to even -2", {-2.5 * step}, -2},
      {"a float above full scale", {1.5}, 32767},
      {"a float below it", {-3.0}, -32768},
      {"+1.0 exactly", {1.0}, 32767},
      {"not a number", {nan}, 0},
      {"the mean of two channels", {100 * step, 300 * step}, 200},
      {"a mean half-way, to even", {1 * step, 2 * step}, 2},
      {"a mean half-way, to even below", {1 * step, 0.0}, 0},
      {"three channels", {3 * step, 3 * step, 6 * step}, 4},
      {"one loud channel of two cannot pass full scale", {1.0, 1.0}, 32767},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    std::int16_t out = 12345;
    MixToMono16(c.frame.data(), static_cast<int>(c.frame.size()), 1, &out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(MixToMono16, TakesEachFrameOfABlockInTurn) {
  const std::vector<double> frames = {0.5, -0.5, 0.25, 0.25, -1.0, 1.0};  // three stereo frames
  std::int16_t out[3];
  MixToMono16(frames.data(), 2, 3, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 8192);
  EXPECT_EQ(out[2], 0);
}
}  // namespace
