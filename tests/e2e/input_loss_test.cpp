// The installed program while its input goes away and comes back: the
// run's own sound server stopped by its process id and started again, the
// default input removed and added back. Recording comes back by itself, the
// caption says meanwhile that nothing arrives, the views show no sound, and
// the sound libraries print nothing on the program's standard error stream.
#include <iostream>

#include "fault_fixture.h"

namespace {
const QString kLive = QStringLiteral("Ormelin");
const QString kNoInput = QString::fromUtf8("Ormelin – vstup odpojen, čekám na něj");

class InputLossTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    readErrors = true;
  }
  bool CaptionIs(const QString& caption, int timeoutMs) {
    return WaitUntil([&] { return WindowTitle(window) == caption; }, timeoutMs);
  }
  // Named in the sound settings as at the start.
  void ExpectStreamNamed() { ExpectRecordingStreamNamed(program.processId()); }
  // Gone since clock started: said in the caption, and the bars empty.
  void ExpectGone(const QElapsedTimer& clock) {
    ASSERT_TRUE(CaptionIs(kNoInput, 10000)) << WindowTitle(window).toStdString();
    std::cout << "[ measured ] caption says the input is gone " << clock.elapsed() << " ms after it went\n";
    EXPECT_TRUE(WaitUntil([&] { return BarInk(Shot()) == 0; }, 5000)) << "the bars still show sound";
  }
  // Back by itself (since clock started): the caption as usual with the
  // first block, the tone in the bars, the stream named as before.
  void ExpectBack(const char* what, const QElapsedTimer& clock) {
    ASSERT_TRUE(CaptionIs(kLive, 20000)) << "no block since the input came back";
    std::cout << "[ measured ] " << what << ": the first block " << clock.elapsed() << " ms after it came back\n";
    ExpectToneAt(6000);
    ExpectStreamNamed();
  }
  void ExpectNoLibraryLines() {
    const QString errors = Errors();
    for (const char* line : {"Expression '", "ALSA lib", "BDB", "Cannot connect"})
      EXPECT_FALSE(errors.contains(line)) << errors.toStdString();
  }
};

TEST_F(InputLossTest, ServerRestartedRecordingComesBackByItself) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectToneAt(6000);
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(TestServers("sound-stop"), 0);  // returns once the server has ended
  ASSERT_NO_FATAL_FAILURE(ExpectGone(clock));
  ASSERT_NO_FATAL_FAILURE(RestartServer());  // returns once the server answers with the default input
  clock.start();
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));  // the player went with the old server
  ASSERT_NO_FATAL_FAILURE(ExpectBack("server restarted", clock));
  ClickKonec();
  ASSERT_TRUE(program.waitForFinished(5000));
  ExpectNoLibraryLines();
}

// PulseAudio ends a stream whose source goes when there is no other;
// PipeWire moves it to a stand-in sink's monitor of its own (with the player)
// and back to the default input when it returns, as both servers do with a
// second input.
TEST_F(InputLossTest, DefaultInputRemovedAndAddedBackRecordsAgain) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectToneAt(6000);
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(RunCommand("pactl", {"unload-module", "module-null-sink"}).exitCode, 0);
  // (PipeWire moves the player along too: the stream is never without input.)
  if (TestSoundServer() == "pulseaudio") ASSERT_NO_FATAL_FAILURE(ExpectGone(clock));
  else EXPECT_FALSE(CaptionIs(kNoInput, 2000));
  ASSERT_NO_FATAL_FAILURE(RestoreSink());
  clock.start();
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(ExpectBack("input added back", clock));
  ClickKonec();
  ASSERT_TRUE(program.waitForFinished(5000));
  ExpectNoLibraryLines();
}

TEST_F(InputLossTest, KonecWhileTheInputIsGoneExitsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  ASSERT_NO_FATAL_FAILURE(Start());
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(TestServers("sound-stop"), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectGone(clock));
  clock.start();
  ClickKonec();
  ASSERT_TRUE(program.waitForFinished(5000));
  std::cout << "[ measured ] Konec with the input gone: ended after " << clock.elapsed() << " ms\n";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}
}  // namespace
