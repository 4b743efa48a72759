// A recording's long-term spectrum: the mean power and the highest level of
// each bin over the blocks taken, in dBFS, and its CSV: exact frequencies,
// "." for the decimal point, an empty level where a bin had no power.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "block_spectrum.h"
#include "long_term_spectrum.h"

namespace {
// The magnitudes of a block of a sine in the middle of bin 32 at dbfs.
std::array<float, 1024> Magnitudes(double dbfs) {
  std::vector<std::int16_t> block(1024);
  for (int n = 0; n < 1024; ++n)
    block[n] = static_cast<std::int16_t>(std::lround(std::pow(10, dbfs / 20) * 32767 * std::sin(2 * std::numbers::pi * 32 * n / 1024)));
  std::array<float, 1024> re{}, im{}, magnitudes{};
  BlockSpectrum(block.data(), re.data(), im.data(), magnitudes.data());
  return magnitudes;
}

TEST(LongTermSpectrum, TheMeanPowerAndTheHighestLevelOfEachBin) {
  measure::LongTermSpectrum spectrum;
  const auto loud = Magnitudes(0), quiet = Magnitudes(-20);
  for (int i = 0; i < 10; ++i) spectrum.Take(loud.data());
  for (int i = 0; i < 10; ++i) spectrum.Take(quiet.data());
  EXPECT_EQ(spectrum.Blocks(), 20u);
  // Half the blocks at 1, half at 0.01 of full power.
  EXPECT_NEAR(spectrum.MeanDbfs(32), 10 * std::log10((1 + 0.01) / 2), 0.01);
  EXPECT_NEAR(spectrum.HighestDbfs(32), 0, 0.01);
  EXPECT_LT(spectrum.HighestDbfs(100), -80);
}

TEST(LongTermSpectrum, ItsCsvHasALineABinAndNoLevelWhereThereIsNone) {
  measure::LongTermSpectrum spectrum;
  const std::array<float, 1024> silence{};
  spectrum.Take(silence.data());
  const std::string csv = spectrum.Csv(48000);
  std::istringstream lines(csv);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "frequency_hz,mean_dbfs,highest_dbfs");
  int bins = 0;
  while (std::getline(lines, line)) {
    ++bins;
    if (bins == 1) {
      EXPECT_EQ(line, "46.875,,");
    } else if (bins == 511) {
      EXPECT_EQ(line, "23953.125,,");
    }
  }
  EXPECT_EQ(bins, 511);
  // The same blocks give the same file, bit for bit; a level, with a point.
  measure::LongTermSpectrum a, b;
  for (const float dbfs : {0.0f, -6.5f, -30.25f}) {
    const auto m = Magnitudes(dbfs);
    a.Take(m.data());
    b.Take(m.data());
  }
  EXPECT_EQ(a.Csv(44100), b.Csv(44100));
  EXPECT_NE(a.Csv(44100).find("\n1378.125,-"), std::string::npos) << a.Csv(44100).substr(0, 200);
  EXPECT_EQ(measure::CsvNumber(-2.5), "-2.5");
  EXPECT_EQ(measure::CsvNumber(-INFINITY), "");
}
}  // namespace
