// The CSVs of one recording, beside or instead of its image: its long-term
// spectrum (--spectrum) and the strongest tone of each block (--peaks). Both
// take the whole blocks only: a last part block, padded with silence,
// would lower their levels. Made before the first block and put in place
// with the image, once everything is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv_file.h"
#include "long_term_spectrum.h"
#include "strongest_tone.h"

class RecordingMeasures {
 public:
  // Empty names: not asked. Makes the files asked for; false with error set.
  bool Open(const std::string& spectrum, const std::string& peaks, std::uint32_t rate, std::string& error);
  bool Asked() const { return spectrum_ || peaks_; }
  bool WantsMagnitudes() const { return spectrum_ != nullptr; }
  bool WantsTones() const { return peaks_ != nullptr; }

  // One whole block, from frame start on: its magnitudes (elements 1 to
  // 511; nullptr when not wanted) and its strongest tone.
  bool Take(std::int64_t start, const float* magnitudes, const std::optional<measure::Tone>& tone,
            std::string& error);
  std::uint64_t Blocks() const { return blocks_; }

  // Writes the spectrum and flushes both to the disk, not yet in place.
  bool Flush(std::string& error);
  // Flushes, then renames each over its target, the spectrum first; the
  // names of those put in place go on inPlace.
  bool Commit(std::string& error, std::vector<std::string>& inPlace);

 private:
  std::unique_ptr<CsvFile> spectrum_, peaks_;
  std::string spectrumName_, peaksName_;
  measure::LongTermSpectrum longTerm_;
  std::uint32_t rate_ = 0;
  std::uint64_t blocks_ = 0;
  bool spectrumWritten_ = false;
};

// A line of --peaks: the block's start in seconds, the tone's frequency in
// Hz and its level in dBFS, both empty where no tone stands out.
std::string PeaksLine(std::int64_t start, std::uint32_t rate, const std::optional<measure::Tone>& tone);
