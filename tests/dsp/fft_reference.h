// The transform written out step by step as the algorithm states it, every
// wide expression in double and every store rounded to single: the yardstick
// for the fast FFT.
#pragma once

#include <cstdint>

void ReferenceFFT(float* re, float* im, std::uint16_t n);
