#include "block_spectrum.h"

#include <cmath>

#include "fft.h"

void BlockSpectrum(const std::int16_t* samples, float* re, float* im, float* magnitudes) {
  for (int n = 0; n < kSpectrumBlock; ++n) re[n] = static_cast<float>(samples[n]) / 32768.0f;  // exact
  FillDWords(im, kSpectrumBlock, 0);
  FFT(re, im, kSpectrumBlock);
  for (int k = 1; k <= kSpectrumBins; ++k) {
    // In extended precision the squares are exact; only the root is rounded.
    const long double r = re[k], i = im[k];
    magnitudes[k] = static_cast<float>(std::sqrt(r * r + i * i));
  }
}
