// The installed program recording the live input with --record, killed
// (SIGKILL) while it records: the file opens in libsndfile and in sox, with
// at least what it held before the kill, and the caption said where the
// sound went. Ogg Vorbis gets its pages from libsndfile only as they fill
// (a few seconds of a quiet input each), so it is waited for longer.
#include <sndfile.h>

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
}  // namespace
