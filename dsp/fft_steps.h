// The transform's internals, exposed for tests: the per-stage step values of
// the twiddle recurrence, and the choice of the code that runs the stages.
#pragma once

#include <cstdint>

struct FftStep {
  float c;  // single(cos(theta))
  float s;  // single(-sin(theta))
};

// The per-stage step values, taken of the single-precision angle pi / hs.
FftStep FftStepValues(std::int32_t hs);

// The stages and twiddles in plain code, or four butterflies at a time with
// AVX (sizes below 8 run plain code on either path). Both give the same bits;
// FFT takes the vector path where the processor has AVX.
enum class FftPath { Plain, Vector };
bool FftVectorPathAvailable();
void FftOnPath(float* re, float* im, std::uint16_t n, FftPath path);
