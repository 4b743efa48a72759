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

struct Peak {
  double bin;    // the strongest bin's place, between the bins (1 to 511)
  double share;  // of the windowed power above 1 bin, in the peak's main lobe
};

// The Hann window's main lobe is 4 bins wide: a tone's power lies within 2
// bins of its place.
constexpr int kLobe = 2;

Peak CoarsePeak(const double* x) {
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
  // Bins 0 and 1 hold the offset's and a drift's power, left out as the
  // fit's share leaves out the mean.
  double all = 0, lobe = 0;
  for (int k = 2; k <= kBlock / 2; ++k) all += power[k];
  for (int k = std::max(0, best - kLobe); k <= std::min(kBlock / 2, best + kLobe); ++k) lobe += power[k];
  return {best + std::clamp(offset, -0.5, 0.5), all > 0 ? lobe / all : 0};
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

// The sums of a Gauss-Newton step for a cos(w t) + b sin(w t) + c, t
// counted from the block's middle: the normal equations m d = v of the
// derivatives by a, b, c and w, and the squared residual. Four samples at a
// time, in four lanes that each turn cos and sin on by rotation (one
// multiplication of a unit complex number instead of two calls a sample);
// with a = b = 0 the first three rows are the linear fit's own.
struct Sums {
  std::array<std::array<double, 4>, 4> m{};
  std::array<double, 4> v{};
  double residual = 0;
};

constexpr double kCentre = (kBlock - 1) / 2.0;
constexpr int kLanes = 4;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));

double Total(Lanes lanes) {
  double sum = 0;
  for (int l = 0; l < kLanes; ++l) sum += lanes[l];
  return sum;
}

Sums Accumulate(const double* x, const Fit& fit) {
  Lanes cs, sn, t;
  for (int l = 0; l < kLanes; ++l) {
    t[l] = l - kCentre;
    cs[l] = std::cos(fit.w * t[l]);
    sn[l] = std::sin(fit.w * t[l]);
  }
  const double c1 = std::cos(kLanes * fit.w), s1 = std::sin(kLanes * fit.w);
  Lanes m00{}, m01{}, m02{}, m03{}, m11{}, m12{}, m13{}, m23{}, m33{}, v0{}, v1{}, v2{}, v3{}, rr{};
  for (int n = 0; n < kBlock; n += kLanes) {
    Lanes xs;
    for (int l = 0; l < kLanes; ++l) xs[l] = x[n + l];
    const Lanes r = xs - (fit.a * cs + fit.b * sn + fit.c);
    const Lanes dw = t * (fit.b * cs - fit.a * sn);
    m00 += cs * cs, m01 += cs * sn, m02 += cs, m03 += cs * dw;
    m11 += sn * sn, m12 += sn, m13 += sn * dw;
    m23 += dw, m33 += dw * dw;
    v0 += cs * r, v1 += sn * r, v2 += r, v3 += dw * r, rr += r * r;
    const Lanes next = cs * c1 - sn * s1;
    sn = sn * c1 + cs * s1;
    cs = next;
    t += kLanes;
  }
  Sums sums;
  sums.m = {{{Total(m00), Total(m01), Total(m02), Total(m03)},
             {0, Total(m11), Total(m12), Total(m13)},
             {0, 0, double(kBlock), Total(m23)},
             {0, 0, 0, Total(m33)}}};
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < p; ++q) sums.m[p][q] = sums.m[q][p];
  sums.v = {Total(v0), Total(v1), Total(v2), Total(v3)};
  sums.residual = Total(rr);
  return sums;
}

// The sinusoid's linear part for a given w, by least squares.
Fit LinearFit(const double* x, double w) {
  Sums sums = Accumulate(x, {w, 0, 0, 0});
  // The derivative by w is 0 with no sinusoid yet: a, b and c alone.
  for (int p = 0; p < 4; ++p) sums.m[p][3] = sums.m[3][p] = 0;
  sums.m[3][3] = 1, sums.v[3] = 0;
  Fit fit{w, 0, 0, 0};
  if (Solve(sums.m, sums.v)) fit.a = sums.v[0], fit.b = sums.v[1], fit.c = sums.v[2];
  return fit;
}

// Below this share of the power, at the start of the fit or in the
// windowed peak's main lobe, no tone can come out of the steps. The start
// lies within a few tenths of a bin of a tone's frequency, where the fit
// keeps more than half of what it would take at the tone's own (sinc
// squared of 0.4 bins: 0.57), so a tone of kToneShare keeps more than 0.4
// of it; the lobe holds all but 0.1 % of a steady tone's power. Noise then
// costs the transform alone, not the steps.
constexpr double kHopeless = 0.35;

// Gauss-Newton steps on a, b, c and w together, time counted from the
// block's middle so that w and the phase are nearly independent; left: the
// power the last step's fit leaves, a sample (power: the block's, about its
// mean).
Fit Refine(const double* x, Fit fit, double power, double& left) {
  bool clamped = false;  // the last step was cut to half a bin
  for (int step = 0; step < kMostSteps; ++step) {
    Sums sums = Accumulate(x, fit);
    auto& [m, v, residual] = sums;
    left = residual / kBlock;
    // After a whole step the fit is close to its end, and its share is
    // nearly the last: one short of a tone's by a tenth stays short.
    if (1 - left / power < (step == 0 || clamped ? kHopeless : 0.9 * kToneShare)) break;
    if (!Solve(m, v)) break;
    fit.a += v[0], fit.b += v[1], fit.c += v[2];
    // A step never takes it further than half a bin.
    clamped = std::abs(v[3]) > std::numbers::pi / kBlock;
    fit.w += std::clamp(v[3], -std::numbers::pi / kBlock, std::numbers::pi / kBlock);
    // Converging quadratically: what this step leaves is of the order of
    // its square, far below a hundredth of a cent at any rate.
    if (std::abs(v[3]) < 1e-7) break;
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
  const Peak peak = CoarsePeak(x.data());
  if (peak.share < kHopeless) return std::nullopt;
  const double start = kTwoPi * peak.bin / kBlock;
  double left = power;
  const Fit fit = Refine(x.data(), LinearFit(x.data(), start), power, left);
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
