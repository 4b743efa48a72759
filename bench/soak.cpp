// The program itself, run for a long time with its notifications counted:
// prints, once a minute, the resident memory and how many blocks the device
// filled against how many notifications the window acted on, and at the end
// whether memory stayed put and every block was handled exactly once. With
// a file to record to, the recorder keeps every block meanwhile, and the
// end says whether the file holds every block the window took, none lost.
//   bench_soak [minutes] [rate] [recording]     (under a display, with a sound server)
#include <sndfile.h>

#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "application.h"
#include "form1.h"
#include "portaudio_driver.h"
#include "program_state.h"

namespace {
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kb;
      break;
    }
    status.ignore(1 << 10, '\n');
  }
  return kb;
}

struct Counts {
  unsigned long long acted = 0, ignored = 0, outOfTurn = 0;
  const WAVEHDR* last = nullptr;
};
}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::stoi(argv[1]) : 10;
  const QString rate = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("48000");
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  application.CreateForm(Form1);
  Form1->cmBoxRate->setCurrentText(rate);
  const std::string recording = argc > 3 ? argv[3] : "";
  if (!recording.empty() && !Form1->StartRecorder(recording)) return 1;

  Counts counts;
  Form1->SetMessageHandler(MM_WIM_DATA, [&counts](TMessage& m) {
    Form1->MMWimData(m);
    if (m.Result != 1) {
      ++counts.ignored;
      return;
    }
    // Acted on: it must name the other header than the one before.
    const auto* header = reinterpret_cast<const WAVEHDR*>(m.LParam);
    if (header == counts.last) ++counts.outOfTurn;
    counts.last = header;
    ++counts.acted;
  });

  const auto& driver = PortAudioDriver::Instance();
  long firstMinuteKb = 0;
  unsigned long long startFilled = 0, startActed = 0, startDropped = 0;
  int minute = 0;
  bool ok = true;
  // The first blocks take a moment to come; counting starts after 5 s.
  QTimer::singleShot(5000, [&] {
    startFilled = driver.CountsSoFar().filled;
    startActed = counts.acted;
    startDropped = driver.CountsSoFar().droppedFrames;
  });
  QTimer everyMinute;
  QObject::connect(&everyMinute, &QTimer::timeout, [&] {
    ++minute;
    const long kb = ResidentKb();
    if (minute == 1) firstMinuteKb = kb;
    const auto c = driver.CountsSoFar();
    std::printf("minute %2d: resident %ld kB, blocks filled %llu, acted on %llu, ignored %llu, out of turn %llu, "
                "frames dropped %llu\n",
                minute, kb, c.filled - startFilled, counts.acted - startActed, counts.ignored, counts.outOfTurn,
                c.droppedFrames - startDropped);
    std::fflush(stdout);
    if (minute < minutes) return;
    const long grown = kb - firstMinuteKb;
    // A block may be on its way to the window at either moment of counting.
    const long long unhandled = static_cast<long long>(c.filled - startFilled) -
                                static_cast<long long>(counts.acted - startActed);
    std::printf("resident memory after minute 1: %ld kB, at the end: %ld kB, grown %ld kB (%s)\n", firstMinuteKb, kb,
                grown, std::labs(grown) <= 1024 ? "within 1 MB" : "MORE THAN 1 MB");
    std::printf("blocks not acted on: %lld, acted on out of turn: %llu (%s)\n", unhandled, counts.outOfTurn,
                std::llabs(unhandled) <= 1 && counts.outOfTurn == 0 ? "none lost, none twice"
                                                                          : "LOST OR HANDLED TWICE");
    const double input = static_cast<double>(c.filled - startFilled) * kBlockSamples + (c.droppedFrames - startDropped);
    std::printf("input not recorded between blocks: %.2f %%\n", input > 0 ? 100.0 * (c.droppedFrames - startDropped) / input : 0.0);
    ok = std::labs(grown) <= 1024 && std::llabs(unhandled) <= 1 && counts.outOfTurn == 0;
    Form1->close();
  });
  everyMinute.start(60000);
  const int result = application.Run();
  delete Form1;
  Form1 = nullptr;
  if (!recording.empty()) {
    // Closed by the window's end: the header in full.
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    const long long frames = file ? info.frames : -1;
    if (file) sf_close(file);
    const unsigned long long taken = counts.acted * kBlockSamples;
    std::printf("recorded %lld samples at %d Hz, the window took %llu (%s)\n", frames, info.samplerate, taken,
                frames == static_cast<long long>(taken) ? "every one, none lost" : "NOT THE SAME");
    ok = ok && frames == static_cast<long long>(taken);
  }
  return ok ? result : 1;
}
