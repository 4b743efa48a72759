// Exporting the waterfall: the names, the cancel, the file's contents read
// back by hand and by ImageMagick, and failures that must not harm an
// existing file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>

#include "bmp_file.h"
#include "close_fault.h"
#include "folder_lock.h"
#include "form_fixture.h"
#include "program_state.h"

namespace {
class ExportTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    // A working folder of the test's own: a name without a folder (or one
    // made of the extension alone) would land there.
    ASSERT_TRUE(work.isValid());
    savedCurrent = QDir::currentPath();
    QDir::setCurrent(work.path());
    previous = TSaveDialog::SetHook([this](const QString& filter, const QString& proposed) {
      seenFilter = filter;
      seenProposed = proposed;
      return answer;
    });
  }
  void TearDown() override {
    QDir::setCurrent(savedCurrent);
    TSaveDialog::SetHook(std::move(previous));
    FormTest::TearDown();
  }
  // Through the real button, as the user does: errors reach the error box.
  static void ClickExport() { QTest::mouseClick(Form1->Button3, Qt::LeftButton); }
  static void ChooseExportInMenu() { Form1->mnuExport->trigger(); }
  QString In(const QString& name) const { return dir.filePath(name); }
  // The files in the test's folder, and any in the working folder (marked
  // "./"): the two places an export can write to.
  QStringList Files() const {
    QStringList all;
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) all << f;
    for (const QString& f : QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
      all << "./" + f;
    return all;
  }

  QTemporaryDir dir, work;
  QString savedCurrent;
  std::optional<QString> answer;
  QString seenFilter, seenProposed;
  TSaveDialog::Hook previous;
};

void WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(ExportTest, NamesGetBmpAppendedOnlyWhenTheyDoNotContainIt) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("old.bmp"));
  const std::vector<std::pair<QString, QString>> table = {
      {"scan", "scan.bmp"},           {"scan.bmp", "scan.bmp"},        {"scan.BMP", "scan.BMP.bmp"},
      {"scan.png", "scan.png.bmp"},   {"scan.bmp.old", "scan.bmp.old"}, {"old.bmp/scan", "old.bmp/scan"}};
  for (const auto& [chosen, written] : table) {
    SCOPED_TRACE(chosen.toStdString());
    answer = In(chosen);
    ClickExport();
    EXPECT_TRUE(QFile::exists(In(written)));
    EXPECT_EQ(Form1->SaveDialog1->FileName, In(chosen));  // the dialog keeps the name as entered
    QFile::remove(In(written));
  }
  EXPECT_EQ(seenFilter, QStringLiteral("Bitmap file|*.bmp"));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ExportTest, CancelledDialogOrEmptyNameWritesNothing) {
  answer = In("first");
  ChooseExportInMenu();
  ASSERT_EQ(Files(), QStringList{"first.bmp"});
  QFile::remove(In("first.bmp"));
  answer.reset();
  ChooseExportInMenu();
  EXPECT_EQ(seenProposed, In("first"));
  answer = QString();
  ClickExport();
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ExportTest, FileHoldsTheWaterfallImageExactly) {
  for (int t = 0; t < 40; ++t) {
    for (int k = 1; k <= 511; ++k) MagBuf[k] = static_cast<float>((k * 37 + t * 11) % 700);
    Form1->Timer1Timer(nullptr);
  }
  Paused = true;
  const QImage frozen = Form1->imgFFT->Bitmap().copy();
  answer = In("scan");
  ClickExport();
  for (int t = 0; t < 3; ++t) Form1->Timer1Timer(nullptr);

  const Bmp b = ReadBmp(In("scan.bmp"));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.width, 297);
  EXPECT_EQ(b.height, 229);
  EXPECT_EQ(b.bits, 24);
  EXPECT_EQ(b.compression, 0u);
  EXPECT_EQ(b.fileSize, static_cast<std::uint32_t>(b.data.size()));
  ASSERT_GE(b.data.size(), static_cast<std::size_t>(b.offset + 229 * ((297 * 3 + 3) & ~3)));
  for (int y = 0; y < 229; ++y)
    for (int x = 0; x < 297; ++x) ASSERT_EQ(b.At(x, y), FromRgb(frozen.pixel(x, y))) << x << "," << y;

  QProcess identify;
  identify.start("identify", {"-format", "%w x %h %m", In("scan.bmp")});
  if (!identify.waitForFinished(10000) || identify.exitCode() != 0) GTEST_SKIP() << "ImageMagick is not installed";
  EXPECT_EQ(identify.readAllStandardOutput().trimmed(), QByteArray("297 x 229 BMP3"));
}

TEST_F(ExportTest, FailedWriteShowsTheErrorBoxAndLeavesTheExistingFileAlone) {
  QFile existing(In("scan.bmp"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("the earlier export");
  existing.close();

  // A file-size limit makes the write fail half-way, for root as well.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  answer = In("scan.bmp");
  ClickExport();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousSignal);

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
  EXPECT_NE(boxes.boxes[0].text.find(In("scan.bmp").toStdString()), std::string::npos);
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("the earlier export"));
  EXPECT_EQ(Files(), QStringList{"scan.bmp"});  // no temporary left behind
}

// A folder that takes no new files: an existing file that may be written is
// replaced in place, a new name is refused and nothing appears.
TEST_F(ExportTest, FolderThatCannotBeWrittenTakesTheExportOnlyInPlace) {
  WriteText(In("scan.bmp"), "replace me");
  std::vector<RecordedBoxes::Box> inPlaceBoxes;
  {
    FolderLock lock(dir.path().toStdString());
    if (!lock.Locked()) GTEST_SKIP() << "cannot make a folder read-only here";
    answer = In("scan");
    ClickExport();
    inPlaceBoxes = boxes.boxes;
    boxes.boxes.clear();
    answer = In("other");
    ClickExport();
  }

  EXPECT_TRUE(inPlaceBoxes.empty());
  const Bmp bmp = ReadBmp(In("scan.bmp"));
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.width, 297);
  EXPECT_EQ(bmp.fileSize, static_cast<std::uint32_t>(QFileInfo(In("scan.bmp")).size()));
  EXPECT_EQ(bmp.At(0, 0), Form1->imgFFT->Canvas()->GetPixel(0, 0));

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
  EXPECT_NE(boxes.boxes[0].text.find("Cannot create file \"" + In("other.bmp").toStdString() + "\""), std::string::npos)
      << boxes.boxes[0].text;
  EXPECT_EQ(Files(), QStringList{"scan.bmp"});
}
// The way of writing is chosen by where the bytes go: a link's target and
// its folder. The link itself stays a link to the same file.
TEST_F(ExportTest, ExportThroughALinkIsDecidedByTheLinksTarget) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("open") && QDir(dir.path()).mkdir("locked"));
  struct Case {
    const char* name;
    QString link, target;
    bool replaced;  // a new file renamed into place; otherwise rewritten in place
  };
  const std::vector<Case> table = {
      {"link in a writable folder, target in a locked one", In("open/scan.bmp"), In("locked/target.bmp"), false},
      {"link in a locked folder, target in a writable one", In("locked/scan.bmp"), In("open/target.bmp"), true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    WriteText(c.target, "the earlier export");
    ASSERT_TRUE(QFile::link(c.target, c.link));
    const ino_t before = Inode(c.target);
    {
      FolderLock lock(In("locked").toStdString());
      if (!lock.Locked()) GTEST_SKIP() << "cannot make a folder read-only here";
      answer = c.link;
      ClickExport();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
    EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target);
    const Bmp bmp = ReadBmp(c.target);
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.fileSize, static_cast<std::uint32_t>(QFileInfo(c.target).size()));
    EXPECT_EQ(Inode(c.target) != before, c.replaced);
    EXPECT_EQ(QDir(In("open")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    QFile::remove(c.link);
    QFile::remove(c.target);
    boxes.boxes.clear();
  }
}

// In place, an error that shows only when the file is closed is a failed
// export like any other.
TEST_F(ExportTest, ErrorWhenTheFileIsClosedInPlaceShowsTheErrorBox) {
  WriteText(In("scan.bmp"), "replace me");
  {
    FolderLock lock(dir.path().toStdString());
    if (!lock.Locked()) GTEST_SKIP() << "cannot make a folder read-only here";
    FailNextCloseOf(In("scan.bmp").toStdString(), EDQUOT);
    answer = In("scan.bmp");
    ClickExport();
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
  EXPECT_NE(boxes.boxes[0].text.find("Cannot write file \"" + In("scan.bmp").toStdString() + "\""), std::string::npos)
      << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find(std::strerror(EDQUOT)), std::string::npos) << boxes.boxes[0].text;
}
}  // namespace
