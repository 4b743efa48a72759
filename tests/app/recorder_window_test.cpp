// Keeping what the views analysed, in the window on the fake device: every
// block the views took goes to the file, at the rate in force, a rate change
// goes on in FILE-2; the caption says where the sound goes and how long it
// is; Ctrl+R starts a dated recording in the music folder and stops it,
// whatever has the focus; a recording that cannot start or go on says why
// in a box, and the views go on.
#include <sndfile.h>
#include <sys/resource.h>

#include <QLineEdit>
#include <csignal>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "close_fault.h"
#include "form_fixture.h"
#include "program_state.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::int16_t> Counting(int n) {
  std::vector<std::int16_t> block(1024);
  for (int i = 0; i < 1024; ++i) block[i] = static_cast<std::int16_t>((n * 1024 + i) & 0xFFFF);
  return block;
}

std::vector<std::int16_t> Samples(const std::string& path, int* rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  *rate = info.samplerate;
  return samples;
}

class RecorderWindowTest : public FormTest {
 protected:
  void SetUp() override {
    createOnSetUp = false;
    FormTest::SetUp();
    ASSERT_TRUE(folder.Made());
  }
  void TearDown() override {
    FormTest::TearDown();
    SetRecordingTarget({});
  }
  // Blocks from..to-1 of the counting input through the device.
  void Feed(int from, int to) {
    for (int n = from; n < to; ++n) {
      ASSERT_TRUE(device.Fill(Counting(n).data())) << n;
      FakeWaveIn::Deliver();
    }
  }
  std::string In(const std::string& name) const { return folder.In(name); }
  TempFolder folder{"keep"};
};

TEST_F(RecorderWindowTest, EveryBlockTheViewsTookIsKeptAndARateChangeGoesOnInTheNextFile) {
  SetRecordingTarget(In("take.wav"));
  CreateForm("8000");
  EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8("Ormelin – nahrávám do take.wav (0:00)"));
  ASSERT_NO_FATAL_FAILURE(Feed(0, 20));
  // Paused, the waterfall stands and the recording goes on.
  Form1->Button1Click(nullptr);
  ASSERT_TRUE(Paused);
  ASSERT_NO_FATAL_FAILURE(Feed(20, 30));
  Form1->cmBoxRate->setEditText("16000");
  ASSERT_NO_FATAL_FAILURE(Feed(30, 35));
  ASSERT_EVENTUALLY_EQ(Form1->windowTitle(), QString::fromUtf8("Ormelin – nahrávám do take-2.wav (0:00)"), 5000);
  CloseForm();
  EXPECT_EQ(Form1->windowTitle().toStdString(), "Ormelin – nahráno do take-2.wav (0:00)");
  int rate = 0;
  const std::vector<std::int16_t> first = Samples(In("take.wav"), &rate);
  EXPECT_EQ(rate, 8000);
  ASSERT_EQ(first.size(), 30u * 1024);
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(std::equal(first.begin() + n * 1024, first.begin() + (n + 1) * 1024, Counting(n).begin())) << n;
  const std::vector<std::int16_t> second = Samples(In("take-2.wav"), &rate);
  EXPECT_EQ(rate, 16000);
  ASSERT_EQ(second.size(), 5u * 1024);
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(std::equal(second.begin() + n * 1024, second.begin() + (n + 1) * 1024, Counting(30 + n).begin())) << n;
}

TEST_F(RecorderWindowTest, CtrlRStartsADatedRecordingInTheMusicFolderAndStopsItWhateverHasTheFocus) {
  qputenv("XDG_MUSIC_DIR", QByteArray::fromStdString(In("music")));
  CreateForm("8000");
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8("Ormelin"));
  QWidget* focused[] = {Form1->scrBarAmp, Form1->cmBoxRate->lineEdit(), Form1->Button1, Form1->Button3,
                        Form1->Button4};
  int fed = 0;
  for (QWidget* widget : focused) {
    SCOPED_TRACE(widget->metaObject()->className());
    widget->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Form1->windowTitle().startsWith(QString::fromUtf8("Ormelin – nahrávám do ormelin ")))
        << Form1->windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(Feed(fed, fed + 3));
    fed += 3;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Form1->windowTitle().startsWith(QString::fromUtf8("Ormelin – nahráno do ormelin ")));
  }
  qunsetenv("XDG_MUSIC_DIR");
  // Five files, none replaced (those of the same second take the next
  // number), each with its own three blocks.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(In("music"))) names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 5u);
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with("ormelin 20") && name.ends_with(".flac")) << name;
    int rate = 0;
    EXPECT_EQ(Samples(In("music/" + name), &rate).size(), 3u * 1024) << name;
  }
}
// Ctrl+R at a rate that FLAC cannot hold records WAV, and the caption
// names the file. A close that fails (a quota, a network file system) is
// a box and the caption's end, as a full disk on the way is; a recording
// that got no block keeps no file, and the caption says so.
TEST_F(RecorderWindowTest, CtrlRAboveFlacsRatesRecordsWavAndAFailedEndIsABox) {
  qputenv("XDG_MUSIC_DIR", QByteArray::fromStdString(In("music")));
  CreateForm("705600");
  Form1->ToggleRecorder();
  const QString title = Form1->windowTitle();
  ASSERT_TRUE(title.startsWith(QString::fromUtf8("Ormelin – nahrávám do ormelin ")) && title.endsWith(".wav (0:00)"))
      << title.toStdString();
  ASSERT_NO_FATAL_FAILURE(Feed(0, 3));
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(In("music"))) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  FailNextCloseOf(files[0].string(), EDQUOT);
  Form1->ToggleRecorder();
  const std::string why = files[0].string() + ": cannot be written: Disk quota exceeded";
  EXPECT_EQ(Form1->windowTitle().toStdString(),
            "Ormelin – nahráno do " + files[0].filename().string() + " (0:00), zastaveno: " + why);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Nahrávání skončilo: " + why);
  Form1->ToggleRecorder();
  Form1->ToggleRecorder();
  qunsetenv("XDG_MUSIC_DIR");
  EXPECT_EQ(Form1->windowTitle().toStdString(), "Ormelin – nic nenahráno");
  EXPECT_EQ(std::distance(fs::directory_iterator(In("music")), fs::directory_iterator()), 1);
}

// A full disk (a file-size limit acts as one) stops the writing: the
// caption and a box say so, what was written opens, and blocks still
// reach the views. A folder that takes no files refuses the key's
// recording in a box.
TEST_F(RecorderWindowTest, ARecordingThatCannotStartOrGoOnSaysWhyInABoxAndTheViewsGoOn) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{200 * 1024, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SetRecordingTarget(In("full.wav"));
  CreateForm("8000");
  const bool fed = [&] {
    for (int n = 0; n < 80; ++n) {
      if (!device.Fill(Counting(n).data())) return false;
      FakeWaveIn::Deliver();
    }
    return true;
  }();
  const bool stopped = QTest::qWaitFor([] { return Form1->windowTitle().contains(QString::fromUtf8("zastaveno")); }, 10000);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(fed);
  ASSERT_TRUE(stopped) << Form1->windowTitle().toStdString();
  const std::string why = In("full.wav") + ": cannot be written: File too large";
  // (It stops while the room kept ahead of the file, 128 KiB, still fits
  // under the 200 KiB limit: at 5 s of 8000.)
  EXPECT_EQ(Form1->windowTitle().toStdString(), "Ormelin – nahráno do full.wav (0:04), zastaveno: " + why);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Nahrávání skončilo: " + why);
  int rate = 0;
  const std::size_t kept = Samples(In("full.wav"), &rate).size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 80u * 1024);
  // A square wave of period 8 after the counting ramps: bin 128 lights up.
  const float magnitude = MagBuf[128];
  std::vector<std::int16_t> square(1024);
  for (int i = 0; i < 1024; ++i) square[i] = i % 8 < 4 ? 8000 : -8000;
  ASSERT_TRUE(device.Fill(square.data()));
  FakeWaveIn::Deliver();
  EXPECT_GT(MagBuf[128], 100 * magnitude) << "the views stopped with the recording";

  ASSERT_TRUE(std::ofstream(In("file")) << "not a folder");
  qputenv("XDG_MUSIC_DIR", QByteArray::fromStdString(In("file/music")));
  Form1->ToggleRecorder();
  qunsetenv("XDG_MUSIC_DIR");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[1].text.starts_with("Nahrávání nezačalo: " + In("file/music/ormelin "))) << boxes.boxes[1].text;
  EXPECT_TRUE(boxes.boxes[1].text.ends_with(": cannot be recorded to: Not a directory")) << boxes.boxes[1].text;
}
}  // namespace
