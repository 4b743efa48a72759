// Times one display tick and one furniture drawing and prints each as a
// share of the shortest tick period (21 ms, at 48000 samples per second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <random>

#include "application.h"
#include "bench_support.h"
#include "fake_wave_in.h"
#include "form1.h"
#include "program_state.h"
#include "recorded_boxes.h"

namespace {
// Each tick with what follows every handler: what was drawn on the boxes is
// written to their images and their changed parts asked to be repainted.
void BM_Timer1Timer(benchmark::State& state) {
  std::mt19937 gen(1);
  for (int k = 1; k <= 511; ++k) MagBuf[k] = static_cast<float>(gen() % 600);
  for (int m = 0; m < kBufferRoom; ++m) BufferB[m] = static_cast<std::int16_t>(gen());
  for (auto _ : state) {
    Form1->Timer1Timer(nullptr);
    TCanvasControl::FlushAll();
  }
}

// What the tick meets with a 2 kHz tone playing at a rate: each block
// catches the tone at another phase, so the trace and the bars move. At
// 6000 the trace crosses most of the scope's height in every column.
struct Block {
  std::int16_t samples[kBufferRoom];
  float magnitudes[512];
};

const std::vector<Block>& ToneBlocks(int rate) {
  static std::map<int, std::vector<Block>> byRate;
  std::vector<Block>& blocks = byRate[rate];
  if (blocks.empty()) {
    std::vector<Block> made(16);
    std::mt19937 gen(2);
    std::normal_distribution<double> noise(0, 30);
    for (std::size_t b = 0; b < made.size(); ++b) {
      const double phase = 2 * M_PI * b * 1024 * 2000.0 / rate + 0.37 * b;
      for (int m = 0; m < kBufferRoom; ++m)
        made[b].samples[m] = static_cast<std::int16_t>(
            std::lround(23000 * std::sin(phase + 2 * M_PI * 2000.0 * m / rate) + noise(gen)));
      Form1->AnalyseBlock(made[b].samples);
      std::copy(MagBuf + 1, MagBuf + 512, made[b].magnitudes + 1);
    }
    blocks = std::move(made);
  }
  return blocks;
}

// What the tick draws from: the block as the last notification left it.
void Arrive(const Block& block) {
  std::copy(block.samples, block.samples + kBufferRoom, BufferB);
  std::copy(block.magnitudes + 1, block.magnitudes + 512, MagBuf + 1);
}

// The ticks of a tone at a rate; with cold, the caches are emptied between
// ticks, as the time between two ticks of the running program does (the X
// server, the sound server and the rest of the desktop run in between).
void ToneTicks(benchmark::State& state, int rate, bool cold) {
  static std::vector<char> other(64 << 20);
  int b = 0;
  const std::vector<Block>& blocks = ToneBlocks(rate);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(other[i] + 1);
    }
    Arrive(blocks[b]);
    if (cold) state.ResumeTiming();
    Form1->Timer1Timer(nullptr);
    TCanvasControl::FlushAll();
    b = (b + 1) % static_cast<int>(blocks.size());
  }
}

void BM_Timer1TimerTone(benchmark::State& state) { ToneTicks(state, 48000, false); }
void BM_Timer1TimerToneCold(benchmark::State& state) { ToneTicks(state, 48000, true); }
void BM_Timer1TimerTone6000Cold(benchmark::State& state) { ToneTicks(state, 6000, true); }
void BM_Timer1TimerTone6000(benchmark::State& state) { ToneTicks(state, 6000, false); }

void BM_DrawFurniture(benchmark::State& state) {
  for (auto _ : state) Form1->DrawFurniture();
}

BENCHMARK(BM_Timer1Timer);
BENCHMARK(BM_Timer1TimerTone);
// Emptying the caches takes far longer than a tick: a fixed count of ticks.
BENCHMARK(BM_Timer1TimerToneCold)->Iterations(300);
BENCHMARK(BM_Timer1TimerTone6000Cold)->Iterations(300);
BENCHMARK(BM_Timer1TimerTone6000);
BENCHMARK(BM_DrawFurniture);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  FakeWaveIn device;
  RecordedBoxes boxes;
  application.CreateForm(Form1);
  Form1->cmBoxRate->setEditText(QStringLiteral("48000"));
  Form1->Timer1->SetEnabled(false);
  const std::map<std::string, double> nsPerCall = RunBenchmarksForMedians(argc, argv);
  const double period = 21e6;
  // Only the cases that ran (a --benchmark_filter may leave some out).
  auto report = [&](const char* what, const char* name) {
    const auto found = nsPerCall.find(name);
    if (found == nsPerCall.end()) return;
    std::printf("%s: %.1f us = %.2f %% of a 21 ms tick\n", what, found->second / 1e3, 100 * found->second / period);
  };
  std::printf("\n");
  report("Timer1Timer", "BM_Timer1Timer");
  report("Timer1Timer with a moving tone", "BM_Timer1TimerTone");
  report("Timer1Timer with a moving tone, caches emptied", "BM_Timer1TimerToneCold");
  report("Timer1Timer with a moving tone at 6000", "BM_Timer1TimerTone6000");
  report("Timer1Timer with a moving tone at 6000, caches emptied", "BM_Timer1TimerTone6000Cold");
  report("DrawFurniture", "BM_DrawFurniture");
  Form1->CloseCapture();
  delete Form1;
  return 0;
}
