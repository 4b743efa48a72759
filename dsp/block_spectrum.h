// The spectrum of one block of 1024 samples: scaled by 1/32768, transformed
// in place and reduced to the magnitudes of bins 1 to 511. The window's
// analysis and the export of a recording both run it, so a block gives the
// same magnitudes wherever it comes from.
#pragma once

#include <cstdint>

constexpr int kSpectrumBlock = 1024;
constexpr int kSpectrumBins = 511;  // bins 1 to 511

// re and im: room for 1024 values, overwritten; magnitudes: elements 1 to
// 511 written, the others left alone.
void BlockSpectrum(const std::int16_t* samples, float* re, float* im, float* magnitudes);
