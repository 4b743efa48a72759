/*
 * Transforms in place by radix-2 stages whose span halves from n to 2, each leaving sums in the
 * upper half and twiddled differences in the lower, then swaps the bit-reversed results into
 * natural order.
 */
#include "fft_reference.h"

#include <cmath>

void ReferenceFFT(float* re, float* im, std::uint16_t n) {
  const auto S = static_cast<std::int32_t>(std::nearbyint(std::log2(static_cast<double>(n))));
  // Doubled because each stage halves it first: for n = 8 the spans are 8, 4 and 2.
  std::int32_t span = 2 * n;
  for (std::int32_t stage = 0; stage < S; ++stage) {
    span = span / 2;
    const std::int32_t hs = span / 2;
    float wr = 1.0f, wi = 0.0f;
    const float theta = static_cast<float>(M_PI / static_cast<double>(hs));
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s = static_cast<float>(-std::sin(static_cast<double>(theta)));
    if (hs <= 0) continue;
    for (std::int32_t j = 1; j <= hs; ++j) {
      for (std::int32_t i = j - 1; i < n; i += span) {
        const std::int32_t p = i + hs;
        const float t1 = static_cast<float>(static_cast<double>(re[i]) + static_cast<double>(re[p]));
        const float t2 = static_cast<float>(static_cast<double>(im[i]) + static_cast<double>(im[p]));
        const float t3 = static_cast<float>(static_cast<double>(re[i]) - static_cast<double>(re[p]));
        const float t4 = static_cast<float>(static_cast<double>(im[i]) - static_cast<double>(im[p]));
        re[p] = static_cast<float>(static_cast<double>(t3) * wr - static_cast<double>(t4) * wi);
        im[p] = static_cast<float>(static_cast<double>(t3) * wi + static_cast<double>(t4) * wr);
        re[i] = t1;
        im[i] = t2;
      }
      // Both old parts are kept because wi needs wr from before its update.
      const double owr = wr, owi = wi;
      wr = static_cast<float>(owr * c - owi * s);
      wi = static_cast<float>(owi * c + owr * s);
    }
  }
  if (n >= 2) {
    std::int32_t j = 0;
    for (std::int32_t i = 0; i <= n - 2; ++i) {
      // Swapping only when i < j exchanges each pair once; a second swap would undo it.
      if (i < j) {
        const float tr = re[i], ti = im[i];
        re[i] = re[j], im[i] = im[j];
        re[j] = tr, im[j] = ti;
      }
      std::int32_t k = n / 2;
      // Adds one to j from the top bit down: for n = 8, j = 4 drops to 0, k becomes 2 and j ends
      // at 2.
      while (k <= j) {
        j -= k;
        k /= 2;
      }
      j += k;
    }
  }
}
