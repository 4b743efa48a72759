// A recording's whole waterfall as a BMP or PNG image, with no window (and,
// beside it or alone, its measures as CSV files: see recording_measures.h): one row per
// block of 1024 samples from the file's first sample, top to bottom (the
// last part block padded with silence), 1023 columns (bin k in columns
// 2k - 1 and 2k, bins 1 to 511), coloured as the live view colours its rows,
// with the grid every 250 Hz and no marker. The same file gives the same
// bytes whatever the number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch_list.h"

// The kind of image a name asks for, by its extension in any case.
enum class WaterfallImageKind { kNone, kBmp, kPng };
WaterfallImageKind WaterfallImageKindOf(const std::string& output);

// What one run makes of a recording: its image, its CSVs, or both, the file
// read once for all of them.
struct RecordingWaterfallRequest {
  std::string output;  // the BMP or PNG file to write (replaced only when all went well); empty: none
  std::string spectrum, peaks;  // the CSV files (--spectrum, --peaks); empty: none
  std::string input;   // the recording
  // The span analysed, in seconds from the file's start (to: its end when
  // not given); the blocks start at from.
  double from = 0;
  std::optional<double> to;
  float sensitivity = 0.1f;
  bool autoSensitivity = false;  // found by a first pass over the file, and said on err
  double pageSeconds = 0;        // above 0: pages of that much sound each, OUT-0001.png, ...
  // Many files: every output is a folder (ending in /), input unused.
  std::vector<std::string> batch;
  bool skipExisting = false;  // pass over a file whose outputs are all there, newer than it
  std::optional<Shard> shard;  // only this share of the files
  WaterfallImageKind batchKind = WaterfallImageKind::kPng;
  unsigned threads = 0;   // 0: one for each core
  bool progress = false;  // a progress line on err
};

// The files an export of request writes (its pages worked out from the
// recording's header); nothing when the recording cannot be read.
std::vector<std::string> ExportOutputs(const RecordingWaterfallRequest& request);

// Writes the image; returns the exit status (0 when written). Errors and
// the warning for a recording cut off go to err, one line each.
int ExportRecordingWaterfall(const RecordingWaterfallRequest& request, std::ostream& err);
