// The long-term spectrum of a recording, for its CSV (--spectrum): for each
// of bins 1 to 511, the mean power over the blocks taken and the highest
// level the bin reached, in dBFS (0 dBFS: a full-scale sine in the middle
// of a bin, whose magnitude there is 512 as the views have it). Blocks are
// taken in order, so the same blocks give the same numbers, bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace measure {
class LongTermSpectrum {
 public:
  // magnitudes: elements 1 to 511, as BlockSpectrum writes them.
  void Take(const float* magnitudes);
  std::uint64_t Blocks() const { return blocks_; }
  // The bin's levels; -infinity where it had no power.
  double MeanDbfs(int bin) const;
  double HighestDbfs(int bin) const;
  // A header line, then a line for each bin: its frequency in Hz, the mean
  // and the highest level, with "." for the decimal point whatever the
  // locale, and a level left empty where there is none.
  std::string Csv(std::uint32_t rate) const;

 private:
  std::array<double, 512> power_{};    // summed, of the magnitude over 512
  std::array<float, 512> highest_{};   // magnitudes
  std::uint64_t blocks_ = 0;
};

// A full-scale sine in the middle of a bin has the magnitude 512 there (the
// block scaled by 1/32768, unwindowed), as the views have it: 0 dBFS.
constexpr double kFullScaleBinMagnitude = 512;
// A bin's level in dBFS from its magnitude; -infinity for none.
double BinDbfs(double magnitude);

// A number for a CSV file: "." for its decimal point, as short as keeps its
// value to digits significant digits; empty for infinities and NaN.
std::string CsvNumber(double value, int digits = 9);
}  // namespace measure
