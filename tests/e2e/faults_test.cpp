// The installed program while the sound server fails under it: stopped and
// started again, its default source removed, or not answering at all. The
// window must keep repainting and its commands must work, and a rate chosen
// once the sound is back must record again.
#include "program_fixture.h"

namespace {
class FaultTest : public ProgramTest {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    TestServers("sound-thaw");
    if (RunCommand("pactl", {"info"}, 3000).exitCode != 0) RestartServer();
    if (!RunCommand("pactl", {"list", "short", "sources"}).out.contains("test_sink.monitor")) RestoreSink();
  }

  static void RestartServer() { ASSERT_EQ(TestServers("sound-start"), 0); }
  static void RestoreSink() {
    ASSERT_EQ(RunCommand("pactl", {"load-module", "module-null-sink", "sink_name=test_sink", "rate=48000",
                                   "channels=1"})
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand("pactl", {"set-default-source", "test_sink.monitor"}).exitCode, 0);
  }

  // The pause button repaints its caption when clicked: the window answers.
  void ExpectPauseButtonAnswers() {
    const QRect button(344, Y(360), 121, 33);
    const QImage before = Shot().copy(button);
    ClickPause();
    QImage paused;
    EXPECT_TRUE(WaitUntil([&] { return (paused = Shot().copy(button)) != before; }, 5000))
        << "the window did not repaint";
    ClickPause();
    EXPECT_TRUE(WaitUntil([&] { return Shot().copy(button) != paused; }, 5000)) << "the caption did not come back";
  }

  // One step up the rate list (6000 -> 8000 -> 11025 ...), by the keyboard
  // in the rate box.
  void NextRate() {
    ClickClient(368 + 30, 288 + 10);
    Keys(window, {"Up"});
  }

  // Closes every error box the program shows, one after the other; returns
  // how many there were, and the milliseconds until the first came up.
  std::pair<int, qint64> DismissErrorBoxes() {
    QElapsedTimer clock;
    clock.start();
    qint64 first = -1;
    int count = 0;
    while (auto box = FindWindow(program.processId(), "Error", count == 0 ? 3000 : 1500)) {
      if (first < 0) first = clock.elapsed();
      ++count;
      Keys(*box, {"Return"});
      Wait(200);
    }
    return {count, first};
  }

  // One step up the rate list, to this rate, opens with no error box and
  // records the played tone.
  void ExpectNextRateRecords(int rate) {
    NextRate();
    EXPECT_EQ(DismissErrorBoxes().first, 0);
    ExpectToneAt(rate);
  }

  // The played tone stands out among the bars at this rate.
  void ExpectToneAt(int rate) {
    const double bin = 1000.0 * 1024 / rate;
    QElapsedTimer clock;
    clock.start();
    double off = 1e9;
    // Blocks come again a moment after the stream opens.
    while (clock.elapsed() < 6000 && (off = std::abs(TallestBar(Shot()) - bin)) > 1.0) Wait(250);
    EXPECT_LE(off, 1.0) << "no tone recorded at " << rate;
  }
};

TEST_F(FaultTest, ServerStoppedAndStartedAgainThenARateChangeRecords) {
  Play("sine 1000", 60);
  Start();
  ASSERT_EQ(TestServers("sound-stop"), 0);
  Wait(1000);
  ExpectPauseButtonAnswers();
  RestartServer();
  Play("sine 1000", 60);  // the player went with the old server
  ExpectNextRateRecords(8000);
}

TEST_F(FaultTest, DefaultSourceRemovedThenARateChangeRecordsOnceItIsBack) {
  Play("sine 1000", 60);
  Start();
  ASSERT_EQ(RunCommand("pactl", {"unload-module", "module-null-sink"}).exitCode, 0);
  Wait(1000);
  ExpectPauseButtonAnswers();
  NextRate();  // to 8000, with no source to record from
  const auto [boxes, first] = DismissErrorBoxes();
  if (boxes > 0) EXPECT_LT(first, 1500);
  ExpectPauseButtonAnswers();
  RestoreSink();
  Play("sine 1000", 60);
  ExpectNextRateRecords(11025);
}

TEST_F(FaultTest, ServerThatNeverAnswersLeavesTheWindowWorking) {
  Play("sine 1000", 60);
  Start();
  ASSERT_EQ(TestServers("sound-freeze"), 0);
  ExpectPauseButtonAnswers();
  NextRate();  // to 8000: the device calls get no answer
  const auto [boxes, first] = DismissErrorBoxes();
  // PulseAudio's client waits for the server to answer the open, so the open
  // runs into the window's limit and is reported. PipeWire's opens without
  // waiting, and the stream delivers nothing until the server runs again.
  if (TestSoundServer() == "pulseaudio") EXPECT_GT(boxes, 0);
  if (boxes > 0) EXPECT_LT(first, 1500);  // the key press takes its share
  ExpectPauseButtonAnswers();
  ASSERT_EQ(TestServers("sound-thaw"), 0);
  Wait(1000);
  ExpectNextRateRecords(11025);
  ClickKonec();
  ASSERT_TRUE(program.waitForFinished(3000));
  EXPECT_EQ(program.exitCode(), 0);
}
// Both servers make the sound system's start wait for them: the program
// started while its server does not answer reports it, opens its window and
// records once the server answers again.
TEST_F(FaultTest, StartedWhileTheServerDoesNotAnswerRecordsOnceItDoes) {
  Play("sine 1000", 60);
  ASSERT_EQ(TestServers("sound-freeze"), 0);
  Launch();
  // Timed from the program's connection to the display (the toolkit's first
  // window, unmapped): the device is opened right after, before the main
  // window shows. (That window carries no process id; the run's display
  // has no other program on it.)
  ASSERT_TRUE(FindWindow(0, "Qt Selection Owner for ormelin", 15000, false));
  const auto [boxes, first] = DismissErrorBoxes();
  EXPECT_GT(boxes, 0);
  EXPECT_LT(first, 1500);  // the window's creation takes its share
  AttachWindow();
  ExpectPauseButtonAnswers();
  ASSERT_EQ(TestServers("sound-thaw"), 0);
  Wait(1000);
  ExpectNextRateRecords(8000);
}
}  // namespace
