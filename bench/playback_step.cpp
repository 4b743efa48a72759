// The step between sound and picture while a recording plays: for each block,
// from the moment its last sample reached the output, as the output stream
// reports it, to the moment its row is drawn (the first tick after the
// block). Prints the median and the worst, and how many rows came before
// their sound (none should).
//   bench_playback_step [rate] [seconds]     (under a display, with a sound server)
#include <sndfile.h>

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "application.h"
#include "file_wave_in.h"
#include "form1.h"
#include "portaudio_output.h"
#include "program_state.h"

int main(int argc, char** argv) {
  const int rate = argc > 1 ? std::stoi(argv[1]) : 48000;
  const int seconds = argc > 2 ? std::stoi(argv[2]) : 60;
  // A 2 kHz tone, a little longer than the measurement.
  const std::string path = "/tmp/ormelin-step-" + std::to_string(getpid()) + ".wav";
  {
    SF_INFO info{};
    info.samplerate = rate, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return 2;
    std::vector<short> samples(static_cast<std::size_t>(rate) * (seconds + 10));
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 2000.0 * static_cast<double>(i) / rate));
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  PortAudioOutput output;
  SetPlaybackOutput(&output);
  QString why;
  std::unique_ptr<SoundFile> file = OpenRecording(QString::fromStdString(path), why);
  std::remove(path.c_str());
  if (!file) return 2;
  SetRecording(std::move(file), false, QStringLiteral("step.wav"));
  application.CreateForm(Form1);

  using Clock = BlockSchedule::Clock;
  std::optional<Clock::time_point> heard;  // the newest block's, not yet drawn
  std::vector<double> steps;               // milliseconds
  Form1->SetMessageHandler(MM_WIM_DATA, [&](TMessage& m) {
    Form1->MMWimData(m);
    if (m.Result != 1) return;
    if (const FileWaveInDriver* device = RecordingDevice()) heard = device->LastHeard();
    Form1->Timer1->Beat();
  });
  Form1->Timer1->OnTimer = [&](TObject* sender) {
    const std::int32_t row = WaterfallRow;
    Form1->Timer1Timer(sender);
    if (WaterfallRow == row || !heard) return;
    steps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *heard).count());
    heard.reset();
  };
  // The first seconds settle the stream; then the measured ones.
  QTimer::singleShot(3000, [&] { steps.clear(); });
  QTimer::singleShot((seconds + 3) * 1000, [&] { Form1->close(); });
  const int result = application.Run();
  delete Form1;
  Form1 = nullptr;
  SetRecording(nullptr, false, {});
  if (steps.empty()) {
    std::printf("at %d samples/s: no rows timed (no sound output?)\n", rate);
    return 1;
  }
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  const double tick = 1024.0 * 1000.0 / rate;
  const auto early = std::count_if(sorted.begin(), sorted.end(), [](double s) { return s < 0; });
  std::printf("at %d samples/s: %zu rows, step from the sound to its row: median %.2f ms, worst %.2f ms, least "
              "%.2f ms, %td before the sound; goal: none before, worst at most %.1f ms (a tick + 5 ms)\n",
              rate, sorted.size(), sorted[sorted.size() / 2], sorted.back(), sorted.front(), early, tick + 5);
  return result;
}
