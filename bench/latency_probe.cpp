// Measures how long a sound takes to reach the screen: plays tone bursts into
// the default output (the sound server's default sink, whose monitor the
// program records) and watches the program's waterfall through the X server
// until a new lit pixel appears. The start of a burst is the moment
// PortAudio reports its first sample reaching the sink.
//   bench_latency_probe <X window id> [bursts] [hertz]
#include <portaudio.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double kRate = 48000;
constexpr int kClientHeight = 529;
constexpr int kBurstFrames = 24000;  // half a second

struct Player {
  double hertz = 500;
  std::atomic<bool> request{false};
  std::atomic<bool> started{false};
  std::atomic<long long> startNs{0};  // steady clock, when the burst reached the sink
  long long left = 0, phase = 0;

  static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                      PaStreamCallbackFlags, void* user) {
    auto* p = static_cast<Player*>(user);
    auto* out = static_cast<float*>(output);
    if (p->left == 0 && p->request.exchange(false)) {
      p->left = kBurstFrames;
      p->phase = 0;
      const double ahead = time->outputBufferDacTime > 0 ? time->outputBufferDacTime - time->currentTime : 0.0;
      const auto now = Clock::now().time_since_epoch();
      p->startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() +
                   static_cast<long long>(ahead * 1e9);
      p->started = true;
    }
    for (unsigned long i = 0; i < frames; ++i) {
      out[i] = p->left > 0 ? 0.7f * static_cast<float>(std::sin(2 * M_PI * p->hertz * p->phase++ / kRate)) : 0.0f;
      if (p->left > 0) --p->left;
    }
    return paContinue;
  }
};

// Silence draws black, the marker row is white and the grid grey: anything
// else on the waterfall is sound.
bool Lit(QRgb c) {
  const QRgb rgb = c & 0xFFFFFF;
  return rgb != 0 && rgb != 0xFFFFFF && rgb != 0x808080;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <X window id> [bursts] [hertz]\n", argv[0]);
    return 2;
  }
  const WId window = std::stoul(argv[1], nullptr, 0);
  const int bursts = argc > 2 ? std::atoi(argv[2]) : 20;
  Player player;
  if (argc > 3) player.hertz = std::atof(argv[3]);
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  const int menu = screen->grabWindow(window).height() - kClientHeight;
  const QRect waterfall(8, menu + 272, 297, 229);
  auto grab = [&] { return screen->grabWindow(window, waterfall.x(), waterfall.y(), waterfall.width(), waterfall.height()).toImage(); };

  if (Pa_Initialize() != paNoError) return 1;
  PaStream* stream = nullptr;
  if (Pa_OpenDefaultStream(&stream, 0, 1, paFloat32, kRate, 256, &Player::Callback, &player) != paNoError ||
      Pa_StartStream(stream) != paNoError) {
    std::fprintf(stderr, "cannot play into the sound server\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::vector<double> latencies, grabGaps;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> jitter(0, 400);
  int missed = 0;
  for (int b = 0; b < bursts; ++b) {
    const QImage before = grab();
    player.started = false;
    player.request = true;
    while (!player.started) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const long long start = player.startNs;
    // For bench/output_delay.sh: when each burst was reported at the sink.
    if (std::getenv("ORMELIN_PROBE_STARTS")) std::printf("burst start %lld\n", start), std::fflush(stdout);
    long long previous = NowNs();
    bool seen = false;
    while (!seen && NowNs() - start < 3'000'000'000LL) {
      const long long at = NowNs();
      const QImage now = grab();
      grabGaps.push_back((at - previous) / 1e6);
      previous = at;
      for (int y = 0; y < now.height() && !seen; ++y)
        for (int x = 0; x < now.width() && !seen; ++x)
          seen = Lit(now.pixel(x, y)) && !Lit(before.pixel(x, y));
      if (seen) latencies.push_back((at - start) / 1e6);
    }
    if (!seen) ++missed;
    // Silence until the burst has scrolled by and the display is calm again,
    // then a random wait, so that bursts start at every phase of the blocks
    // and ticks rather than locked to one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200 + jitter(random)));
  }
  Pa_StopStream(stream);
  Pa_CloseStream(stream);
  Pa_Terminate();
  if (latencies.empty()) {
    std::printf("latency: no burst showed on the display\n");
    return 1;
  }
  std::printf("latency: median %.1f ms, worst %.1f ms over %zu bursts (%d not seen), resolution %.1f ms\n",
              Median(latencies), *std::max_element(latencies.begin(), latencies.end()), latencies.size(), missed,
              Median(grabGaps));
  return missed == 0 ? 0 : 1;
}
