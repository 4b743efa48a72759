#include "fft.h"

#include <cmath>
#include <cstring>

#include "fft_steps.h"
#include "rounding.h"

// Every stored value is rounded to single precision exactly where the
// algorithm stores it; the wide expressions are evaluated in double, so the
// results are the same bits on every run. Two notes on the fast path:
//  - a sum or difference of two singles, evaluated in double and rounded to
//    single, equals the single-precision operation (53 >= 2 * 24 + 2 bits),
//    so the four butterfly sums are written as float operations;
//  - the products t3*wr etc. of two singles are exact in double, so whether
//    the compiler fuses multiply and subtract or not the result is the same.
// Butterflies of one stage touch disjoint elements, so they may run in any
// order: the twiddles of up to kLanes groups are built first (by the same
// sequential recurrence) and then applied across all blocks of the stage.

namespace {
constexpr int kLanes = 8;

struct Twiddles {
  float wr[kLanes];
  float wi[kLanes];
};

// Butterflies for kLanes consecutive groups starting at group `first`,
// repeated for every block of the stage.
__attribute__((always_inline)) inline void ButterfliesBody(float* re, float* im, int n, int span, int hs, int first,
                                                           const Twiddles& t) {
  for (int base = first; base < n; base += span) {
    float* __restrict r0 = re + base;
    float* __restrict i0 = im + base;
    float* __restrict r1 = re + base + hs;
    float* __restrict i1 = im + base + hs;
    for (int l = 0; l < kLanes; ++l) {
      const float t1 = r0[l] + r1[l];
      const float t2 = i0[l] + i1[l];
      const float t3 = r0[l] - r1[l];
      const float t4 = i0[l] - i1[l];
      const double wr = t.wr[l], wi = t.wi[l];
      r1[l] = static_cast<float>(static_cast<double>(t3) * wr - static_cast<double>(t4) * wi);
      i1[l] = static_cast<float>(static_cast<double>(t3) * wi + static_cast<double>(t4) * wr);
      r0[l] = t1;
      i0[l] = t2;
    }
  }
}

// The same body compiled twice; the processor picks. (Chosen by hand rather
// than by target_clones, whose resolver runs before a sanitizer runtime is up.)
__attribute__((target("avx2"))) void ButterfliesAvx2(float* re, float* im, int n, int span, int hs, int first,
                                                     const Twiddles& t) {
  ButterfliesBody(re, im, n, span, hs, first, t);
}
void ButterfliesBaseline(float* re, float* im, int n, int span, int hs, int first, const Twiddles& t) {
  ButterfliesBody(re, im, n, span, hs, first, t);
}
using ButterflyFn = void (*)(float*, float*, int, int, int, int, const Twiddles&);
const ButterflyFn Butterflies = __builtin_cpu_supports("avx2") ? &ButterfliesAvx2 : &ButterfliesBaseline;

// The same for a stage whose half-span is below kLanes.
void NarrowButterflies(float* re, float* im, int n, int span, int hs, const Twiddles& t) {
  for (int base = 0; base < n; base += span) {
    for (int l = 0; l < hs; ++l) {
      const int i = base + l, p = i + hs;
      const float t1 = re[i] + re[p];
      const float t2 = im[i] + im[p];
      const float t3 = re[i] - re[p];
      const float t4 = im[i] - im[p];
      const double wr = t.wr[l], wi = t.wi[l];
      re[p] = static_cast<float>(static_cast<double>(t3) * wr - static_cast<double>(t4) * wi);
      im[p] = static_cast<float>(static_cast<double>(t3) * wi + static_cast<double>(t4) * wr);
      re[i] = t1;
      im[i] = t2;
    }
  }
}

void BitReverse(float* re, float* im, int n) {
  int j = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}
}  // namespace

FftStep FftStepValues(std::int32_t hs) {
  const auto theta = static_cast<float>(M_PI / hs);
  return {static_cast<float>(std::cos(static_cast<double>(theta))),
          static_cast<float>(-std::sin(static_cast<double>(theta)))};
}

void FFT(float* re, float* im, std::uint16_t n) {
  if (n == 0 || (n & (n - 1)) != 0) return;
  const auto stages = static_cast<std::int32_t>(Nearest(std::log2(static_cast<double>(n))));
  std::int32_t span = 2 * n;
  for (std::int32_t stage = 0; stage < stages; ++stage) {
    span /= 2;
    const std::int32_t hs = span / 2;
    float wr = 1.0f, wi = 0.0f;
    const auto [c, s] = FftStepValues(hs);
    if (hs <= 0) continue;
    for (std::int32_t first = 0; first < hs; first += kLanes) {
      Twiddles t{};
      const int lanes = hs - first < kLanes ? hs - first : kLanes;
      for (int l = 0; l < lanes; ++l) {
        t.wr[l] = wr;
        t.wi[l] = wi;
        const double r = wr, i = wi;
        wr = static_cast<float>(r * c - i * s);
        wi = static_cast<float>(i * c + r * s);
      }
      if (lanes == kLanes) Butterflies(re, im, n, span, hs, first, t);
      else NarrowButterflies(re, im, n, span, hs, t);
    }
  }
  if (n >= 2) BitReverse(re, im, n);
}

void FillDWords(void* first, std::int32_t count, std::uint32_t value) {
  auto* cell = static_cast<unsigned char*>(first);
  for (std::int32_t i = 0; i < count; ++i) std::memcpy(cell + 4 * static_cast<std::size_t>(i), &value, 4);
}
