// Turns a captured block into the magnitudes of bins 1 to 511.
#include <cmath>

#include "fft.h"
#include "form1.h"
#include "program_state.h"

void TForm1::AnalyseBlock(const std::int16_t* samples) {
  for (int n = 0; n < kBlockSamples; ++n) ReBuf[n] = static_cast<float>(samples[n]) / 32768.0f;  // exact
  FillDWords(ImBuf, kBlockSamples, 0);
  FFT(ReBuf, ImBuf, kBlockSamples);
  for (int k = 1; k <= 511; ++k) {
    // In extended precision the squares are exact; only the root is rounded.
    const long double r = ReBuf[k], i = ImBuf[k];
    MagBuf[k] = static_cast<float>(std::sqrt(r * r + i * i));
  }
}
