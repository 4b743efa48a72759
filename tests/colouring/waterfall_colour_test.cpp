// The searched colour index against the one taken through the log, where
// they could part: at every step of the scale, on both sides of it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "waterfall_colour.h"

namespace {
const float L = kWaterfallLevelFactor;

TEST(WaterfallColourTest, LevelFactorIs256OverLog512InSinglePrecision) {
  // 256 / log10(512) = 94.49040...; the nearest single is 94.4904022216796875.
  EXPECT_EQ(kWaterfallLevelFactor, 94.4904022216796875f);
}

// Singles a few steps either side of where a magnitude puts a on the
// boundary between index j and j + 1.
std::vector<float> AroundBoundary(int j, float sens) {
  const long double a = std::pow(10.0L, (j + 0.5L) / L);
  const float m = static_cast<float>((a - 0.001L) / sens);
  std::vector<float> out;
  float down = m, up = m;
  for (int i = 0; i < 4; ++i) {
    out.push_back(down), out.push_back(up);
    down = std::nextafter(down, -INFINITY), up = std::nextafter(up, INFINITY);
  }
  return out;
}

TEST(WaterfallColourTest, SearchMatchesTheLogAtEveryStepOfTheScale) {
  for (float sens : {1.0f, 0.1f, 0.3f, 2.5f, 10.0f})
    for (int j = 0; j < 255; ++j)
      for (float m : AroundBoundary(j, sens)) {
        if (m < 0) continue;
        ASSERT_EQ(WaterfallColourIndex(m, sens), WaterfallColourIndexByLog(m, sens, L))
            << "magnitude " << m << " sens " << sens << " step " << j;
      }
}

TEST(WaterfallColourTest, SearchMatchesTheLogAcrossTheRangeAndAtTheEnds) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> magnitude(0.0f, 1100.0f);
  std::uniform_int_distribution<int> tenths(0, 100);
  for (int i = 0; i < 200000; ++i) {
    const float m = magnitude(gen), sens = static_cast<float>(tenths(gen) / 10.0L);
    ASSERT_EQ(WaterfallColourIndex(m, sens), WaterfallColourIndexByLog(m, sens, L)) << m << " " << sens;
  }
  const float ends[] = {0.0f, 1e-30f, 0.5f, 1e6f, 3.4e38f, INFINITY};
  for (float m : ends)
    for (float sens : {0.0f, 0.1f, 10.0f, -1.0f})
      EXPECT_EQ(WaterfallColourIndex(m, sens), WaterfallColourIndexByLog(m, sens, L)) << m << " " << sens;
}
}  // namespace
