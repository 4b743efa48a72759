#include "fft.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "fft_steps.h"
#include "rounding.h"

// Every stored value is rounded to single precision exactly where the
// algorithm stores it; the wide expressions are evaluated in double, so the
// results are the same bits on every run. Why the fast path keeps them:
//  - a sum or difference of two singles, evaluated in double and rounded to
//    single, equals the single-precision operation (53 >= 2 * 24 + 2 bits),
//    so the four butterfly sums are single-precision operations;
//  - the products t3*wr etc. of two singles are exact in double, so the
//    differences and sums of products are rounded once to double, then to
//    single, as in the plain evaluation (and a fused multiply-add would give
//    the same result);
//  - the butterflies of one stage touch disjoint elements, so they may run
//    in any order: a stage first builds all its twiddles by the sequential
//    recurrence, then applies them four groups at a time.

namespace {
constexpr int kMaxPoints = 32768;
constexpr int kMaxStages = 15;

// The twiddles of every stage, stage after stage (n - 1 pairs in all).
struct Twiddles {
  alignas(32) float wr[kMaxPoints];
  alignas(32) float wi[kMaxPoints];
};

// One step of the recurrence on the pair (wr, wi) held widened: returns the
// new pair, each rounded to single, widened again for the next step.
__attribute__((target("avx"), always_inline)) inline __m128d TwiddleStep(__m128d w, __m128d c, __m128d s) {
  // (wr*c - wi*s, wi*c + wr*s), each rounded once to double, then to single.
  const __m128d next = _mm_addsub_pd(_mm_mul_pd(w, c), _mm_mul_pd(_mm_shuffle_pd(w, w, 1), s));
  return _mm_cvtps_pd(_mm_cvtpd_ps(next));
}

__attribute__((target("avx"), always_inline)) inline void Store(__m128d w, float* r, float* i, std::int32_t j) {
  const __m128 f = _mm_cvtpd_ps(w);
  r[j] = _mm_cvtss_f32(f);
  i[j] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
}

// The twiddle of group j in a stage is (c + i s)^(j-1), built by repeated
// rounding: a chain of dependent steps. The first stage's chain is the
// longest (n/2 steps); the others together are one step shorter, so they run
// one after another beside it, and the processor overlaps the two chains.
__attribute__((target("avx"))) void BuildTwiddlesAvx(Twiddles& t, const std::int32_t* halfSpans,
                                                     const FftStep* steps, int stages) {
  const std::int32_t first = halfSpans[0];
  __m128d a = _mm_set_pd(0.0, 1.0);
  const __m128d ac = _mm_set1_pd(steps[0].c), as = _mm_set1_pd(steps[0].s);
  int k = 1;  // the stage running in the second chain
  std::int32_t offset = first, jb = 0;
  __m128d b = _mm_set_pd(0.0, 1.0);
  __m128d bc = _mm_set1_pd(stages > 1 ? steps[1].c : 0.0), bs = _mm_set1_pd(stages > 1 ? steps[1].s : 0.0);
  for (std::int32_t j = 0; j < first; ++j) {
    Store(a, t.wr, t.wi, j);
    a = TwiddleStep(a, ac, as);
    if (k < stages) {
      Store(b, t.wr + offset, t.wi + offset, jb);
      b = TwiddleStep(b, bc, bs);
      if (++jb == halfSpans[k]) {  // on to the next stage
        offset += halfSpans[k];
        jb = 0;
        if (++k < stages) {
          b = _mm_set_pd(0.0, 1.0);
          bc = _mm_set1_pd(steps[k].c);
          bs = _mm_set1_pd(steps[k].s);
        }
      }
    }
  }
}

void BuildTwiddlesPlain(Twiddles& t, const std::int32_t* halfSpans, const FftStep* steps, int stages) {
  std::int32_t offset = 0;
  for (int k = 0; k < stages; ++k) {
    float wr = 1.0f, wi = 0.0f;
    const float c = steps[k].c, s = steps[k].s;
    for (std::int32_t j = 0; j < halfSpans[k]; ++j) {
      t.wr[offset + j] = wr;
      t.wi[offset + j] = wi;
      const double r = wr, i = wi;
      wr = static_cast<float>(r * c - i * s);
      wi = static_cast<float>(i * c + r * s);
    }
    offset += halfSpans[k];
  }
}

inline void Butterfly(float& ri, float& ii, float& rp, float& ip, double wr, double wi) {
  const float t1 = ri + rp, t2 = ii + ip, t3 = ri - rp, t4 = ii - ip;
  rp = static_cast<float>(static_cast<double>(t3) * wr - static_cast<double>(t4) * wi);
  ip = static_cast<float>(static_cast<double>(t3) * wi + static_cast<double>(t4) * wr);
  ri = t1;
  ii = t2;
}

void StagePlain(float* re, float* im, int n, int span, int hs, const float* twr, const float* twi) {
  for (int base = 0; base < n; base += span)
    for (int j = 0; j < hs; ++j) Butterfly(re[base + j], im[base + j], re[base + j + hs], im[base + j + hs], twr[j], twi[j]);
}

// Four butterflies: upper inputs a (re) and c (im), lower b and d, twiddles
// (wr, wi) already widened. Results in place of a, b, c, d.
__attribute__((target("avx"), always_inline)) inline void Butterfly4(__m128& a, __m128& b, __m128& c, __m128& d,
                                                                     __m256d wr, __m256d wi) {
  const __m128 t1 = _mm_add_ps(a, b), t2 = _mm_add_ps(c, d);
  const __m256d t3 = _mm256_cvtps_pd(_mm_sub_ps(a, b)), t4 = _mm256_cvtps_pd(_mm_sub_ps(c, d));
  b = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(t3, wr), _mm256_mul_pd(t4, wi)));
  d = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(t3, wi), _mm256_mul_pd(t4, wr)));
  a = t1;
  c = t2;
}

__attribute__((target("avx"))) void StageAvx(float* re, float* im, int n, int span, int hs, const float* twr, const float* twi) {
  if (hs >= 4) {
    for (int j = 0; j < hs; j += 4) {
      const __m256d wr = _mm256_cvtps_pd(_mm_loadu_ps(twr + j)), wi = _mm256_cvtps_pd(_mm_loadu_ps(twi + j));
      for (int i = j; i < n; i += span) {
        __m128 a = _mm_loadu_ps(re + i), b = _mm_loadu_ps(re + i + hs);
        __m128 c = _mm_loadu_ps(im + i), d = _mm_loadu_ps(im + i + hs);
        Butterfly4(a, b, c, d, wr, wi);
        _mm_storeu_ps(re + i, a), _mm_storeu_ps(re + i + hs, b);
        _mm_storeu_ps(im + i, c), _mm_storeu_ps(im + i + hs, d);
      }
    }
  } else if (hs == 2) {  // blocks of 4: two upper, two lower; two blocks at a time
    const __m256d wr = _mm256_cvtps_pd(_mm_setr_ps(twr[0], twr[1], twr[0], twr[1]));
    const __m256d wi = _mm256_cvtps_pd(_mm_setr_ps(twi[0], twi[1], twi[0], twi[1]));
    for (int i = 0; i < n; i += 8) {
      const __m128 r0 = _mm_loadu_ps(re + i), r1 = _mm_loadu_ps(re + i + 4);
      const __m128 i0 = _mm_loadu_ps(im + i), i1 = _mm_loadu_ps(im + i + 4);
      __m128 a = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0)), b = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2));
      __m128 c = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(1, 0, 1, 0)), d = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 2, 3, 2));
      Butterfly4(a, b, c, d, wr, wi);
      _mm_storeu_ps(re + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)));
      _mm_storeu_ps(re + i + 4, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
      _mm_storeu_ps(im + i, _mm_shuffle_ps(c, d, _MM_SHUFFLE(1, 0, 1, 0)));
      _mm_storeu_ps(im + i + 4, _mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 2, 3, 2)));
    }
  } else {  // hs == 1: pairs; four pairs at a time
    const __m256d wr = _mm256_set1_pd(twr[0]), wi = _mm256_set1_pd(twi[0]);
    for (int i = 0; i < n; i += 8) {
      const __m128 r0 = _mm_loadu_ps(re + i), r1 = _mm_loadu_ps(re + i + 4);
      const __m128 i0 = _mm_loadu_ps(im + i), i1 = _mm_loadu_ps(im + i + 4);
      __m128 a = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0)), b = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1));
      __m128 c = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(2, 0, 2, 0)), d = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 1, 3, 1));
      Butterfly4(a, b, c, d, wr, wi);
      _mm_storeu_ps(re + i, _mm_unpacklo_ps(a, b));
      _mm_storeu_ps(re + i + 4, _mm_unpackhi_ps(a, b));
      _mm_storeu_ps(im + i, _mm_unpacklo_ps(c, d));
      _mm_storeu_ps(im + i + 4, _mm_unpackhi_ps(c, d));
    }
  }
}

// Chosen once: the vector stages where the processor has AVX. (By hand
// rather than with target_clones, whose resolver runs before a sanitizer
// runtime is up.)
const bool kHaveAvx = __builtin_cpu_supports("avx");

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

bool FftVectorPathAvailable() { return kHaveAvx; }

void FFT(float* re, float* im, std::uint16_t n) { FftOnPath(re, im, n, kHaveAvx ? FftPath::Vector : FftPath::Plain); }

void FftOnPath(float* re, float* im, std::uint16_t n, FftPath path) {
  if (n == 0 || (n & (n - 1)) != 0) return;
  const auto stages = static_cast<std::int32_t>(Nearest(std::log2(static_cast<double>(n))));
  std::int32_t halfSpans[kMaxStages]{};
  FftStep steps[kMaxStages]{};
  std::int32_t span = 2 * n;
  for (std::int32_t stage = 0; stage < stages; ++stage) {
    span /= 2;
    halfSpans[stage] = span / 2;
    steps[stage] = FftStepValues(halfSpans[stage]);
  }
  const bool vector = path == FftPath::Vector && kHaveAvx && n >= 8;
  // The twiddles hang on the size alone: the last size's are kept (one set
  // for each thread that transforms), built by the same path as the stages.
  struct Kept {
    std::uint16_t n = 0;
    bool vector = false;
    Twiddles twiddles;
  };
  thread_local std::unique_ptr<Kept> kept;
  if (!kept) kept = std::make_unique<Kept>();
  const Twiddles& twiddles = kept->twiddles;
  if (kept->n != n || kept->vector != vector) {
    if (vector) BuildTwiddlesAvx(kept->twiddles, halfSpans, steps, stages);
    else BuildTwiddlesPlain(kept->twiddles, halfSpans, steps, stages);
    kept->n = n;
    kept->vector = vector;
  }

  std::int32_t offset = 0;
  for (std::int32_t stage = 0; stage < stages; ++stage) {
    const std::int32_t hs = halfSpans[stage];
    const float* twr = twiddles.wr + offset;
    const float* twi = twiddles.wi + offset;
    if (vector) StageAvx(re, im, n, 2 * hs, hs, twr, twi);
    else StagePlain(re, im, n, 2 * hs, hs, twr, twi);
    offset += hs;
  }
  if (n >= 2) BitReverse(re, im, n);
}

void FillDWords(void* first, std::int32_t count, std::uint32_t value) {
  auto* cell = static_cast<unsigned char*>(first);
  for (std::int32_t i = 0; i < count; ++i) std::memcpy(cell + 4 * static_cast<std::size_t>(i), &value, 4);
}
