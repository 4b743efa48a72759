// The installed program playing a recording under the test display, with
// no sound server it could reach: the tone's column lit on the waterfall and
// one far from it dark, the caption saying at the end that the recording has
// ended while the waterfall stands, nothing said about a sound server, and
// Alt+K closing it with exit status 0. A file that cannot be played: the box,
// then a nonzero exit.
#include "program_fixture.h"

namespace {
class RecordingWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // No sound server to be found: an empty runtime folder, no addresses.
    ASSERT_TRUE(QDir(dir.path()).mkdir("runtime"));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environmentChanges = {{"XDG_RUNTIME_DIR", dir.filePath("runtime")}, {"PULSE_SERVER", QString()},
                          {"PULSE_RUNTIME_PATH", QString()},         {"PIPEWIRE_RUNTIME_DIR", QString()},
                          {"PIPEWIRE_REMOTE", QString()},            {"DBUS_SESSION_BUS_ADDRESS", QString()},
                          // A UTF-8 locale, as a desktop has: in the C locale
                          // the toolkit says that it switched to one.
                          {"LC_ALL", "C.UTF-8"}};
    readErrors = true;
  }
};

TEST_F(RecordingWindowTest, ATonePlaysAtItsPaceWithNoSoundServerAndTheCaptionSaysWhenItHasEnded) {
  // 1000 Hz at 8000 samples a second: bin 128, waterfall columns 255 and 256.
  // 3.2 s: 25 blocks, the last a part one.
  const QString file = dir.filePath("tone.wav");
  ASSERT_EQ(RunCommand("sox", {"-q", "-n", "-r", "8000", "-c", "1", "-b", "16", file, "synth", "3.2", "sine", "1000",
                               "gain", "-3"})
                .exitCode,
            0);
  arguments = {file};
  // The caption shows the place once a second.
  for (const char* place : {"0:00", "0:01", "0:02", "0:03"})
    captions.push_back(QString::fromUtf8("Ormelin – tone.wav – %1 / 0:03").arg(QLatin1String(place)));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(AttachWindow());
  const QString ended = QString::fromUtf8("Ormelin – tone.wav – 0:03 / 0:03 – konec záznamu");
  ASSERT_TRUE(WaitUntil([&] { return WindowTitle(window) == ended; }, 15000)) << WindowTitle(window).toStdString();

  // The waterfall once a tick after the end has drawn the views flat.
  QImage shot;
  ASSERT_TRUE(WaitUntil([&] { return BarInk(shot = Shot()) == 0; }, 5000)) << "the bars did not go flat";
  const int marker = MarkerRow(shot, menuHeight);
  EXPECT_GE(marker, 24);  // a row for each of the 25 blocks (one more where a tick fell between two)
  EXPECT_LE(marker, 27);
  for (int y = 1; y < marker - 1; ++y) {
    EXPECT_GT(LevelOf(shot, menuHeight, At(shot, 8 + 256, Y(272 + y))), 100) << "row " << y;
    EXPECT_EQ(At(shot, 8 + 100, Y(272 + y)), kBlack) << "row " << y;
  }
  // Columns 2k - 1 and 2k are bin k.
  EXPECT_EQ((LoudestWaterfallColumn(shot, 8000, 8, Y(272 + 1), marker - 2, menuHeight) + 1) / 2, 128);
  // It stands: later ticks add nothing.
  ASSERT_TRUE(WaitUntil([&] { return BarInk(Shot()) == 0 && MarkerRow(Shot(), menuHeight) == marker; }, 2000));

  Keys(window, {"alt+k"});
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(Errors().toStdString(), "");
}

TEST_F(RecordingWindowTest, MutedATonePlaysAtItsPaceToItsEndWithNothingSaid) {
  const QString file = dir.filePath("tone.wav");
  ASSERT_EQ(RunCommand("sox", {"-q", "-n", "-r", "8000", "-c", "1", "-b", "16", file, "synth", "2.2", "sine", "1000"})
                .exitCode,
            0);
  arguments = {"--mute", file};
  for (const char* place : {"0:00", "0:01", "0:02"})
    captions.push_back(QString::fromUtf8("Ormelin – tone.wav – %1 / 0:02").arg(QLatin1String(place)));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(AttachWindow());
  const QString ended = QString::fromUtf8("Ormelin – tone.wav – 0:02 / 0:02 – konec záznamu");
  ASSERT_TRUE(WaitUntil([&] { return WindowTitle(window) == ended; }, 15000)) << WindowTitle(window).toStdString();
  Keys(window, {"alt+k"});
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(Errors().toStdString(), "");
}

TEST_F(RecordingWindowTest, AFileThatCannotBePlayedGivesTheBoxThenANonzeroExit) {
  arguments = {dir.filePath("missing.wav")};
  ASSERT_NO_FATAL_FAILURE(Launch());
  const auto box = FindWindow(program.processId(), "Tavik", 15000);
  ASSERT_TRUE(box) << "no box";
  // No window of the program meanwhile: nothing is shown as if it were live.
  EXPECT_FALSE(FindWindow(program.processId(), "Ormelin", 0));
  Keys(*box, {"Return"});
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}
}  // namespace
