/*
 * Sums each bin's squared relative magnitude and keeps its peak, block by block, leaving the
 * logarithms until a level is read. Csv reads both levels for each bin. A bin without power gives
 * -infinity, which CsvNumber turns into an empty field.
 */
#include "long_term_spectrum.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace measure {
void LongTermSpectrum::Take(const float* magnitudes) {
  for (int k = 1; k <= 511; ++k) {
    const double relative = magnitudes[k] / kFullScaleBinMagnitude;
    power_[k] += relative * relative;
    if (magnitudes[k] > highest_[k]) highest_[k] = magnitudes[k];
  }
  ++blocks_;
}

double LongTermSpectrum::MeanDbfs(int bin) const {
  if (blocks_ == 0 || !(power_[bin] > 0)) return -std::numeric_limits<double>::infinity();
  // The sum is already squared, hence 10 and not 20: magnitude 256 in each block averages 0.25,
  // about -6.02 dBFS.
  return 10 * std::log10(power_[bin] / static_cast<double>(blocks_));
}

double LongTermSpectrum::HighestDbfs(int bin) const { return BinDbfs(highest_[bin]); }

double BinDbfs(double magnitude) {
  if (!(magnitude > 0)) return -std::numeric_limits<double>::infinity();
  return 20 * std::log10(magnitude / kFullScaleBinMagnitude);
}

std::string LongTermSpectrum::Csv(std::uint32_t rate) const {
  std::string csv = "frequency_hz,mean_dbfs,highest_dbfs\n";
  // Bin 0, the constant part, is left out; at a rate of 48000, bin 1 is 46.875 Hz.
  for (int k = 1; k <= 511; ++k)
    csv += CsvNumber(static_cast<double>(k) * rate / 1024, 12) + ',' + CsvNumber(MeanDbfs(k), 6) + ',' +
           CsvNumber(HighestDbfs(k), 6) + '\n';
  return csv;
}

std::string CsvNumber(double value, int digits) {
  if (!std::isfinite(value)) return {};
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
  return error == std::errc() ? std::string(text, end) : std::string();
}
}  // namespace measure
