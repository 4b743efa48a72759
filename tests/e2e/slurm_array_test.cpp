// The batch as a Slurm array job, under a Slurm of the run's own (a munged,
// a slurmctld and a slurmd: scripts/test-servers.sh slurm-start), through the
// batch script users copy (contrib/slurm/ormelin-array.sbatch): four tasks
// make every image of 200 short files exactly once, each byte for byte the
// one-machine batch's; one task cancelled in the middle leaves nothing half
// made, and the array submitted again makes only what is missing.
#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <random>

#include "wait_until.h"
#include "x11_session.h"

namespace {
constexpr int kFiles = 200;

struct Made {
  ino_t inode;
  timespec changed;
};

class SlurmArrayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QProcess start;
    start.start("bash", {ORMELIN_SOURCE_DIR "/scripts/test-servers.sh", "slurm-start"});
    ASSERT_TRUE(start.waitForFinished(120000)) << "Slurm took more than two minutes to start";
    const QString said = QString::fromUtf8(start.readAllStandardError()).trimmed();
    if (start.exitCode() == 4) GTEST_SKIP() << "no Slurm of the run's own here: " << said.toStdString();
    ASSERT_EQ(start.exitCode(), 0) << said.toStdString();
    started = true;
    qputenv("SLURM_CONF", qgetenv("ORMELIN_TEST_RUN") + "/slurm/slurm.conf");
    // Files of one to four seconds, so that the shares hold different counts.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 3000);
    QByteArray list;
    for (int i = 0; i < kFiles; ++i) {
      const QString name = dir.filePath(QStringLiteral("in/f%1.wav").arg(i, 3, 10, QLatin1Char('0')));
      QDir().mkpath(dir.filePath("in"));
      SF_INFO info{};
      info.samplerate = 8000, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* file = sf_open(name.toLocal8Bit().constData(), SFM_WRITE, &info);
      ASSERT_TRUE(file) << sf_strerror(nullptr);
      std::vector<short> samples(8000 * (1 + i % 4));
      for (short& s : samples) s = static_cast<short>(std::clamp(noise(random), -32768.0, 32767.0));
      sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
      sf_close(file);
      list += name.toLocal8Bit() + '\0';
    }
    QFile listFile(dir.filePath("list"));
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(list);
    listFile.close();
    // The one-machine batch, to compare with.
    QDir().mkpath(dir.filePath("one"));
    ASSERT_EQ(RunCommand(ORMELIN_STAGED_BINARY, {"--waterfall", dir.filePath("one") + "/", "--files-from", dir.filePath("list"),
                                                 "--null"},
                         120000)
                  .exitCode,
              0);
  }
  void TearDown() override {
    if (started) RunCommand("bash", {ORMELIN_SOURCE_DIR "/scripts/test-servers.sh", "slurm-stop"}, 60000);
  }

  // sbatch of the batch script over the list into out (a folder of dir),
  // with more of the environment for the tasks; its output (the job's id
  // with --parsable).
  RunResult Submit(const QString& out, const QStringList& options, const QString& environment = {}) {
    QDir().mkpath(dir.filePath(out));
    const QString path = QFileInfo(ORMELIN_STAGED_BINARY).absolutePath() + ":/usr/bin:/bin";
    QStringList args = {"--array=1-4", "--cpus-per-task=1", "--output=" + dir.filePath(out + "-%A_%a.log"),
                        "--export=ALL,PATH=" + path + environment};
    args += options;
    args += {ORMELIN_SOURCE_DIR "/contrib/slurm/ormelin-array.sbatch", dir.filePath("list"), dir.filePath(out) + "/"};
    return RunCommand("sbatch", args, 180000);
  }
  // The images in a folder of dir, by name.
  std::map<QString, Made> Images(const QString& out) {
    std::map<QString, Made> images;
    for (const QString& name : QDir(dir.filePath(out)).entryList(QDir::Files | QDir::Hidden)) {
      struct stat st{};
      if (stat(dir.filePath(out + "/" + name).toLocal8Bit().constData(), &st) == 0)
        images[name] = {st.st_ino, st.st_mtim};
    }
    return images;
  }
  // What the tasks' logs of a run say they made and passed over.
  std::pair<int, int> Counted(const QString& out) {
    std::pair<int, int> counted{0, 0};
    const QRegularExpression summary("ormelin: (\\d+) images? written, (\\d+) already done, (\\d+) failed");
    for (const QString& name : QDir(dir.path()).entryList({out + "-*.log"}, QDir::Files)) {
      QFile log(dir.filePath(name));
      if (!log.open(QIODevice::ReadOnly)) continue;
      const QRegularExpressionMatch match = summary.match(QString::fromUtf8(log.readAll()));
      if (match.hasMatch()) counted.first += match.captured(1).toInt(), counted.second += match.captured(2).toInt();
    }
    return counted;
  }
  void ExpectAsOneMachineMakesThem(const QString& out) {
    for (const QString& name : QDir(dir.filePath("one")).entryList(QDir::Files)) {
      QFile a(dir.filePath("one/" + name)), b(dir.filePath(out + "/" + name));
      ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
      EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString() << " differs from the one-machine batch's";
    }
  }
  // The tasks of a job still known to Slurm, with their states.
  QStringList Tasks(const QString& job) {
    return RunCommand("squeue", {"-h", "-j", job, "-o", "%i %T"}).out.split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir dir;
  bool started = false;
};

TEST_F(SlurmArrayTest, FourTasksMakeEveryImageOnceAsOneMachineDoes) {
  const RunResult run = Submit("out", {"--wait"});
  ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_EQ(Images("out").size(), static_cast<std::size_t>(kFiles));
  // Every image once: the tasks' counts add up to the files, none passed over.
  EXPECT_EQ(Counted("out"), std::pair(kFiles, 0));
  ASSERT_NO_FATAL_FAILURE(ExpectAsOneMachineMakesThem("out"));
}

TEST_F(SlurmArrayTest, ATaskCancelledInTheMiddleLeavesNothingHalfMadeAndTheArrayGoesOnFromThere) {
  // One task held at one of its files (busy there, as a task caught by its
  // time limit may be); the other three finish.
  const RunResult submitted = Submit("out", {"--parsable"},
                                     ",LD_PRELOAD=" ORMELIN_HOLD_LIBRARY ",ASAN_OPTIONS=verify_asan_link_order=0,"
                                     "ORMELIN_TEST_HOLD_OPENING=f117.wav,ORMELIN_TEST_HOLD_WAITING=1");
  ASSERT_EQ(submitted.exitCode, 0);
  const QString job = submitted.out.trimmed().section(';', 0, 0);
  QStringList tasks;
  ASSERT_TRUE(WaitUntil([&] { return (tasks = Tasks(job)).size() == 1 && tasks[0].endsWith(" RUNNING"); }, 120000))
      << "not one task left running: " << tasks.join(", ").toStdString();
  ASSERT_EQ(RunCommand("scancel", {tasks[0].section(' ', 0, 0)}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Tasks(job).isEmpty(); }, 60000)) << "the cancelled task did not end";
  const std::map<QString, Made> before = Images("out");
  EXPECT_LT(before.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(before.count("f117.png"), 0u);
  for (const auto& [name, made] : before) EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();

  // Submitted again: only what is missing is made.
  for (const QString& log : QDir(dir.path()).entryList({"out-*.log"}, QDir::Files)) QFile::remove(dir.filePath(log));
  const RunResult again = Submit("out", {"--wait"});
  ASSERT_EQ(again.exitCode, 0) << again.out.toStdString();
  const std::map<QString, Made> after = Images("out");
  EXPECT_EQ(after.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(Counted("out"), std::pair(kFiles - static_cast<int>(before.size()), static_cast<int>(before.size())));
  for (const auto& [name, made] : before) {
    const Made& now = after.at(name);
    EXPECT_TRUE(now.inode == made.inode && now.changed.tv_sec == made.changed.tv_sec &&
                now.changed.tv_nsec == made.changed.tv_nsec)
        << name.toStdString() << " was made again";
  }
  ASSERT_NO_FATAL_FAILURE(ExpectAsOneMachineMakesThem("out"));
}
}  // namespace
