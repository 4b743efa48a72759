// The strongest tone of a block, on signals made here: steady sines of any
// frequency from three bins above 0 Hz (and at least 50 Hz) to 0.45 of the
// rate, at -40 to 0 dBFS, at 6000 to 192000 samples a second, each block
// alone within 0.01 of a bin and 0.1 dB; of two tones 6 dB apart, the
// stronger; none in white noise, pink noise and silence; the notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "strongest_tone.h"

namespace {
using measure::kBlock;

// A block of a sum of sines (hertz, dBFS, phase), rounded to 16 bits.
struct Sine {
  double hertz, dbfs, phase;
};
std::vector<std::int16_t> Block(const std::vector<Sine>& sines, std::uint32_t rate, std::uint64_t first = 0) {
  std::vector<std::int16_t> block(kBlock);
  for (int n = 0; n < kBlock; ++n) {
    double v = 0;
    for (const Sine& s : sines)
      v += std::pow(10, s.dbfs / 20) * std::sin(2 * std::numbers::pi * s.hertz * double(first + n) / rate + s.phase);
    block[n] = static_cast<std::int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L));
  }
  return block;
}

TEST(StrongestTone, ASteadySineWithinAHundredthOfABinAndATenthOfADecibel) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
  int cases = 0;
  for (const std::uint32_t rate : {6000u, 44100u, 48000u, 192000u}) {
    const double bin = double(rate) / kBlock;
    const double lowest = std::max(3 * bin, 50.0), highest = 0.45 * rate;
    for (int i = 0; i <= 12; ++i) {
      // Spread over the range on a logarithmic scale, off the bins.
      const double hertz = lowest * std::pow(highest / lowest, i / 12.0) * (1 + 0.0037 * (i % 5));
      for (const double dbfs : {-40.0, -20.0, -6.0, 0.0}) {
        const double f = std::min(hertz, highest);
        const auto tone = measure::StrongestTone(Block({{f, dbfs, phase(random)}}, rate).data(), rate);
        ++cases;
        SCOPED_TRACE(std::to_string(f) + " Hz at " + std::to_string(dbfs) + " dBFS, " + std::to_string(rate));
        ASSERT_TRUE(tone) << "no tone found";
        EXPECT_NEAR(tone->hertz, f, 0.01 * bin);
        EXPECT_NEAR(tone->dbfs, dbfs, 0.1);
        // Well within a strobe tuner's tenth of a cent, from a block alone.
        EXPECT_NEAR(1200 * std::log2(tone->hertz / f), 0, 0.1);
      }
    }
  }
  EXPECT_EQ(cases, 4 * 13 * 4);
}

TEST(StrongestTone, OfTwoTonesSixDecibelsApartTheStrongerIsNamed) {
  const std::uint32_t rate = 48000;
  const double bin = double(rate) / kBlock;
  for (const double apart : {3.0, 4.5, 10.0, 100.0}) {
    for (const bool strongerAbove : {false, true}) {
      const double low = 1000, high = low + apart * bin;
      const double stronger = strongerAbove ? high : low, weaker = strongerAbove ? low : high;
      SCOPED_TRACE(std::to_string(apart) + " bins apart, the stronger " + (strongerAbove ? "above" : "below"));
      const auto tone = measure::StrongestTone(Block({{stronger, -10, 0.3}, {weaker, -16, 1.1}}, rate).data(), rate);
      ASSERT_TRUE(tone);
      EXPECT_NEAR(tone->hertz, stronger, 0.5 * bin);
    }
  }
}

// White and pink noise of many seeds, and silence: no tone stands out.
TEST(StrongestTone, NoToneInNoiseOrSilence) {
  const std::uint32_t rate = 48000;
  const std::vector<std::int16_t> silence(kBlock, 0), offset(kBlock, 1200);
  EXPECT_FALSE(measure::StrongestTone(silence.data(), rate));
  EXPECT_FALSE(measure::StrongestTone(offset.data(), rate));
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 0.1);
    std::vector<std::int16_t> white(kBlock), pink(kBlock);
    // Pink by Paul Kellet's filter of white noise (a 1/f spectrum within
    // 0.05 dB over the block's bins).
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (int n = 0; n < kBlock; ++n) {
      const double w = normal(random);
      white[n] = static_cast<std::int16_t>(std::lround(std::clamp(w, -1.0, 1.0) * 32767));
      b0 = 0.99886 * b0 + w * 0.0555179, b1 = 0.99332 * b1 + w * 0.0750759, b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856, b4 = 0.55000 * b4 + w * 0.5329522, b5 = -0.7616 * b5 - w * 0.0168980;
      const double p = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.11;
      b6 = w * 0.115926;
      pink[n] = static_cast<std::int16_t>(std::lround(std::clamp(p, -1.0, 1.0) * 32767));
    }
    EXPECT_FALSE(measure::StrongestTone(white.data(), rate)) << "white noise, seed " << seed;
    EXPECT_FALSE(measure::StrongestTone(pink.data(), rate)) << "pink noise, seed " << seed;
  }
}

TEST(NearestNote, NamesAndCents) {
  const struct {
    double hertz;
    const char* name;
    double cents;
  } cases[] = {{440, "A4", 0},         {440 * std::pow(2, 0.1 / 1200), "A4", 0.1}, {261.6256, "C4", 0},
               {27.5, "A0", 0},        {466.1638, "A#4", 0},                       {452, "A4", 46.5784},
               {16.3516, "C0", 0},     {4186.009, "C8", 0},                        {439.0, "A4", -3.9302}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    const measure::Note note = measure::NearestNote(c.hertz);
    EXPECT_EQ(note.name, c.name);
    EXPECT_NEAR(note.cents, c.cents, 0.01);
  }
}
}  // namespace
