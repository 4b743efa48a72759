// The installed program while the sound server fails under it: stopped and
// started again, its default source removed, or not answering at all. The
// window must keep repainting and its commands must work, and a rate chosen
// once the sound is back must record again.
#include "fault_fixture.h"

namespace {
// A rate chosen while the server is gone is reported as the open's failure,
// once (the device's own tries to open the input again show nothing); the
// first rate chosen once the server is back records.
TEST_F(FaultTest, RateChangedWhileTheServerIsGoneThenOnceItIsBackRecords) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TestServers("sound-stop"), 0);
  ASSERT_TRUE(WaitUntil([&] { return WindowTitle(window) != "Ormelin"; }, 10000));
  ExpectPauseButtonAnswers();
  NextRate();  // to 8000
  EXPECT_GT(DismissErrorBoxes().first, 0);
  EXPECT_FALSE(FindWindow(program.processId(), "Error", 3000)) << "a box came again";
  ExpectPauseButtonAnswers();
  ASSERT_NO_FATAL_FAILURE(RestartServer());
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));  // the player went with the old server
  ExpectNextRateRecords(11025);
}

TEST_F(FaultTest, DefaultSourceRemovedThenARateChangeRecordsOnceItIsBack) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(RunCommand("pactl", {"unload-module", "module-null-sink"}).exitCode, 0);
  // Gone from the server's sources.
  ASSERT_TRUE(WaitUntil(
      [] { return !RunCommand("pactl", {"list", "short", "sources"}).out.contains("test_sink.monitor"); }, 10000))
      << "the source is still listed";
  ExpectPauseButtonAnswers();
  NextRate();  // to 8000, with no source to record from
  const auto [boxes, first] = DismissErrorBoxes();
  if (boxes > 0) EXPECT_LT(first, 1500);
  ExpectPauseButtonAnswers();
  ASSERT_NO_FATAL_FAILURE(RestoreSink());
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ExpectNextRateRecords(11025);
}

TEST_F(FaultTest, ServerThatNeverAnswersLeavesTheWindowWorking) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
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
  ASSERT_NO_FATAL_FAILURE(WaitForTheServer());
  ExpectNextRateRecords(11025);
  ClickKonec();
  ASSERT_TRUE(program.waitForFinished(3000));
  EXPECT_EQ(program.exitCode(), 0);
}
// Both servers make the sound system's start wait for them: the program
// started while its server does not answer reports it, opens its window and
// records once the server answers again.
TEST_F(FaultTest, StartedWhileTheServerDoesNotAnswerRecordsOnceItDoes) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_EQ(TestServers("sound-freeze"), 0);
  ASSERT_NO_FATAL_FAILURE(Launch());
  // Timed from the program's connection to the display (the toolkit's first
  // window, unmapped): the device is opened right after, before the main
  // window shows. (That window carries no process id; the run's display
  // has no other program on it.)
  ASSERT_TRUE(FindWindow(0, "Qt Selection Owner for ormelin", 15000, false));
  const auto [boxes, first] = DismissErrorBoxes();
  EXPECT_GT(boxes, 0);
  EXPECT_LT(first, 1500);  // the window's creation takes its share
  ASSERT_NO_FATAL_FAILURE(AttachWindow());
  ExpectPauseButtonAnswers();
  ASSERT_EQ(TestServers("sound-thaw"), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForTheServer());
  ExpectNextRateRecords(8000);
}
}  // namespace
