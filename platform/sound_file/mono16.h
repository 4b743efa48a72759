// One mono 16-bit sample from a frame of any number of channels, as
// libsndfile reads it in doubles (full scale +-1): the mean of the channels,
// times 32768, rounded to the nearest integer (a tie to the even one) and
// clipped to -32768..32767. A 16-bit mono file comes through unchanged; the
// result depends on nothing but the values, so it is the same on every run.
#pragma once

#include <cstdint>

// frames: count frames of channels values each; out: count samples.
void MixToMono16(const double* frames, int channels, int count, std::int16_t* out);
