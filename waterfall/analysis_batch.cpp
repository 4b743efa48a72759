/*
 * Runs the spectrum and tone measurements on a batch's samples and leaves each result at its
 * block's own place. The constructor gives room only to the results the run asks for. samples and
 * count must be filled before Analyse runs; its parts cover separate blocks, so they write to the
 * shared buffers without a lock.
 */
#include "analysis_batch.h"

#include <algorithm>

#include "block_spectrum.h"

namespace {
// One block's row from its magnitudes, laid out as the image file wants it.
void BlockRow(const float* magnitudes, const BlockAnalysis& analysis, std::uint8_t* out) {
  std::array<TColor, kWaterfallRowColumns> row;
  row[0] = clWhite;  // as the marker line leaves column 0 in the view
  ColourWaterfallRow(magnitudes, analysis.sensitivity, analysis.palette.data(), analysis.rate, kEveryGridLine, row);
  const RowLayout& layout = analysis.layout;
  std::uint8_t* const start = out;
  for (TColor colour : row) {
    const auto r = static_cast<std::uint8_t>(GetRValue(colour)), g = static_cast<std::uint8_t>(GetGValue(colour)),
               b = static_cast<std::uint8_t>(GetBValue(colour));
    *out++ = layout.bgr ? b : r;
    *out++ = g;
    *out++ = layout.bgr ? r : b;
  }
  std::fill(out, start + layout.stride, std::uint8_t{0});
}
}  // namespace

AnalysisBatch::AnalysisBatch(const BlockAnalysis& analysis, std::uint32_t blocks)
    : samples(static_cast<std::size_t>(blocks) * kBlockSamples),
      fromFile(blocks),
      rows(analysis.rows ? static_cast<std::size_t>(blocks) * analysis.layout.stride : 0),
      magnitudes(analysis.magnitudes ? static_cast<std::size_t>(blocks) * kBins : 0),
      tones(analysis.tones ? blocks : 0) {}

// With count 10 and 4 parts, the parts take blocks 0-1, 2-4, 5-6 and 7-9, with no gap or overlap;
// count * parts must fit in 32 bits.
void AnalysisBatch::Analyse(const BlockAnalysis& analysis, unsigned part, unsigned parts) {
  std::array<float, kSpectrumBlock> re, im;
  std::array<float, kBins> own;
  for (std::uint32_t j = count * part / parts; j < count * (part + 1) / parts; ++j) {
    const std::int16_t* block = SamplesOf(j);
    if (analysis.rows || analysis.magnitudes) {
      float* m = analysis.magnitudes ? magnitudes.data() + static_cast<std::size_t>(j) * kBins : own.data();
      BlockSpectrum(block, re.data(), im.data(), m);
      // The flip goes by count, not by the batch's room: with 3 blocks held, block 0 goes to row
      // 2, so a short batch still fills the buffer from its start.
      if (analysis.rows)
        BlockRow(m, analysis,
                 rows.data() + static_cast<std::size_t>(analysis.layout.bottomUp ? count - 1 - j : j) *
                                   analysis.layout.stride);
    }
    if (analysis.tones) tones[j] = measure::StrongestTone(block, analysis.rate);
  }
}
