// The real device path: PortAudio's default input, fed by the PulseAudio
// server that the test command starts, with a tone the test plays into it.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "application.h"
#include "form1.h"
#include "form_fixture.h"
#include "portaudio_driver.h"
#include "program_state.h"
#include "recorded_boxes.h"

namespace {
// Runs the event loop for ms milliseconds. (QTest::qWait sleeps between its
// rounds, which would make the program look slower than it is.)
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Forwards to PortAudio and notes which header each hand-over names.
class RecordingDriver final : public WaveInDriver {
 public:
  RecordingDriver() : previous_(SetWaveInDriver(this)) {}
  ~RecordingDriver() override { SetWaveInDriver(previous_); }
  std::vector<char> handed;  // 'A' or 'B', in order

  UINT GetNumDevs() override { return real().GetNumDevs(); }
  MMRESULT Query(UINT d, const PCMWAVEFORMAT& f) override { return real().Query(d, f); }
  MMRESULT Open(HWAVEIN* h, UINT d, const PCMWAVEFORMAT& f, HWND w) override { return real().Open(h, d, f, w); }
  MMRESULT Prepare(HWAVEIN h, WAVEHDR* hd, UINT s) override { return real().Prepare(h, hd, s); }
  MMRESULT AddBuffer(HWAVEIN h, WAVEHDR* hd, UINT s) override {
    handed.push_back(hd->lpData == reinterpret_cast<char*>(BufferA) ? 'A' : 'B');
    return real().AddBuffer(h, hd, s);
  }
  MMRESULT Start(HWAVEIN h) override { return real().Start(h); }
  MMRESULT Reset(HWAVEIN h) override { return real().Reset(h); }
  MMRESULT Unprepare(HWAVEIN h, WAVEHDR* hd, UINT s) override { return real().Unprepare(h, hd, s); }
  MMRESULT Close(HWAVEIN h) override { return real().Close(h); }

 private:
  static PortAudioDriver& real() { return PortAudioDriver::Instance(); }
  WaveInDriver* previous_;
};

class RealDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(QProcess::execute("pactl", {"info"}), 0) << "no PulseAudio server: run the suite through scripts/test.sh";
    tone = dir.filePath("tone.wav");
    ASSERT_EQ(QProcess::execute("sox", {"-q", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "30", "sine",
                                        "1000", "gain", "-6"}),
              0);
    player.start("paplay", {"-d", "test_sink", tone});
    ASSERT_TRUE(player.waitForStarted());
    RunEvents(300);
    ResetProgramState();
  }
  void TearDown() override {
    if (Form1) {
      Form1->close();
      RunEvents(50);
      delete Form1;
      Form1 = nullptr;
    }
    Application->MainForm = nullptr;
    player.kill();
    player.waitForFinished();
    ResetProgramState();
  }
  QTemporaryDir dir;
  QString tone;
  QProcess player;
  RecordedBoxes boxes;
  RecordingDriver driver;
};

TEST_F(RealDeviceTest, CapturesThePlayedToneAtBothEndsOfTheRateList) {
  for (int rate : {48000, 6000}) {
    SCOPED_TRACE(rate);
    driver.handed.clear();
    CreateFormAtRate(std::to_string(rate).c_str());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    Form1->Timer1->SetEnabled(false);  // only the capture runs here

    // The null sink's monitor starts delivering after a while (about 2 s on
    // these servers); count from the first block on.
    QElapsedTimer clock;
    clock.start();
    while (driver.handed.size() < 2 && clock.elapsed() < 8000) RunEvents(5);
    ASSERT_GE(driver.handed.size(), 2u) << "no block arrived";
    const std::size_t first = driver.handed.size();
    clock.restart();
    RunEvents(3000);
    const double seconds = clock.elapsed() / 1000.0;

    // Strictly alternating hand-overs, starting with A.
    ASSERT_GE(driver.handed.size(), 3u);
    for (std::size_t i = 0; i < driver.handed.size(); ++i) ASSERT_EQ(driver.handed[i], i % 2 ? 'B' : 'A') << i;
    // One block per 1024 samples and no backlog: neither more blocks than
    // the time allows nor many fewer.
    const double blocks = static_cast<double>(driver.handed.size() - first);
    const double expected = seconds * rate / 1024.0;
    EXPECT_LE(blocks, expected + 2) << "blocks " << blocks << " in " << seconds << " s";
    EXPECT_GE(blocks, expected * 0.8 - 2) << "blocks " << blocks << " in " << seconds << " s";

    // The tone is in the analysed blocks: the strongest bin is 1000 Hz.
    const int peak = static_cast<int>(std::max_element(MagBuf + 1, MagBuf + 512) - MagBuf);
    const double bin = 1000.0 * 1024 / rate;
    EXPECT_LE(std::abs(peak - bin), 1.0) << "peak at bin " << peak;
    EXPECT_GT(MagBuf[peak], 100.0f);

    Form1->close();
    EXPECT_EQ(WaveInHandle, nullptr);
    RunEvents(100);  // the reset's notification arrives and is ignored
    delete Form1;
    Form1 = nullptr;
  }
}
}  // namespace
