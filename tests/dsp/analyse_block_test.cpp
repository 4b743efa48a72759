// The block analysis: the scaling, the cleared imaginary parts and the
// magnitudes of bins 1 to 511.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "form_fixture.h"
#include "malloc_counter.h"
#include "program_state.h"

namespace {
using Block = std::array<std::int16_t, 1024>;

class AnalyseBlockTest : public FormTest {
 protected:
  void Analyse(const Block& b) { Form1->AnalyseBlock(b.data()); }
};

Block Filled(std::function<std::int16_t(int)> f) {
  Block b;
  for (int n = 0; n < 1024; ++n) b[n] = f(n);
  return b;
}

// A constant puts its energy in bin 0 and an alternating sign puts it in bin 512, both just
// outside the range checked.
TEST_F(AnalyseBlockTest, SignalsWithNothingInBins1To511GiveZeros) {
  const std::vector<std::pair<const char*, Block>> table = {
      {"zeros", Filled([](int) { return std::int16_t(0); })},
      {"constant", Filled([](int) { return std::int16_t(12345); })},
      {"alternating", Filled([](int n) { return std::int16_t(n % 2 ? -20000 : 20000); })},
  };
  for (const auto& [name, block] : table) {
    SCOPED_TRACE(name);
    // The 99s replace what the previous signal left, so a bin that the analysis failed to write
    // could not pass as zero.
    std::fill(MagBuf + 1, MagBuf + 512, 99.0f);
    Analyse(block);
    for (int k = 1; k <= 511; ++k) ASSERT_EQ(MagBuf[k], 0.0f) << k;
  }
}

TEST_F(AnalyseBlockTest, FullScaleSineAtBinKPeaksThereAndNowhereElse) {
  for (int k : {1, 2, 100, 255, 256, 400, 510, 511}) {
    SCOPED_TRACE(k);
    Analyse(Filled([k](int n) { return static_cast<std::int16_t>(std::lround(32767 * std::sin(2 * M_PI * k * n / 1024.0))); }));
    // A real sine is shared between bins k and 1024 - k, so each gets 512 times the scaled
    // amplitude: 512 * 32767 / 32768 = 511.984.
    EXPECT_NEAR(MagBuf[k], 511.98, 0.02);
    for (int j = 1; j <= 511; ++j) {
      if (j != k) ASSERT_LT(MagBuf[j], 0.01f) << j;
    }
  }
}

TEST_F(AnalyseBlockTest, ScalingIsExactAndTouchesOnlyItsElements) {
  // Markers one past the 1024 samples; they must still read 7 after three analyses.
  ReBuf[1024] = 7.0f;
  ImBuf[1024] = 7.0f;
  MagBuf[512] = 0.0f;
  // The transform overwrites ReBuf: an impulse has a flat spectrum, so every
  // bin shows the scaled sample.
  Analyse(Filled([](int n) { return std::int16_t(n == 0 ? -32768 : 0); }));
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(ReBuf[k], -1.0f) << k;
  for (int k = 1; k <= 511; ++k) ASSERT_EQ(MagBuf[k], 1.0f) << k;
  Analyse(Filled([](int n) { return std::int16_t(n == 0 ? 1 : 0); }));
  // Dividing by 32768 makes the sample 1 into 2^-15 and 32767 into 0.99996948...; with a flat
  // spectrum, bin 5 serves as well as any other.
  EXPECT_EQ(ReBuf[5], std::ldexp(1.0f, -15));
  Analyse(Filled([](int n) { return std::int16_t(n == 0 ? 32767 : 0); }));
  EXPECT_EQ(ReBuf[5], 0.999969482421875f);
  EXPECT_EQ(ReBuf[1024], 7.0f);
  EXPECT_EQ(ImBuf[1024], 7.0f);
  EXPECT_EQ(MagBuf[0], 0.0f);
  for (int k = 512; k < kSpectrumRoom; ++k) ASSERT_EQ(MagBuf[k], 0.0f) << k;
}

TEST_F(AnalyseBlockTest, MagnitudeRoundsOnlyTheRoot) {
  // A block whose bin 1 is known exactly after the transform: compare the
  // stored magnitude with the root taken in extended precision of ReBuf/ImBuf.
  Analyse(Filled([](int n) { return static_cast<std::int16_t>((n * 7919) % 65536 - 32768); }));
  for (int k = 1; k <= 511; ++k) {
    const long double r = ReBuf[k], i = ImBuf[k];
    // The square of a single needs at most 48 bits, so a long double with a 64-bit mantissa holds
    // both squares exactly.
    ASSERT_EQ(MagBuf[k], static_cast<float>(std::sqrt(r * r + i * i))) << k;
  }
}

TEST_F(AnalyseBlockTest, AllocatesNothing) {
  if (!MallocCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  const Block b = Filled([](int n) { return static_cast<std::int16_t>(n * 31); });
  // One analysis runs before the counter exists, so allocations made only on first use are not
  // counted.
  Analyse(b);
  MallocCounter counter;
  for (int i = 0; i < 10; ++i) Analyse(b);
  EXPECT_EQ(counter.Count(), 0u);
}
}  // namespace
