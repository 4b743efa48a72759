/*
 * Collects whole blocks into up to two CSVs: Open makes the files, Take adds a line of peaks and
 * feeds the long-term spectrum, Flush writes that spectrum, and Commit puts both in place.
 */
#include "recording_measures.h"

namespace {
constexpr const char* kPeaksHeader = "start_s,frequency_hz,level_dbfs\n";
}

std::string PeaksLine(std::int64_t start, std::uint32_t rate, const std::optional<measure::Tone>& tone) {
  // A start at frame 3072 and 48000 Hz gives 0.064 s. Without a tone both commas remain, so the
  // columns keep their places.
  std::string line = measure::CsvNumber(static_cast<double>(start) / rate, 10) + ',';
  if (tone) line += measure::CsvNumber(tone->hertz, 9) + ',' + measure::CsvNumber(tone->dbfs, 6);
  else line += ',';
  return line += '\n';
}

bool RecordingMeasures::Open(const std::string& spectrum, const std::string& peaks, std::uint32_t rate,
                             std::string& error) {
  rate_ = rate;
  spectrumName_ = spectrum, peaksName_ = peaks;
  if (!spectrum.empty() && !(spectrum_ = CsvFile::Create(spectrum, error))) return false;
  if (!peaks.empty() && (!(peaks_ = CsvFile::Create(peaks, error)) || !peaks_->Append(kPeaksHeader, error)))
    return false;
  return true;
}

bool RecordingMeasures::Take(std::int64_t start, const float* magnitudes, const std::optional<measure::Tone>& tone,
                             std::string& error) {
  ++blocks_;
  // magnitudes is read only here, so it may be null when no spectrum was asked for.
  if (spectrum_) longTerm_.Take(magnitudes);
  return !peaks_ || peaks_->Append(PeaksLine(start, rate_, tone), error);
}

bool RecordingMeasures::Flush(std::string& error) {
  // Commit flushes again after the caller did; the flag keeps the spectrum from being appended
  // twice.
  if (spectrum_ && !spectrumWritten_) {
    if (!spectrum_->Append(longTerm_.Csv(rate_), error)) return false;
    spectrumWritten_ = true;
  }
  return (!spectrum_ || spectrum_->Flush(error)) && (!peaks_ || peaks_->Flush(error));
}

bool RecordingMeasures::Commit(std::string& error, std::vector<std::string>& inPlace) {
  if (!Flush(error)) return false;
  if (spectrum_) {
    if (!spectrum_->Commit(error)) return false;
    inPlace.push_back(spectrumName_);
  }
  if (peaks_) {
    if (!peaks_->Commit(error)) return false;
    inPlace.push_back(peaksName_);
  }
  return true;
}
