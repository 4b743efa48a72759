// The floor for the program's CPU figure: what showing the three live views
// costs with this toolkit alone. A window like the program's main window (its
// menu bar, its client size) with plain boxes where the oscilloscope, the bars
// and the waterfall are, repainted at the program's tick for a sample rate
// the way the program's are: both paint boxes whole, and of the waterfall the
// row written and the marker row below it. The drawing is trivial: a line of
// pixels moved each tick.
// With --record it also records the default input at the rate, as any
// program that shows live audio must: PortAudio callbacks of the program's
// length, and one wake-up of the window's thread for every 1024 samples.
//   bench_floor_window <rate> [--record]      (runs until it is ended)
#include <portaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "audio_quiet.h"
#include "pcm16_mono.h"
#include "portaudio_driver.h"

namespace {
class ImageBox final : public QWidget {
 public:
  ImageBox(QWidget* parent, const QRect& bounds) : QWidget(parent), image_(bounds.size(), QImage::Format_RGB32) {
    setGeometry(bounds);
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.fill(Qt::darkGreen);
  }
  QImage& Image() { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
  }

 private:
  QImage image_;
};

// What the callback fills, and how it wakes the window's thread.
struct Recording {
  int wake = -1;  // an eventfd
  std::int16_t block[1024];
  unsigned long filled = 0;
};

int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
             void* data) {
  auto* r = static_cast<Recording*>(data);
  const auto* samples = static_cast<const std::int16_t*>(input);
  while (frames > 0) {
    const unsigned long n = std::min(frames, 1024 - r->filled);
    if (samples) std::memcpy(r->block + r->filled, samples, n * sizeof(std::int16_t));
    samples = samples ? samples + n : nullptr;
    frames -= n;
    r->filled += n;
    if (r->filled == 1024) {
      r->filled = 0;
      const std::uint64_t one = 1;
      if (write(r->wake, &one, sizeof one) < 0) {
      }
    }
  }
  return paContinue;
}

// Starts recording the default input; false if it cannot.
bool StartRecording(Recording& r, int rate, PaStream** stream) {
  SilenceAudioLibraryNoise();
  if (Pa_Initialize() != paNoError) return false;
  const PaDeviceIndex device = Pa_GetDefaultInputDevice();
  if (device == paNoDevice) return false;
  const PaStreamParameters p = Pcm16MonoInput(device);
  const unsigned long frames = PortAudioDriver::CallbackFrames(static_cast<unsigned long>(rate));
  return Pa_OpenStream(stream, &p, nullptr, rate, frames, paClipOff, &Callback, &r) == paNoError &&
         Pa_StartStream(*stream) == paNoError;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rate = argc > 1 ? std::atoi(argv[1]) : 48000;
  const bool record = argc > 2 && std::strcmp(argv[2], "--record") == 0;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ormelin floor"));
  window.menuBar()->addAction(QStringLiteral("&Pause"));
  window.menuBar()->addAction(QStringLiteral("&Export"));
  window.menuBar()->addAction(QStringLiteral("&Konec"));
  auto* client = new QWidget(&window);
  client->setFixedSize(473, 529);
  window.setCentralWidget(client);
  auto* scope = new ImageBox(client, QRect(8, 0, 457, 130));
  auto* bars = new ImageBox(client, QRect(8, 136, 457, 129));
  auto* waterfall = new ImageBox(client, QRect(8, 272, 297, 229));
  window.show();

  int step = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int x = step % scope->width();
    for (ImageBox* box : {scope, bars}) {
      for (int y = 0; y < box->height(); ++y) box->Image().setPixel(x, y, (step & 1) ? 0xff000000u : 0xff008000u);
      box->update();
    }
    const int row = step % waterfall->height();
    auto* line = reinterpret_cast<QRgb*>(waterfall->Image().scanLine(row));
    for (int i = 0; i < waterfall->width(); ++i) line[i] = qRgb(step & 255, 0, 0);
    waterfall->update(QRect(0, row, waterfall->width(), 1));
    waterfall->update(QRect(0, (row + 1) % waterfall->height(), waterfall->width(), 1));
    ++step;
  });
  timer.start(static_cast<int>(std::nearbyint(1024.0 / rate * 1000.0)));

  Recording recording;
  PaStream* stream = nullptr;
  std::unique_ptr<QSocketNotifier> notifier;
  if (record) {
    recording.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    notifier = std::make_unique<QSocketNotifier>(recording.wake, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
      std::uint64_t count = 0;
      if (read(recording.wake, &count, sizeof count) < 0) return;
    });
    if (!StartRecording(recording, rate, &stream)) {
      std::fprintf(stderr, "bench_floor_window: cannot record the default input at %d\n", rate);
      return 1;
    }
  }
  const int status = QApplication::exec();
  if (stream) Pa_CloseStream(stream);
  if (record) Pa_Terminate();
  return status;
}
