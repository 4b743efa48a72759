#include "strongest_tone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "fft.h"

namespace measure {
namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kMostSteps = 12;

// The Hann window's coefficients, made once.
const std::array<float, kBlock>& Hann() {
  static const std::array<float, kBlock> window = [] {
    std::array<float, kBlock> w{};
    for (int n = 0; n < kBlock; ++n) w[n] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * n / kBlock));
    return w;
  }();
  return window;
}

// The strongest bin's place, between the bins (1 to 511).
double CoarsePeak(const double* x) {
  std::array<float, kBlock> re{}, im{};
  const auto& w = Hann();
  for (int n = 0; n < kBlock; ++n) re[n] = static_cast<float>(x[n]) * w[n];
  FFT(re.data(), im.data(), kBlock);
  std::array<double, kBlock / 2 + 1> power{};
  int best = 1;
  for (int k = 0; k <= kBlock / 2; ++k) {
    power[k] = double(re[k]) * re[k] + double(im[k]) * im[k];
    if (k >= 1 && k < kBlock / 2 && power[k] > power[best]) best = k;
  }
  // A parabola through the logarithms of the peak and its neighbours.
  const double l = std::log(power[best - 1] + 1e-300), c = std::log(power[best] + 1e-300),
               r = std::log(power[best + 1] + 1e-300);
  const double bend = l - 2 * c + r;
  const double offset = bend < 0 ? 0.5 * (l - r) / bend : 0;
  return best + std::clamp(offset, -0.5, 0.5);
}

struct Fit {
  double w, a, b, c;  // radians a sample; the sinusoid's and the offset's amplitudes
};

// Solves the 4 x 4 system m d = v (m symmetric, positive definite) in place;
// false when it is singular.
bool Solve(std::array<std::array<double, 4>, 4>& m, std::array<double, 4>& v) {
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 4; ++r)
      if (std::abs(m[r][i]) > std::abs(m[pivot][i])) pivot = r;
    if (std::abs(m[pivot][i]) < 1e-300) return false;
    std::swap(m[i], m[pivot]);
    std::swap(v[i], v[pivot]);
    for (int r = i + 1; r < 4; ++r) {
      const double f = m[r][i] / m[i][i];
      for (int k = i; k < 4; ++k) m[r][k] -= f * m[i][k];
      v[r] -= f * v[i];
    }
  }
  for (int i = 3; i >= 0; --i) {
    for (int k = i + 1; k < 4; ++k) v[i] -= m[i][k] * v[k];
    v[i] /= m[i][i];
  }
  return true;
}

// cos and sin of w t, t from the block's middle, by rotation: one
// multiplication of a unit complex number a sample instead of two calls.
class Rotation {
 public:
  explicit Rotation(double w)
      : c1_(std::cos(w)), s1_(std::sin(w)), cs_(std::cos(-w * kCentre)), sn_(std::sin(-w * kCentre)) {}
  double Cos() const { return cs_; }
  double Sin() const { return sn_; }
  void Next() {
    const double next = cs_ * c1_ - sn_ * s1_;
    sn_ = sn_ * c1_ + cs_ * s1_;
    cs_ = next;
  }
  static constexpr double kCentre = (kBlock - 1) / 2.0;

 private:
  double c1_, s1_, cs_, sn_;
};

// The sinusoid's linear part for a given w, by least squares.
Fit LinearFit(const double* x, double w) {
  std::array<std::array<double, 4>, 4> m{};
  std::array<double, 4> v{};
  Rotation r(w);
  for (int n = 0; n < kBlock; ++n, r.Next()) {
    const double j[3] = {r.Cos(), r.Sin(), 1.0};
    for (int p = 0; p < 3; ++p) {
      v[p] += j[p] * x[n];
      for (int q = p; q < 3; ++q) m[p][q] += j[p] * j[q];
    }
  }
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < p; ++q) m[p][q] = m[q][p];
  m[3][3] = 1;
  Fit fit{w, 0, 0, 0};
  if (Solve(m, v)) fit.a = v[0], fit.b = v[1], fit.c = v[2];
  return fit;
}

// Gauss-Newton steps on a, b, c and w together, time counted from the
// block's middle so that w and the phase are nearly independent; left: the
// power the last step's fit leaves, a sample.
Fit Refine(const double* x, Fit fit, double& left) {
  for (int step = 0; step < kMostSteps; ++step) {
    std::array<std::array<double, 4>, 4> m{};
    std::array<double, 4> v{};
    double residual = 0;
    Rotation rot(fit.w);
    for (int n = 0; n < kBlock; ++n, rot.Next()) {
      const double t = n - Rotation::kCentre, cs = rot.Cos(), sn = rot.Sin();
      const double r = x[n] - (fit.a * cs + fit.b * sn + fit.c);
      const double j[4] = {cs, sn, 1.0, t * (fit.b * cs - fit.a * sn)};
      residual += r * r;
      for (int p = 0; p < 4; ++p) {
        v[p] += j[p] * r;
        for (int q = p; q < 4; ++q) m[p][q] += j[p] * j[q];
      }
    }
    left = residual / kBlock;
    for (int p = 0; p < 4; ++p)
      for (int q = 0; q < p; ++q) m[p][q] = m[q][p];
    if (!Solve(m, v)) break;
    fit.a += v[0], fit.b += v[1], fit.c += v[2];
    // A step never takes it further than half a bin.
    fit.w += std::clamp(v[3], -std::numbers::pi / kBlock, std::numbers::pi / kBlock);
    // Far below a hundredth of a cent at any rate.
    if (std::abs(v[3]) < 1e-10) break;
  }
  return fit;
}
}  // namespace

std::optional<Tone> StrongestTone(const std::int16_t* samples, std::uint32_t rate) {
  std::array<double, kBlock> x{};
  double mean = 0;
  for (int n = 0; n < kBlock; ++n) mean += x[n] = samples[n] / 32768.0;
  mean /= kBlock;
  double power = 0;
  for (int n = 0; n < kBlock; ++n) power += (x[n] - mean) * (x[n] - mean);
  power /= kBlock;
  if (power <= 0) return std::nullopt;  // silence, or a constant
  const double start = kTwoPi * CoarsePeak(x.data()) / kBlock;
  double left = power;
  const Fit fit = Refine(x.data(), LinearFit(x.data(), start), left);
  if (!(fit.w >= kTwoPi * kFewestCycles / kBlock && fit.w < std::numbers::pi)) return std::nullopt;
  // The share: what the fit leaves (as its last step found it), against the
  // power about the mean.
  const double amplitude = std::hypot(fit.a, fit.b);
  const Tone tone{fit.w * rate / kTwoPi, 20 * std::log10(amplitude), std::max(0.0, 1 - left / power)};
  if (!(tone.share >= kToneShare) || tone.dbfs < kQuietest) return std::nullopt;
  return tone;
}

Note NearestNote(double hertz) {
  static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double midi = 69 + 12 * std::log2(hertz / 440.0);
  const long nearest = std::lround(midi);
  const long inOctave = ((nearest % 12) + 12) % 12;
  const long octave = (nearest - inOctave) / 12 - 1;
  return {std::string(kNames[inOctave]) + std::to_string(octave), (midi - nearest) * 100};
}
}  // namespace measure
