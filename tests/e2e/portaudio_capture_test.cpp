// The real device path: PortAudio's default input, fed by the sound server
// that the test command starts (PipeWire or PulseAudio), with a tone the
// test plays into it.
#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <sndfile.h>

#include <algorithm>
#include <iostream>

#include "application.h"
#include "child_process.h"
#include "form.h"
#include "form1.h"
#include "form_fixture.h"
#include "portaudio_driver.h"
#include "program_state.h"
#include "bmp_file.h"
#include "recorded_boxes.h"
#include "save_dialog.h"
#include "sound_files.h"

namespace {
// The sound system loads its plugins for each device it opens and unloads
// them after; memory they keep for good would then look lost to the leak
// check. Loaded once here and kept, they stay reachable, and what remains
// reported is ours.
const bool kPluginsKept = [] {
  Dl_info info{};
  if (void* open = dlsym(RTLD_DEFAULT, "snd_pcm_open"); !open || !dladdr(open, &info) || !info.dli_fname) return false;
  const QDir plugins(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + "/alsa-lib");
  for (const QString& name : plugins.entryList({"libasound_module_*.so"}, QDir::Files))
    dlopen(plugins.filePath(name).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  return true;
}();

// Runs the event loop for ms milliseconds. (QTest::qWait sleeps between its
// rounds, which would make the program look slower than it is.)
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Forwards to PortAudio and notes which header each hand-over names; when
// asked, also what each block the window has handled held, with the frames
// the driver had dropped by then.
class RecordingDriver final : public WaveInDriver {
 public:
  RecordingDriver() : previous_(SetWaveInDriver(this)) {}
  ~RecordingDriver() override { SetWaveInDriver(previous_); }
  std::vector<char> handed;  // 'A' or 'B', in order
  struct Block {
    std::vector<std::int16_t> samples;
    unsigned long long droppedBefore;
  };
  bool keepBlocks = false;
  std::vector<Block> blocks;

  UINT GetNumDevs() override { return real().GetNumDevs(); }
  MMRESULT Query(UINT d, const PCMWAVEFORMAT& f) override { return real().Query(d, f); }
  MMRESULT Open(HWAVEIN* h, UINT d, const PCMWAVEFORMAT& f, HWND w) override { return real().Open(h, d, f, w); }
  MMRESULT Prepare(HWAVEIN h, WAVEHDR* hd, UINT s) override { return real().Prepare(h, hd, s); }
  MMRESULT AddBuffer(HWAVEIN h, WAVEHDR* hd, UINT s) override {
    handed.push_back(hd->lpData == reinterpret_cast<char*>(BufferA) ? 'A' : 'B');
    // Handed over again: the window is done with the block it holds.
    if (keepBlocks && (hd->dwFlags & WHDR_DONE)) {
      const auto* data = reinterpret_cast<const std::int16_t*>(hd->lpData);
      blocks.push_back({{data, data + hd->dwBytesRecorded / 2}, real().CountsSoFar().droppedFrames});
    }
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
    ASSERT_EQ(ChildProcess::Run({"pactl", "info"}), 0) << "no sound server: run the suite through scripts/test.sh";
    tone = dir.filePath("tone.wav").toStdString();
    ASSERT_EQ(ChildProcess::Run({"sox", "-q", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "120", "sine",
                                 "1000", "gain", "-6"}),
              0);
    ASSERT_TRUE(player.Start({"paplay", "-d", "test_sink", tone}));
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
    SetRecordingTarget({});
    player.Stop();
    ResetProgramState();
  }
  QTemporaryDir dir;
  std::string tone;
  ChildProcess player;
  RecordedBoxes boxes;
  RecordingDriver driver;
};

// What capture guarantees, whatever the machine's load: buffers handed over
// strictly in turn, no more blocks than the time allows, every block the
// device filled reaching the window, every frame the device received either
// recorded or counted as dropped between blocks, and the tone in its bin.
// (How close the block rate comes to the sample rate is measured by
// bench_soak, not asserted here.)
TEST_F(RealDeviceTest, CapturesThePlayedToneAtBothEndsOfTheRateList) {
  PortAudioDriver& device = PortAudioDriver::Instance();
  for (int rate : {48000, 6000}) {
    SCOPED_TRACE(rate);
    driver.handed.clear();
    const PortAudioDriver::Counts before = device.CountsSoFar();
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    CreateFormAtRate(std::to_string(rate).c_str());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
    Form1->Timer1->SetEnabled(false);  // only the capture runs here

    // The null sink's monitor starts delivering after a while: wait for
    // the first blocks, then record for some seconds more.
    QElapsedTimer clock;
    clock.start();
    while (driver.handed.size() < 3 && clock.elapsed() < 15000) RunEvents(5);
    ASSERT_GE(driver.handed.size(), 3u) << "no blocks arrived";
    RunEvents(3000);
    const double seconds = sinceOpen.elapsed() / 1000.0;
    const std::size_t notifications = driver.handed.size() - 1;  // the first hand-over is the start's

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
    const PortAudioDriver::Counts after = device.CountsSoFar();

    for (std::size_t i = 0; i < driver.handed.size(); ++i) ASSERT_EQ(driver.handed[i], i % 2 ? 'B' : 'A') << i;
    EXPECT_LE(static_cast<double>(notifications), seconds * rate / 1024.0 + 2) << "in " << seconds << " s";
    // The last full block may go back with the close, unhandled.
    const unsigned long long filled = after.filled - before.filled;
    EXPECT_GE(filled, notifications);
    EXPECT_LE(filled, notifications + 1);
    // What the device received went into blocks, was dropped while it held no
    // buffer, or was still waiting (a part block, the pending queue) at the
    // close.
    const unsigned long long received = after.receivedFrames - before.receivedFrames;
    const unsigned long long accounted = filled * 1024 + (after.droppedFrames - before.droppedFrames);
    EXPECT_LE(accounted, received);
    EXPECT_LE(received - accounted, 1024u + 8192u) << received << " received, " << accounted << " accounted for";
  }
}

// Every sample of the input reaches the window once, in order, at the rate
// in force: the played input counts (sample n is n modulo 65536), so a
// stretch repeated or skipped breaks the count. Frames the driver drops when
// the window falls behind are allowed once, at most a block's worth, and
// only as many as it counted: with nothing else to do, the window keeps up.
// (At 48000, the test sink's own rate, the server passes the samples
// through unchanged.)
TEST_F(RealDeviceTest, TheWindowReceivesEveryPlayedSampleOnceInOrder) {
  player.Stop();
  const std::string counting = dir.filePath("counting.wav").toStdString();
  constexpr std::uint32_t kFrames = 48000 * 60;
  std::string bytes = WavHeader(48000, 1, 16, kFrames * 2);
  for (std::uint32_t n = 0; n < kFrames; ++n) {
    // From 1 on: the silence before the input comes is 0.
    const auto v = static_cast<std::uint16_t>(n + 1);
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  ASSERT_TRUE(WriteBytes(counting, bytes));
  ASSERT_TRUE(player.Start({"paplay", "-d", "test_sink", counting}));
  driver.keepBlocks = true;
  // Kept as --record keeps it: the file holds the blocks the window took.
  const std::string kept = dir.filePath("kept.flac").toStdString();
  SetRecordingTarget(kept);
  CreateFormAtRate("48000");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  Form1->Timer1->SetEnabled(false);  // only the capture runs here
  // From the first block of the input on, 200 blocks (4.3 s).
  auto firstOfInput = [&] {
    return std::find_if(driver.blocks.begin(), driver.blocks.end(), [](const RecordingDriver::Block& b) {
      return std::all_of(b.samples.begin(), b.samples.end(), [](std::int16_t v) { return v != 0; });
    });
  };
  QElapsedTimer clock;
  clock.start();
  while ((firstOfInput() == driver.blocks.end() || driver.blocks.end() - firstOfInput() < 200) &&
         clock.elapsed() < 30000)
    RunEvents(5);
  const auto first = firstOfInput();
  ASSERT_NE(first, driver.blocks.end()) << "none of " << driver.blocks.size() << " blocks holds the played input";
  ASSERT_GE(driver.blocks.end() - first, 200) << "the input stopped coming";
  Form1->close();
  unsigned long long skipped = 0;
  for (auto b = first; b != driver.blocks.end(); ++b) {
    const std::size_t i = static_cast<std::size_t>(b - first);
    ASSERT_EQ(b->samples.size(), 1024u) << "block " << i;
    for (std::size_t k = 1; k < 1024; ++k)
      ASSERT_EQ(static_cast<std::uint16_t>(b->samples[k]), static_cast<std::uint16_t>(b->samples[k - 1] + 1))
          << "block " << i << " breaks the count at sample " << k;
    if (b == first) continue;
    // What came between this block and the one before, in samples (a
    // repeat shows as a step back, modulo the count's period).
    const auto step = static_cast<std::uint16_t>(b->samples[0] - (b - 1)->samples[1023] - 1);
    ASSERT_LT(step, 32768u) << "block " << i << " repeats " << 65536 - step << " samples of the one before";
    skipped += step;
    ASSERT_EQ(skipped, b->droppedBefore - first->droppedBefore)
        << "block " << i << " skips " << step << " samples the driver did not count as dropped";
  }
  EXPECT_LE(skipped, 1024u) << "the window fell behind the input";
  std::cout << "[ measured ] " << driver.blocks.end() - first << " blocks in order, " << skipped
            << " samples dropped between them\n";

  // The recording: every block the window took, in order, none twice (a
  // block is handed back as the next one comes: the last one taken is not
  // among the driver's yet).
  SetRecordingTarget({});
  SF_INFO info{};
  SNDFILE* file = sf_open(kept.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
  samples.resize(static_cast<std::size_t>(sf_readf_short(file, samples.data(), info.frames)));
  sf_close(file);
  EXPECT_EQ(info.samplerate, 48000);
  const std::size_t blocks = driver.blocks.size();
  ASSERT_GE(samples.size(), blocks * 1024);
  ASSERT_LE(samples.size(), (blocks + 1) * 1024);
  for (std::size_t b = 0; b < blocks; ++b)
    ASSERT_TRUE(std::equal(driver.blocks[b].samples.begin(), driver.blocks[b].samples.end(), samples.begin() + b * 1024))
        << "block " << b << " of " << blocks << " is not the one the window took";
}

// The recording's whole waterfall (ormelin --waterfall) has the rows the
// window showed: each row of the window's own export, from its oldest on,
// is the export's row of a block no earlier than the row before's (a tick
// draws the last block analysed; one with no new block draws it again),
// columns 0 to 296 bit for bit. Noise makes every block's row its own.
TEST_F(RealDeviceTest, TheRecordingsWaterfallHasTheRowsTheWindowShowed) {
  player.Stop();
  const std::string noise = dir.filePath("noise.wav").toStdString();
  ASSERT_EQ(ChildProcess::Run({"sox", "-q", "-n", "-r", "48000", "-c", "1", "-b", "16", noise, "synth", "60",
                               "whitenoise", "gain", "-12"}),
            0);
  ASSERT_TRUE(player.Start({"paplay", "-d", "test_sink", noise}));
  const std::string kept = dir.filePath("shown.flac").toStdString();
  const QString shown = dir.filePath("shown.bmp");
  SetRecordingTarget(kept);
  CreateFormAtRate("48000");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  // The window's rows, the oldest first: the image wrapped round below the
  // marker, or not yet.
  std::vector<int> rows;
  TSaveDialog::Hook previous = TSaveDialog::SetHook([&](const QString&, const QString&) -> std::optional<QString> {
    const int height = Form1->imgFFT->Height();
    const bool wrapped = WaterfallRowsWritten >= height;
    for (int i = 0; i < (wrapped ? height - 1 : WaterfallRow); ++i)
      rows.push_back(wrapped ? (WaterfallRow + 1 + i) % height : i);
    return shown;
  });
  QElapsedTimer clock;
  clock.start();
  while (driver.handed.size() < 300 && clock.elapsed() < 30000) RunEvents(5);
  QTest::mouseClick(Form1->Button3, Qt::LeftButton);
  TSaveDialog::SetHook(std::move(previous));
  Form1->close();  // the recording ends
  SetRecordingTarget({});
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  ASSERT_EQ(Sensitivity, 0.1f);  // the export's own default

  const std::string whole = dir.filePath("whole.bmp").toStdString();
  ASSERT_EQ(ChildProcess::Run({ORMELIN_PROGRAM, "--waterfall", whole, kept}), 0);
  const Bmp window = ReadBmp(shown), all = ReadBmp(whole);
  ASSERT_TRUE(window.ok && all.ok);
  auto same = [&](int windowRow, int block) {
    for (int x = 0; x < 297; ++x)
      if (window.At(x, windowRow) != all.At(x, block)) return false;
    return true;
  };
  // Rows drawn before the first block (the spectrum still empty) match
  // none; after it, each matches.
  int block = 0, matched = 0, distinct = 0;
  std::size_t i = 0;
  for (; i < rows.size(); ++i) {
    int b = block;
    while (b < all.height && !same(rows[i], b)) ++b;
    if (b == all.height) {
      ASSERT_EQ(matched, 0) << "row " << rows[i] << " of the window (the " << i << "th shown) is no row of the "
                            << "recording's waterfall from block " << block << " on";
      continue;
    }
    distinct += matched == 0 || b != block;
    ++matched;
    block = b;
  }
  std::cout << "[ measured ] " << rows.size() << " rows shown, " << matched << " of them rows of the recording's "
            << all.height << ", from " << distinct << " blocks\n";
  EXPECT_GE(distinct, 150) << "too few of the window's rows to show anything";
}

// A format the device cannot take is refused before anything is computed
// from its rate.
TEST_F(RealDeviceTest, OpenRefusesARateOfZero) {
  const PCMWAVEFORMAT format{WAVE_FORMAT_PCM, 1, 0, 0, 2, 16};
  HWAVEIN handle = 0;
  EXPECT_EQ(PortAudioDriver::Instance().Open(&handle, 0, format, nullptr), WAVERR_BADFORMAT);
  EXPECT_EQ(handle, 0u);
}

// The rate list walked up and down by the keyboard, 500 steps, each closing
// the device and opening it again: nothing is shown, and the last rate is
// the one that records. (Under the sanitizer build this also shows that the
// reopening leaks nothing.)
TEST_F(RealDeviceTest, FiveHundredRateChangesInARowEndRecordingAtTheLast) {
  CreateFormAtRate("6000");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  QComboBox* rateBox = Form1->cmBoxRate;
  int index = rateBox->currentIndex();
  int step = -1;  // the list runs from 48000 down to 6000: up is towards 0
  for (int change = 0; change < 500; ++change) {
    if (index + step < 0 || index + step >= rateBox->count()) step = -step;
    index += step;
    QTest::keyClick(rateBox, step < 0 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(rateBox->currentIndex(), index) << change;
    ASSERT_TRUE(boxes.boxes.empty()) << "change " << change << ": " << boxes.boxes.front().text;
  }
  const int rate = rateBox->currentText().toInt();
  EXPECT_EQ(SampleRate, static_cast<DWORD>(rate));

  // The tone afresh: under a sanitizer on a loaded machine the changes can
  // take longer than the tone that SetUp started lasts.
  player.Stop();
  ASSERT_TRUE(player.Start({"paplay", "-d", "test_sink", tone}));
  driver.handed.clear();
  QElapsedTimer clock;
  clock.start();
  while (driver.handed.size() < 4 && clock.elapsed() < 8000) RunEvents(5);
  ASSERT_GE(driver.handed.size(), 4u) << "no blocks at " << rate << " after the changes";
  // Until the tone shows (the new player's stream takes a moment).
  const double bin = 1000.0 * 1024 / rate;
  int peak = 0;
  clock.restart();
  do {
    RunEvents(50);
    peak = static_cast<int>(std::max_element(MagBuf + 1, MagBuf + 512) - MagBuf);
  } while (std::abs(peak - bin) > 1.0 && clock.elapsed() < 5000);
  EXPECT_LE(std::abs(peak - bin), 1.0) << "peak at bin " << peak << " at " << rate;
}
// The return itself, on the real device: the run's own server stopped and
// started again under an open device. The window hears of the loss, the
// driver opens the input again by itself, and blocks come again, each from
// the new stream only, into the buffers the program holds.
TEST_F(RealDeviceTest, ARestartedServerIsRecordedFromAgainByItself) {
  auto servers = [](const char* command) {
    return ChildProcess::Run({"bash", ORMELIN_SOURCE_DIR "/scripts/test-servers.sh", command});
  };
  PortAudioDriver& device = PortAudioDriver::Instance();
  CreateFormAtRate("6000");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  auto blocksAfter = [&](std::size_t n) {
    QElapsedTimer clock;
    clock.start();
    while (driver.handed.size() < n && clock.elapsed() < 15000) RunEvents(5);
    return driver.handed.size() >= n;
  };
  ASSERT_TRUE(blocksAfter(3)) << "no blocks arrived";
  const PortAudioDriver::Counts before = device.CountsSoFar();
  player.Stop();
  ASSERT_EQ(servers("sound-stop"), 0);
  QElapsedTimer clock;
  clock.start();
  while (Form1->windowTitle() == QString::fromUtf8(kCaption) && clock.elapsed() < 10000) RunEvents(5);
  EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8(kNoInputCaption));
  const std::size_t handedWhileGone = driver.handed.size();
  ASSERT_EQ(servers("sound-start"), 0);
  ASSERT_TRUE(player.Start({"paplay", "-d", "test_sink", tone}));
  ASSERT_TRUE(blocksAfter(handedWhileGone + 3)) << "no blocks since the server came back";
  EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8(kCaption));
  EXPECT_GE(device.CountsSoFar().reopened, before.reopened + 1);
  // Still strictly in turn, the same two headers, and the tone in its bin.
  for (std::size_t i = 0; i < driver.handed.size(); ++i) ASSERT_EQ(driver.handed[i], i % 2 ? 'B' : 'A') << i;
  RunEvents(500);
  const int peak = static_cast<int>(std::max_element(MagBuf + 1, MagBuf + 512) - MagBuf);
  EXPECT_LE(std::abs(peak - 1000.0 * 1024 / 6000), 1.0) << "peak at bin " << peak;
}

// A block's message is handled as the wake-up that brought it ends, still
// inside the driver's notification: a handler that closes the device there
// ends its stream, and nothing of that stream is touched afterwards (the
// sanitizer builds see any such use), nor is the window told anything more.
TEST_F(RealDeviceTest, AHandlerMayCloseTheDeviceItsBlockCameFrom) {
  TForm window;
  std::vector<std::int16_t> first(1024), second(1024);
  WAVEHDR a{reinterpret_cast<char*>(first.data()), 2048, 0, 0, 0, 0, nullptr, 0};
  WAVEHDR b{reinterpret_cast<char*>(second.data()), 2048, 0, 0, 0, 0, nullptr, 0};
  HWAVEIN handle = 0;
  int blocks = 0, afterClose = 0;
  bool closed = false;
  window.SetMessageHandler(MM_WIM_DATA, [&](TMessage&) {
    if (closed) {
      ++afterClose;
      return;
    }
    if (++blocks < 3) {
      waveInAddBuffer(handle, blocks % 2 ? &b : &a, sizeof(WAVEHDR));
      return;
    }
    EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(handle, &a, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(handle, &b, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    closed = true;
  });
  window.SetMessageHandler(MM_WIM_INPUTLOST, [&](TMessage&) { ADD_FAILURE() << "the input was reported gone"; });
  const PCMWAVEFORMAT format{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16};
  ASSERT_EQ(waveInOpen(&handle, 0, &format, reinterpret_cast<DWORD_PTR>(window.Handle()), 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(handle, &a, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInPrepareHeader(handle, &b, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(handle, &a, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  QElapsedTimer clock;
  clock.start();
  while (!closed && clock.elapsed() < 15000) RunEvents(5);
  ASSERT_TRUE(closed) << "no blocks arrived";
  RunEvents(1500);  // longer than the input watch waits for a block
  EXPECT_EQ(blocks, 3);
  EXPECT_EQ(afterClose, 0);
  EXPECT_EQ(waveInReset(handle), MMSYSERR_INVALHANDLE);
}
}  // namespace
