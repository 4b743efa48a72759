#include "auto_sensitivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "block_spectrum.h"
#include "row_workers.h"
#include "waterfall_colour.h"

namespace {
// Magnitudes counted by their log: 2000 steps a decade (0.12 % apart) from
// 1e-6 to 1e9, which holds every magnitude of 16-bit blocks; smaller ones
// (silence) in the first.
constexpr double kLowestLog = -6, kStepsADecade = 2000;
constexpr int kSteps = 15 * 2000;
constexpr int kBatchBlocks = 256;

using Histogram = std::vector<std::uint64_t>;

int StepOf(float magnitude) {
  if (!(magnitude > 1e-6f)) return 0;
  const double step = (std::log10(static_cast<double>(magnitude)) - kLowestLog) * kStepsADecade;
  return step >= kSteps - 1 ? kSteps - 1 : static_cast<int>(step);
}
// The greatest magnitude a step holds.
float TopOf(int step) { return static_cast<float>(std::pow(10.0, kLowestLog + (step + 1) / kStepsADecade)); }
}  // namespace

int FindSensitivityTenths(SoundFile& sound, unsigned threads, std::int64_t frames) {
  RowWorkers workers(threads);
  std::vector<Histogram> counts(workers.Parts(), Histogram(kSteps));
  std::vector<std::int16_t> samples(kBatchBlocks * kSoundFileBlock);
  for (;;) {
    std::uint32_t blocks = 0;
    while (blocks < kBatchBlocks && frames != 0) {
      const std::span<std::int16_t, kSoundFileBlock> block(samples.data() + blocks * kSoundFileBlock, kSoundFileBlock);
      int n = sound.ReadBlock(block);
      if (n == 0) break;
      // The part of a block past the limit is silence, as in the image.
      if (frames >= 0 && frames < n) std::fill(block.begin() + frames, block.end(), std::int16_t{0}), n = static_cast<int>(frames);
      if (frames >= 0) frames -= n;
      ++blocks;
    }
    if (blocks == 0) break;
    workers.Start([&](unsigned part, unsigned parts) {
      std::array<float, kSpectrumBlock> re, im;
      std::array<float, kSpectrumBins + 1> magnitudes;
      for (std::uint32_t b = blocks * part / parts; b < blocks * (part + 1) / parts; ++b) {
        BlockSpectrum(samples.data() + static_cast<std::size_t>(b) * kSoundFileBlock, re.data(), im.data(),
                      magnitudes.data());
        for (int k = 1; k <= kSpectrumBins; ++k) ++counts[part][StepOf(magnitudes[k])];
      }
    });
    workers.Wait();
  }
  Histogram all(kSteps);
  std::uint64_t total = 0;
  for (const Histogram& part : counts)
    for (int i = 0; i < kSteps; ++i) all[i] += part[i], total += part[i];
  // The step that holds the 99.9th percentile, counted from the top.
  const std::uint64_t above = total / 1000;
  std::uint64_t seen = 0;
  int step = kSteps - 1;
  while (step > 0 && seen + all[step] <= above) seen += all[step--];
  if (total == 0 || step == 0) return 1;  // silence: the default
  const float loudest = TopOf(step);
  for (int tenths = 1; tenths <= 200; ++tenths)
    if (WaterfallColourIndex(loudest, static_cast<float>(tenths / 10.0L)) == 255) return tenths;
  return 200;
}
