// The per-stage step values of the FFT's twiddle recurrence, taken of the
// single-precision angle pi / hs. Internal to the transform; exposed for tests.
#pragma once

#include <cstdint>

struct FftStep {
  float c;  // single(cos(theta))
  float s;  // single(-sin(theta))
};

FftStep FftStepValues(std::int32_t hs);
