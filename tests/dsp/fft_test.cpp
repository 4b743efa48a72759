// The FFT: its defined cases, its bits against a plain transcription of the
// algorithm, and its accuracy against FFTW.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fft.h"
#include "fft_reference.h"
#include "fft_steps.h"

namespace {
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct Signal {
  std::vector<float> re, im;
};

Signal Random(int n, std::uint32_t seed, bool realOnly = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  Signal s{std::vector<float>(n), std::vector<float>(n)};
  for (int i = 0; i < n; ++i) {
    s.re[i] = d(gen);
    s.im[i] = realOnly ? 0.0f : d(gen);
  }
  return s;
}

TEST(FftStepValues, HalfSpansOneAndTwoUseTheSinglePrecisionAngle) {
  const FftStep one = FftStepValues(1);
  EXPECT_EQ(one.c, -1.0f);
  EXPECT_FLOAT_EQ(one.s, 8.742278e-8f);
  EXPECT_EQ(Bits(one.s), Bits(static_cast<float>(-std::sin(static_cast<double>(static_cast<float>(M_PI))))));
  const FftStep two = FftStepValues(2);
  EXPECT_FLOAT_EQ(two.c, -4.371139e-8f);
  EXPECT_EQ(two.s, -1.0f);
}

TEST(Fft, SmallSizesGiveTheirExactValues) {
  // n = 1: nothing moves.
  float re1[1] = {0.25f}, im1[1] = {-3.0f};
  FFT(re1, im1, 1);
  EXPECT_EQ(re1[0], 0.25f);
  EXPECT_EQ(im1[0], -3.0f);

  // n = 2: sum and difference, each rounded once; the twiddle is exactly 1.
  float re2[2] = {1.0f, 1e-8f}, im2[2] = {0.5f, -0.25f};
  FFT(re2, im2, 2);
  EXPECT_EQ(re2[0], 1.0f + 1e-8f);
  EXPECT_EQ(re2[1], 1.0f - 1e-8f);
  EXPECT_EQ(im2[0], 0.25f);
  EXPECT_EQ(im2[1], 0.75f);

  // n = 4, an impulse at 1: the twiddle of half-span 2 shows its inexact cosine.
  float re4[4] = {0, 1, 0, 0}, im4[4] = {0, 0, 0, 0};
  FFT(re4, im4, 4);
  const float c = FftStepValues(2).c;
  const float expectRe[4] = {1, c, -1, -c}, expectIm[4] = {0, -1, 0, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Bits(re4[k]), Bits(expectRe[k])) << k;
    EXPECT_EQ(Bits(im4[k]), Bits(expectIm[k])) << k;
  }
}

TEST(Fft, DefinedSignalsAt1024) {
  struct Case {
    const char* name;
    std::function<float(int)> re;
    std::function<void(const Signal&)> check;
  };
  const std::vector<Case> table = {
      {"impulse", [](int m) { return m == 0 ? 1.0f : 0.0f; },
       [](const Signal& s) {
         for (int k = 0; k < 1024; ++k) {
           EXPECT_EQ(s.re[k], 1.0f) << k;
           EXPECT_EQ(s.im[k], 0.0f) << k;
         }
       }},
      {"constant 0.5", [](int) { return 0.5f; },
       [](const Signal& s) {
         EXPECT_EQ(s.re[0], 512.0f);
         EXPECT_EQ(s.im[0], 0.0f);
         for (int k = 1; k < 1024; ++k) {
           EXPECT_EQ(s.re[k], 0.0f) << k;
           EXPECT_EQ(s.im[k], 0.0f) << k;
         }
       }},
      {"100 periods of a sine", [](int m) { return static_cast<float>(std::sin(2 * M_PI * 100 * m / 1024)); },
       [](const Signal& s) {
         EXPECT_NEAR(s.im[100], -512.0f, 0.01f);
         EXPECT_NEAR(s.im[924], 512.0f, 0.01f);
         EXPECT_NEAR(s.re[100], 0.0f, 0.01f);
         for (int k = 0; k < 1024; ++k) {
           if (k == 100 || k == 924) continue;
           EXPECT_NEAR(std::hypot(s.re[k], s.im[k]), 0.0, 0.01) << k;
         }
       }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Signal s{std::vector<float>(1024), std::vector<float>(1024, 0.0f)};
    for (int m = 0; m < 1024; ++m) s.re[m] = c.re(m);
    FFT(s.re.data(), s.im.data(), 1024);
    c.check(s);
  }
}

TEST(Fft, RealInputGivesConjugateSymmetry) {
  Signal s = Random(1024, 7, true);
  FFT(s.re.data(), s.im.data(), 1024);
  for (int k = 1; k < 512; ++k) {
    EXPECT_NEAR(s.re[1024 - k], s.re[k], 2e-4f) << k;
    EXPECT_NEAR(s.im[1024 - k], -s.im[k], 2e-4f) << k;
  }
}

TEST(Fft, ElementsFromNOnAreNeverTouched) {
  for (int n : {1, 2, 8, 1024}) {
    SCOPED_TRACE(n);
    Signal s = Random(n + 64, 3);
    const Signal before = s;
    FFT(s.re.data(), s.im.data(), static_cast<std::uint16_t>(n));
    EXPECT_EQ(0, std::memcmp(s.re.data() + n, before.re.data() + n, 64 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(s.im.data() + n, before.im.data() + n, 64 * sizeof(float)));
  }
}

TEST(Fft, SizeOutsideTheContractLeavesBothArraysUnchanged) {
  for (int n : {0, 3, 6, 100, 1000, 1023, 1025, 40000, 65535}) {
    SCOPED_TRACE(n);
    Signal s = Random(65536, 11);
    const Signal before = s;
    FFT(s.re.data(), s.im.data(), static_cast<std::uint16_t>(n));
    EXPECT_EQ(s.re, before.re);
    EXPECT_EQ(s.im, before.im);
  }
}

// Both paths on every machine: the tests choose the path, not the processor.
class FftPathTest : public testing::TestWithParam<FftPath> {
 protected:
  void SetUp() override {
    if (GetParam() == FftPath::Vector && !FftVectorPathAvailable()) GTEST_SKIP() << "no AVX on this processor";
  }
  void Run(Signal& s, int n) { FftOnPath(s.re.data(), s.im.data(), static_cast<std::uint16_t>(n), GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, FftPathTest, testing::Values(FftPath::Plain, FftPath::Vector),
                         [](const auto& info) { return info.param == FftPath::Plain ? "Plain" : "Vector"; });

TEST_P(FftPathTest, SameBitsAsTheAlgorithmWrittenOutForEverySize) {
  for (int n = 1; n <= 32768; n *= 2) {
    for (std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " seed=" << seed);
      Signal fast = Random(n, seed * 7919 + n);
      Signal plain = fast;
      Run(fast, n);
      ReferenceFFT(plain.re.data(), plain.im.data(), static_cast<std::uint16_t>(n));
      ASSERT_EQ(0, std::memcmp(fast.re.data(), plain.re.data(), n * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(fast.im.data(), plain.im.data(), n * sizeof(float)));
    }
  }
}

// Equal bits, except that any NaN matches any NaN: which payload a NaN
// carries depends on the operand order the instructions use, and nothing
// reads it.
bool SameValues(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (Bits(a[i]) != Bits(b[i])) return false;
  }
  return true;
}

TEST_P(FftPathTest, SameBitsAsTheAlgorithmWrittenOutForSpecialValues) {
  // Signed zeros, subnormals, infinities and NaNs take the same path too.
  const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-40f, INFINITY, -INFINITY, NAN, 1e30f, -1e30f, 1.0f};
  std::mt19937 gen(5);
  for (int n : {8, 64, 1024}) {
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) s.re[i] = specials[gen() % 10], s.im[i] = specials[gen() % 10];
    Signal plain = s;
    Run(s, n);
    ReferenceFFT(plain.re.data(), plain.im.data(), static_cast<std::uint16_t>(n));
    EXPECT_TRUE(SameValues(s.re, plain.re)) << n;
    EXPECT_TRUE(SameValues(s.im, plain.im)) << n;
  }
}

// Relative root-mean-square error against FFTW's double transform, with
// eps = 2^-24. Two sources add up: each of the log2(n) stages rounds every
// value to single precision (about eps per stage, so 4 eps log2(n) leaves
// room for the sums and products of a butterfly), and the twiddles come from
// a recurrence whose rounding drifts with the number of steps, up to n/2 in
// the first stage (measured: 1.4e-4 at 32768, 2.4e-6 at 1024). The bound is
// eps * (4 log2(n) + n / 8); the log2(n) term alone holds only while the
// recurrence is short, up to n = 256.
TEST(Fft, AgreesWithFftwWithinABoundGrowingWithLog2N) {
  for (int n = 2; n <= 32768; n *= 2) {
    SCOPED_TRACE(n);
    Signal s = Random(n, 100 + n);
    std::vector<fftw_complex> in(n), out(n);
    for (int i = 0; i < n; ++i) in[i][0] = s.re[i], in[i][1] = s.im[i];
    fftw_plan plan = fftw_plan_dft_1d(n, in.data(), out.data(), FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    FFT(s.re.data(), s.im.data(), static_cast<std::uint16_t>(n));
    double err = 0, norm = 0;
    for (int k = 0; k < n; ++k) {
      err += std::pow(s.re[k] - out[k][0], 2) + std::pow(s.im[k] - out[k][1], 2);
      norm += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
    const double relative = std::sqrt(err / norm);
    const double eps = std::ldexp(1.0, -24);
    const double bound = eps * (4 * std::log2(n) + n / 8.0);
    EXPECT_LT(relative, bound);
    RecordProperty("relative_error_" + std::to_string(n), std::to_string(relative));
  }
}

TEST(FillDWords, WritesCountCellsAndNothingForZeroOrLess) {
  std::uint32_t cells[6] = {1, 2, 3, 4, 5, 6};
  FillDWords(cells + 1, 3, 0xABCDEF01u);
  EXPECT_EQ(cells[0], 1u);
  EXPECT_EQ(cells[1], 0xABCDEF01u);
  EXPECT_EQ(cells[3], 0xABCDEF01u);
  EXPECT_EQ(cells[4], 5u);
  for (int count : {0, -1, -1000}) {
    FillDWords(cells, count, 0);
    EXPECT_EQ(cells[0], 1u) << count;
  }
}
}  // namespace
