// The radix-2 FFT of the analyser and its fill routine.
#pragma once

#include <cstdint>

// In-place forward DFT of n complex values (no scaling), by decimation in
// frequency with the twiddles built by recurrence, then a bit-reversal
// permutation. n must be a power of two from 1 to 32768; any other n leaves
// both arrays as they are. Elements from n on are never touched.
void FFT(float* re, float* im, std::uint16_t n);

// Writes value into count consecutive 32-bit cells from first on; a count of
// 0 or less writes nothing.
void FillDWords(void* first, std::int32_t count, std::uint32_t value);
