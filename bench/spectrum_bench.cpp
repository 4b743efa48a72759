// Times the 1024-point FFT, the block analysis, FFTW's single-precision
// in-place transform and KissFFT on one core, and prints the ratios.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fft.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <random>
#include <vector>

#include "application.h"
#include "bench_support.h"
#include "fft.h"
#include "form1.h"
#include "program_state.h"

namespace {
constexpr int N = 1024;
// Values are uniform in [-1, 1). The same seed gives the same values on each call, so the three
// transforms are timed on identical input.
std::vector<float> Noise(std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> v(N);
  for (float& x : v) x = d(gen);
  return v;
}

// The transform is in place, so each pass works on the scaled result of the one before. The
// scaling is inside the timed loop, here and in BM_FFTW_Float alike.
void BM_FFT(benchmark::State& state) {
  std::vector<float> re = Noise(1), im = Noise(2);
  for (auto _ : state) {
    FFT(re.data(), im.data(), N);
    benchmark::DoNotOptimize(re.data());
    // Scale back by sqrt(1024) so the values neither grow nor shrink.
    for (int k = 0; k < N; ++k) re[k] *= 1.0f / 32, im[k] *= 1.0f / 32;
  }
}

void BM_AnalyseBlock(benchmark::State& state) {
  std::vector<std::int16_t> block(N);
  std::mt19937 gen(3);
  // The cast keeps the low 16 bits of each 32-bit draw, so samples span the whole range from
  // -32768 to 32767.
  for (auto& s : block) s = static_cast<std::int16_t>(gen());
  for (auto _ : state) {
    // Form1 must exist by now; main creates it before the benchmarks run.
    Form1->AnalyseBlock(block.data());
    benchmark::DoNotOptimize(MagBuf[100]);
  }
}

void BM_FFTW_Float(benchmark::State& state) {
  auto* data = fftwf_alloc_complex(N);
  // Planning with FFTW_MEASURE overwrites the array, so the noise has to be filled in after this
  // line.
  fftwf_plan plan = fftwf_plan_dft_1d(N, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const std::vector<float> re = Noise(1), im = Noise(2);
  for (int k = 0; k < N; ++k) data[k][0] = re[k], data[k][1] = im[k];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data);
    for (int k = 0; k < N; ++k) data[k][0] *= 1.0f / 32, data[k][1] *= 1.0f / 32;  // as for FFT
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}

void BM_KissFFT(benchmark::State& state) {
  kiss_fft_cfg cfg = kiss_fft_alloc(N, 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> in(N), out(N);
  const std::vector<float> re = Noise(1), im = Noise(2);
  for (int k = 0; k < N; ++k) in[k].r = re[k], in[k].i = im[k];
  for (auto _ : state) {
    // Input and output are separate, so the input stays as it was and needs no scaling back; this
    // loop times the transform alone.
    kiss_fft(cfg, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fft_free(cfg);
}

// The function names registered here are the keys main looks up in the medians.
BENCHMARK(BM_FFT);
BENCHMARK(BM_AnalyseBlock);
BENCHMARK(BM_FFTW_Float);
BENCHMARK(BM_KissFFT);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. It must come before the
  // application object, which is when Qt chooses its platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  Form1 = new TForm1();  // AnalyseBlock is a method of the window; nothing else runs
  const std::map<std::string, double> nsPerCall = RunBenchmarksForMedians(argc, argv);
  // at() throws when a name is absent, so all four benchmarks must have produced a median.
  const double fft = nsPerCall.at("BM_FFT");
  std::printf("\nFFT 1024: %.0f ns, AnalyseBlock: %.0f ns\n", fft, nsPerCall.at("BM_AnalyseBlock"));
  // Above 1 means FFT is the slower: 3000 ns against 2000 ns prints 1.50.
  std::printf("FFT / FFTW (float, FFTW_MEASURE): %.2f\n", fft / nsPerCall.at("BM_FFTW_Float"));
  std::printf("FFT / KissFFT: %.2f\n", fft / nsPerCall.at("BM_KissFFT"));
  delete Form1;
  return 0;
}
