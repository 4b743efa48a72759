// A batch of blocks read together and analysed over the workers. For each
// block: its samples, how many of them came from the file, and what the run
// asks of it: its image row, its magnitudes (for the long-term spectrum) and
// its strongest tone. Each worker takes its own share of the blocks, and
// the main thread takes the results in the file's order, so the threads
// change nothing of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image_rows.h"
#include "strongest_tone.h"
#include "waterfall_row.h"

struct BlockAnalysis {
  bool rows = false, magnitudes = false, tones = false;  // what is asked
  float sensitivity = 0.1f;
  std::uint32_t rate = 0;
  std::array<TColor, 256> palette{};
  RowLayout layout{};
};

struct AnalysisBatch {
  // Room for at most blocks (a short recording takes no more than it needs:
  // a batch of many files makes many).
  AnalysisBatch(const BlockAnalysis& analysis, std::uint32_t blocks);

  std::int16_t* SamplesOf(std::uint32_t j) { return samples.data() + static_cast<std::size_t>(j) * kBlockSamples; }
  // Elements 1 to 511 of block j's magnitudes, as the views have them.
  const float* MagnitudesOf(std::uint32_t j) const { return magnitudes.data() + static_cast<std::size_t>(j) * kBins; }
  // The blocks of this part, of parts.
  void Analyse(const BlockAnalysis& analysis, unsigned part, unsigned parts);

  static constexpr std::size_t kBlockSamples = 1024, kBins = 512;
  std::vector<std::int16_t> samples;
  std::vector<int> fromFile;  // for each block, its samples that came from the file
  std::vector<std::uint8_t> rows;  // in the image file's layout
  std::vector<float> magnitudes;
  std::vector<std::optional<measure::Tone>> tones;
  std::uint32_t first = 0, count = 0;  // the first block's row, and the blocks held
};
