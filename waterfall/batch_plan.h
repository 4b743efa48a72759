// What a batch of many files is to make, worked out before any file is
// opened: for each kind of output asked (images, spectra, peak tracks) its
// folder; for each file of the list its outputs, NAME being its name
// without its extension (DIR/NAME.png, DIR/NAME.spectrum.csv,
// DIR/NAME.peaks.csv); and the files of this run's share. Names that two
// files of the whole list would share, or an output that would replace one
// of its files, are refused.
#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "recording_waterfall.h"

struct BatchOutputs {
  std::string image, spectrum, peaks;  // empty where not asked
};

struct BatchKind {
  std::string BatchOutputs::*member;
  std::string folder;    // without its trailing slashes
  const char* singular;  // "image", ...
  const char* plural;    // "images", ...
};

struct BatchPlan {
  std::vector<BatchKind> kinds;
  std::vector<std::string> inputs;  // this run's share, in the list's order
  std::vector<BatchOutputs> outputs;
};

// The plan, or the exit status (1: a folder missing, 2: names refused)
// with its one line on err.
std::variant<BatchPlan, int> PlanBatch(const RecordingWaterfallRequest& request, std::ostream& err);

// "images", "images and spectra", "image, spectrum and peak track": of one
// file (one) or more.
std::string BatchKinds(const std::vector<BatchKind>& kinds, bool one);
// "images written to out", "image written to img and spectrum to csv", ...
std::string BatchSummary(const std::vector<BatchKind>& kinds, bool one);
