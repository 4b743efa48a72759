// The installed program while the sound server fails under it: the
// fixture that puts the server back after each test, and the steps the
// fault tests share.
#pragma once

#include "program_fixture.h"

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

  // The sound server answers again (after a freeze).
  void WaitForTheServer() {
    ASSERT_TRUE(WaitUntil([] { return RunCommand("pactl", {"info"}).exitCode == 0; }, 10000))
        << "the sound server did not answer again";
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
