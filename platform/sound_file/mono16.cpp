/*
 * Averages the channels of interleaved frames and converts each mean to a 16-bit sample.
 */
#include "mono16.h"

#include <cmath>

namespace {
std::int16_t ToSample16(double fullScale) {
  const double x = fullScale * 32768.0;
  if (std::isnan(x)) return 0;
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  return static_cast<std::int16_t>(std::nearbyint(x));  // the default mode: to nearest, ties to even
}
}  // namespace

void MixToMono16(const double* frames, int channels, int count, std::int16_t* out) {
  if (channels == 1) {
    for (int i = 0; i < count; ++i) out[i] = ToSample16(frames[i]);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const double* frame = frames + static_cast<std::ptrdiff_t>(i) * channels;
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) sum += frame[c];  // in channel order, every time
    out[i] = ToSample16(sum / channels);
  }
}
