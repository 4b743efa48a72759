// A recording heard, through the real output: the window plays a counting
// file at 48000 on PortAudio's default output (the run's sink), and the
// sink's monitor, recorded apart (parecord), hears the file's samples
// unchanged and in order, none twice and none missing; the window gets the
// same blocks, each only once it has been heard; after a jump, what is heard
// and shown starts at the new place; a server that restarts.
#include <sndfile.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <iostream>

#include "application.h"
#include "child_process.h"
#include "form1.h"
#include "form_fixture.h"
#include "portaudio_output.h"
#include "program_state.h"
#include "recorded_boxes.h"
#include "sound_files.h"

namespace {
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The counting file: half a second of silence (a sink that was idle has its
// monitor catch up with a new stream only after a moment, PulseAudio's
// after 50 ms or more), then the count, never 0 as the silence is.
constexpr std::int64_t kLead = 24 * 1024;
std::int16_t CountAt(std::int64_t n) { return static_cast<std::int16_t>(n % 30000 + 1); }
// Sample f of the file.
std::int16_t FileAt(std::int64_t f) { return f < kLead ? 0 : CountAt(f - kLead); }

std::vector<std::int16_t> ReadAll(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
  samples.resize(static_cast<std::size_t>(sf_readf_short(file, samples.data(), info.frames)));
  sf_close(file);
  return samples;
}

class PlaybackDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(ChildProcess::Run({"pactl", "info"}), 0) << "no sound server: run the suite through scripts/test.sh";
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
    SetRecording(nullptr, false, {});
    SetPlaybackOutput(nullptr);
    monitor.Stop();
    ResetProgramState();
  }
  // Plays seconds of the counting file in the window, the sink's monitor
  // recorded meanwhile; the window's blocks are kept in order.
  void StartPlaying(int seconds) {
    const std::string counting = dir.filePath("counting.wav").toStdString();
    const std::uint32_t frames = 48000u * seconds;
    std::string bytes = WavHeader(48000, 1, 16, frames * 2);
    for (std::uint32_t n = 0; n < frames; ++n) {
      const auto v = static_cast<std::uint16_t>(FileAt(n));
      bytes.push_back(static_cast<char>(v & 0xFF));
      bytes.push_back(static_cast<char>(v >> 8));
    }
    ASSERT_TRUE(WriteBytes(counting, bytes));
    ASSERT_TRUE(monitor.Start({"parecord", "-d", "test_sink.monitor", "--rate=48000", "--channels=1",
                               "--format=s16le", "--file-format=wav", "--latency-msec=50", heard}));
    RunEvents(300);
    QString why;
    std::unique_ptr<SoundFile> file = OpenRecording(QString::fromStdString(counting), why);
    ASSERT_TRUE(file) << why.toStdString();
    SetPlaybackOutput(&output);
    SetRecording(std::move(file), false, QStringLiteral("counting.wav"));
    CreateFormAtRate("48000");
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    Form1->SetMessageHandler(MM_WIM_DATA, [this](TMessage& m) {
      Form1->MMWimData(m);
      if (!m.Result) return;
      const auto* header = reinterpret_cast<const WAVEHDR*>(m.LParam);
      const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
      shown.emplace_back(data, data + header->dwBytesRecorded / 2);
      Form1->Timer1->Beat();
    });
  }
  void WaitForBlocks(std::size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (shown.size() < count && clock.elapsed() < 30000) RunEvents(5);
    ASSERT_GE(shown.size(), count) << "the window stopped getting blocks";
  }
  // What the monitor heard, from the first sound to the last.
  std::vector<std::int16_t> Heard() {
    Form1->close();
    // The monitor passes on what it has before it is stopped (it drops
    // what it holds when ended: up to its 50 ms).
    RunEvents(400);
    monitor.Stop();
    std::vector<std::int16_t> all = ReadAll(heard);
    const auto first = std::find_if(all.begin(), all.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(all.rbegin(), all.rend(), [](std::int16_t v) { return v != 0; }).base();
    return first < last ? std::vector<std::int16_t>(first, last) : std::vector<std::int16_t>{};
  }

  QTemporaryDir dir;
  const std::string heard = dir.filePath("heard.wav").toStdString();
  ChildProcess monitor;
  RecordedBoxes boxes;
  PortAudioOutput output;
  std::vector<std::vector<std::int16_t>> shown;
};

// Before and after a jump of 5 s: the sound heard is the file's, sample for
// sample, and the window's blocks are the file's; none is shown before it
// was heard, and after the jump both go on from the new place.
TEST_F(PlaybackDeviceTest, TheOutputPlaysTheFilesSamplesInOrderAndTheWindowGetsEachBlockOnceHeardAlsoAfterAJump) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying(20));
  ASSERT_NO_FATAL_FAILURE(WaitForBlocks(60));  // 1.3 s, 0.8 s of it the count
  const std::size_t before = shown.size();
  Form1->PlaybackJump(5);
  ASSERT_NO_FATAL_FAILURE(WaitForBlocks(before + 60));
  const std::vector<std::vector<std::int16_t>> blocks = shown;
  const std::vector<std::int16_t> sound = Heard();
  // The window: every block in order up to the jump, then from 5 s after
  // the place reached.
  const std::int64_t to = static_cast<std::int64_t>(before) * 1024 + 5 * 48000;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::int64_t at = b < before ? static_cast<std::int64_t>(b) * 1024 : to + static_cast<std::int64_t>(b - before) * 1024;
    for (std::size_t k = 0; k < 1024; ++k)
      ASSERT_EQ(blocks[b][k], FileAt(at + static_cast<std::int64_t>(k))) << "block " << b << " sample " << k;
  }
  // The sound: in order from the count's start, one break, then in order
  // from the new place, with nothing of the old place after it.
  ASSERT_FALSE(sound.empty()) << "nothing heard at the output's monitor";
  std::size_t i = 0;
  while (i < sound.size() && sound[i] == CountAt(static_cast<std::int64_t>(i))) ++i;
  ASSERT_LT(i, sound.size()) << "no jump heard";
  // The views never ran ahead of the sound: every block shown before the
  // jump had been heard.
  ASSERT_GE(static_cast<std::int64_t>(i) + kLead, static_cast<std::int64_t>(before) * 1024)
      << "a block was shown before it was heard (or the sound jumped too soon)";
  EXPECT_EQ(sound[i], FileAt(to)) << "the sound after the jump does not start at the new place";
  for (std::size_t k = i; k < sound.size(); ++k)
    ASSERT_EQ(sound[k], FileAt(to + static_cast<std::int64_t>(k - i))) << "sample " << k - i << " after the jump";
  EXPECT_GE(static_cast<std::int64_t>(sound.size() - i), static_cast<std::int64_t>(blocks.size() - before) * 1024);
  std::cout << "[ measured ] " << sound.size() << " samples heard in order, " << blocks.size() << " blocks shown\n";
}

// The server goes away while the file plays: the window's blocks go on, in
// order, on the steady clock; once the server is back, the sound is heard
// again by itself, in order.
TEST_F(PlaybackDeviceTest, AServerThatRestartsLeavesTheViewsGoingAndTheSoundComesBack) {
  auto servers = [](const char* command) {
    return ChildProcess::Run({"bash", ORMELIN_SOURCE_DIR "/scripts/test-servers.sh", command});
  };
  ASSERT_NO_FATAL_FAILURE(StartPlaying(60));
  ASSERT_NO_FATAL_FAILURE(WaitForBlocks(30));
  monitor.Stop();
  ASSERT_EQ(servers("sound-stop"), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForBlocks(shown.size() + 20)) << "the views stopped with the sound";
  ASSERT_EQ(servers("sound-start"), 0);
  const std::size_t atReturn = shown.size();
  ASSERT_TRUE(monitor.Start({"parecord", "-d", "test_sink.monitor", "--rate=48000", "--channels=1", "--format=s16le",
                             "--file-format=wav", "--latency-msec=50", heard}));
  ASSERT_NO_FATAL_FAILURE(WaitForBlocks(atReturn + 60));
  const std::vector<std::vector<std::int16_t>> blocks = shown;
  const std::vector<std::int16_t> sound = Heard();
  for (std::size_t b = 0; b < blocks.size(); ++b)
    ASSERT_EQ(blocks[b][0], FileAt(static_cast<std::int64_t>(b) * 1024)) << "block " << b;
  ASSERT_GT(sound.size(), 24000u) << "the sound did not come back";
  const std::int64_t from = sound[0] - 1;
  for (std::size_t k = 1; k < sound.size(); ++k)
    ASSERT_EQ(sound[k], CountAt(from + static_cast<std::int64_t>(k))) << "sample " << k << " after the return";
}
}  // namespace
