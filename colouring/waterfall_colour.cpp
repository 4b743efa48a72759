#include "waterfall_colour.h"

#include <array>
#include <bit>
#include <limits>

namespace {
// Far wider than the rounding of a, of the boundaries and of the log could
// ever move a boundary, in relative terms.
constexpr double kHair = 1e-9;

// Every boundary lies between 1 and 512 (steps j + 0.5 of 0 to 254.5 at
// L = 94.49), nine octaves. Cut into 64 buckets each, by the top bits of a
// double, a bucket is narrower than the gap between two boundaries (a
// factor of 10^(1 / L) = 1.0247), so it holds at most one.
constexpr int kBucketBits = 6;
constexpr int kShift = 52 - kBucketBits;
constexpr int kOctaves = 9;
constexpr double kLowest = 1.0, kHighest = 512.0;

constexpr std::uint64_t kFirstKey = std::bit_cast<std::uint64_t>(kLowest) >> kShift;

// The bucket of a in [kLowest, kHighest), and where a bucket starts.
std::uint64_t Key(double a) { return (std::bit_cast<std::uint64_t>(a) >> kShift) - kFirstKey; }
double BucketStart(std::uint64_t key) { return std::bit_cast<double>((key + kFirstKey) << kShift); }

struct Boundaries {
  // Where the index steps from j to j + 1: log10(a) * L = j + 0.5; one slot
  // more, never passed.
  std::array<double, 256> a{};
  // For each bucket, how many boundaries lie below its start.
  std::array<std::uint8_t, (kOctaves << kBucketBits)> below{};
  bool usable = false;  // the boundaries fall as described above

  explicit Boundaries(float l) {
    for (int j = 0; j < 255; ++j) a[j] = static_cast<double>(std::pow(10.0L, (j + 0.5L) / l));
    a[255] = std::numeric_limits<double>::infinity();
    usable = a[0] > kLowest && a[254] < kHighest;
    for (int j = 1; j < 255; ++j) usable = usable && a[j] / a[j - 1] > 1.0 + 1.0 / (1 << kBucketBits);
    std::size_t j = 0;
    for (std::size_t key = 0; key < below.size(); ++key) {
      while (j < 255 && a[j] < BucketStart(key)) ++j;
      below[key] = static_cast<std::uint8_t>(j);
    }
  }
};
const Boundaries& TheBoundaries() {
  static const Boundaries boundaries(kWaterfallLevelFactor);
  return boundaries;
}
}  // namespace

int WaterfallColourIndex(float magnitude, float sens) {
  // Both factors are singles, so their product is exact in a double.
  const double a = static_cast<double>(magnitude) * sens + 0.001;
  const Boundaries& boundaries = TheBoundaries();
  if (!std::isfinite(a) || !boundaries.usable) return WaterfallColourIndexByLog(magnitude, sens, kWaterfallLevelFactor);
  // Below the first boundary and above the last, far from either.
  if (a < kLowest) return 0;
  if (a >= kHighest) return 255;
  const std::array<double, 256>& b = boundaries.a;
  const int first = boundaries.below[Key(a)];
  const int index = first + (b[first] < a ? 1 : 0);  // boundaries below a
  // At a boundary, the log decides.
  if ((index > 0 && a <= b[index - 1] * (1 + kHair)) || (index < 255 && a >= b[index] * (1 - kHair)))
    return WaterfallColourIndexByLog(magnitude, sens, kWaterfallLevelFactor);
  return index;
}
