// The installed program recording the live input with --record, killed
// (SIGKILL) while it records: the file opens in libsndfile and in sox, with
// at least what it held before the kill, and the caption said where the
// sound went; and ended by a signal or by Konec, it finishes the file
// first: the file holds every sample the end line counts.
#include <signal.h>
#include <sndfile.h>

#include <QRegularExpression>

#include "program_fixture.h"

namespace {
// The frames a file holds as libsndfile reads it, -1 when it does not open.
long long FramesIn(const QString& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
  if (!file) return -1;
  sf_close(file);
  return info.frames;
}

TEST_F(ProgramTest, ARecordingKilledWhileItIsMadeStillOpensWithWhatItHeld) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  for (const char* kind : {"wav", "flac", "ogg"}) {
    SCOPED_TRACE(kind);
    const QString file = dir.filePath(QStringLiteral("take.") + kind);
    arguments = {"--record", file};
    // Under either state of the input, in its first seconds.
    captions.clear();
    for (const char* input : {"Ormelin", "Ormelin – vstup odpojen, čekám na něj"})
      for (int second = 0; second < 30; ++second)
        captions << QString::fromUtf8(input) + QString::fromUtf8(" – nahrávám do take.") + kind +
                        QStringLiteral(" (0:%1)").arg(second, 2, 10, QLatin1Char('0'));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    // Two seconds at the starting 6000 samples a second, synced.
    long long before = 0;
    ASSERT_TRUE(WaitUntil([&] { return (before = FramesIn(file)) >= 2 * 6000; }, 30000)) << before << " frames";
    program.kill();
    program.waitForFinished();
    const long long after = FramesIn(file);
    EXPECT_GE(after, before);
    const RunResult sox = RunCommand("sh", {"-c", "sox \"$0\" -n stat 2>&1", file});
    EXPECT_EQ(sox.exitCode, 0) << sox.out.toStdString();
    EXPECT_TRUE(sox.out.contains("Samples read")) << sox.out.toStdString();
  }
}

TEST_F(ProgramTest, ARecordingEndedBySignalOrByKonecIsFinishedFirst) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));
  readErrors = true;
  const struct {
    const char* how;
    int signal;  // 0: Konec
  } ends[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"Konec", 0}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.how);
    const QString name = QStringLiteral("take-") + end.how + QStringLiteral(".wav");
    const QString file = dir.filePath(name);
    arguments = {"--record", file};
    captions.clear();
    for (const char* input : {"Ormelin", "Ormelin – vstup odpojen, čekám na něj"})
      for (int second = 0; second < 10; ++second)
        captions << QString::fromUtf8(input) + QString::fromUtf8(" – nahrávám do ") + name +
                        QStringLiteral(" (0:0%1)").arg(second);
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    ASSERT_TRUE(WaitUntil([&] { return FramesIn(file) >= 6000; }, 30000)) << "nothing recorded";
    if (end.signal) ::kill(static_cast<pid_t>(program.processId()), end.signal);
    else ClickKonec();
    ASSERT_TRUE(program.waitForFinished(30000));
    // Ended as the signal would have ended it, or by itself.
    if (end.signal) EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    else EXPECT_EQ(program.exitCode(), 0);
    const QString errors = Errors();
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("ormelin: recorded 0:\\d\\d to (.*) \\((\\d+) samples\\)\\n")).match(errors);
    ASSERT_TRUE(line.hasMatch()) << errors.toStdString();
    EXPECT_EQ(line.captured(1), file);
    // Closed: the header says every sample written, none past it.
    EXPECT_EQ(FramesIn(file), line.captured(2).toLongLong());
    EXPECT_EQ(QFileInfo(file).size(), 44 + 2 * line.captured(2).toLongLong());
  }
}
}  // namespace
