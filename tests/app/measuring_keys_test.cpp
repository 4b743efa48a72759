// Measuring what the views show, in the window on the fake device: the keys
// with each control focused; held peaks marked where the tallest bar was,
// cleared by a rate change and by the key; the strongest tone in the
// caption in the locale's way, and none where no tone stands out; the
// current block's spectrum saved as CSV with "." for its decimal point, and
// a failure in a box. With none of them used, nothing of the window changes.
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "application.h"
#include "form_fixture.h"
#include "program_state.h"
#include "save_dialog.h"
#include "wait_until.h"

namespace {
// A block of a sine at hertz, dbfs, at rate.
std::vector<std::int16_t> Sine(double hertz, double dbfs, std::uint32_t rate, int first = 0) {
  std::vector<std::int16_t> block(1024);
  for (int n = 0; n < 1024; ++n)
    block[n] = static_cast<std::int16_t>(
        std::lround(std::pow(10, dbfs / 20) * 32767 * std::sin(2 * std::numbers::pi * hertz * (first + n) / rate)));
  return block;
}

constexpr TColor kMark = clRed;
// The bars' view: bar k in column 2k, rising from row 125.
TColor BarPixel(int x, int y) { return Form1->PaintBox1->Canvas()->GetPixel(x, y); }
int MarksIn() {
  int marks = 0;
  for (int x = 0; x < 460; ++x)
    for (int y = 0; y < 157; ++y) marks += BarPixel(x, y) == kMark;
  return marks;
}

class MeasuringTest : public FormTest {
 protected:
  void SetUp() override {
    createOnSetUp = false;
    FormTest::SetUp();
    CreateForm("48000");
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    previousHook = TSaveDialog::SetHook([this](const QString& filter, const QString&) {
      ++dialogs;
      seenFilter = filter;
      return answer;
    });
  }
  void TearDown() override {
    TSaveDialog::SetHook(std::move(previousHook));
    QLocale::setDefault(previousLocale);
    FormTest::TearDown();
  }
  // A block analysed and drawn (the tick, which a block in a hurry may
  // pass over, run for it).
  void Feed(const std::vector<std::int16_t>& block) {
    ASSERT_TRUE(device.Fill(block.data()));
    FakeWaveIn::Deliver();
    Form1->Timer1Timer(nullptr);
  }
  std::string Title() const { return Form1->windowTitle().toStdString(); }

  QLocale previousLocale;
  TSaveDialog::Hook previousHook;
  std::optional<QString> answer;
  QString seenFilter;
  int dialogs = 0;
};

TEST_F(MeasuringTest, TheKeysReachTheWindowWhateverHasTheFocus) {
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  QWidget* focused[] = {Form1->scrBarAmp, Form1->cmBoxRate->lineEdit(), Form1->Button1, Form1->Button3, Form1->Button4};
  int opened = 0;
  for (QWidget* widget : focused) {
    SCOPED_TRACE(widget->metaObject()->className());
    widget->setFocus();
    const std::string before = Title();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Title(), before + " – žádný tón nevyniká");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Title(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs, ++opened);  // cancelled: nothing written
    ASSERT_NO_FATAL_FAILURE(Feed(Sine(2000, -6, 48000)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(Feed(Sine(2000, -6, 48000)));
    EXPECT_GT(MarksIn(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(Feed(Sine(2000, -6, 48000)));
    EXPECT_EQ(MarksIn(), 0);
    EXPECT_EQ(Form1->cmBoxRate->currentText(), "48000") << "the rate box took a key";
  }
}

// Each mark sits on the top pixel of the tallest bar since the hold began,
// bar for bar, over the live bars; Pause freezes the waterfall, not the bars
// nor their marks; a rate change clears them and holding goes on.
TEST_F(MeasuringTest, HeldPeaksMarkTheTallestBarsSinceTheHoldBegan) {
  Form1->TogglePeakHold();
  std::vector<int> tallest(229, 0);
  // Each block's bars taken into tallest; then every mark where it belongs.
  const auto feedAndCheck = [&](const std::vector<std::int16_t>& block) {
    ASSERT_NO_FATAL_FAILURE(Feed(block));
    for (int k = 1; k <= 228; ++k) {
      const int v = static_cast<int>(std::clamp<long>(std::lround(MagBuf[k]), 0, 255));
      tallest[k] = std::max(tallest[k], v);
      // This tick's bar: its top pixel, under a mark or black.
      if (v > 0 && v < 126) ASSERT_NE(BarPixel(2 * k, 126 - v), clGreen) << "bar " << k;
    }
    for (int k = 1; k <= 228; ++k)
      for (int y = 0; y < 157; ++y)
        ASSERT_EQ(BarPixel(2 * k, y) == kMark, tallest[k] > 0 && y == 126 - tallest[k])
            << "bar " << k << ", row " << y << ", tallest " << tallest[k];
  };
  const double tones[][2] = {{800, -23}, {3000, -30}, {1500, -20}, {800, -40}, {5000, -50}};
  for (const auto& [hertz, dbfs] : tones) {
    if (hertz == 1500) Form1->Button1Click(nullptr);  // paused: the bars and their marks go on
    ASSERT_NO_FATAL_FAILURE(feedAndCheck(Sine(hertz, dbfs, 48000)));
  }
  ASSERT_GT(MarksIn(), 3);
  // A rate change: the marks start afresh, and holding goes on.
  Form1->cmBoxRate->setEditText("8000");
  std::fill(tallest.begin(), tallest.end(), 0);
  ASSERT_NO_FATAL_FAILURE(feedAndCheck(Sine(500, -40, 8000)));
  EXPECT_GT(MarksIn(), 0) << "holding stopped at the rate change";
}

TEST_F(MeasuringTest, TheStrongestToneInTheCaptionInTheLocalesWay) {
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(440, -12, 48000)));
  Form1->ToggleToneReadout();
  EXPECT_EQ(Title(), "Ormelin – žádný tón nevyniká") << "a block from before the key";
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(440, -12, 48000)));
  Form1->ToneTick();
  EXPECT_EQ(Title(), "Ormelin – 440,00 Hz · A4 0,0 ct · −12,0 dB");
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(440 * std::pow(2, 1.0 / 12 + 0.123 / 1200), -0.5, 48000)));
  Form1->ToneTick();
  EXPECT_EQ(Title(), "Ormelin – 466,20 Hz · A#4 +0,1 ct · −0,5 dB");
  // Silence, and a lost input: no tone, never the old one.
  ASSERT_NO_FATAL_FAILURE(Feed(std::vector<std::int16_t>(1024, 0)));
  Form1->ToneTick();
  EXPECT_EQ(Title(), "Ormelin – žádný tón nevyniká");
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(1000, -6, 48000)));
  Form1->ShowNoSound();
  Form1->ToneTick();
  EXPECT_EQ(Title(), "Ormelin – žádný tón nevyniká");
  Form1->ToggleToneReadout();
  EXPECT_EQ(Title(), "Ormelin");
}

TEST_F(MeasuringTest, TheSpectrumSavedAsCsvWithAPointWhateverTheLocale) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A full-scale sine in the middle of bin 32: 0 dBFS there.
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(32 * 48000.0 / 1024, 0, 48000)));
  answer = dir.filePath("spectrum");
  Form1->SaveSpectrum();
  EXPECT_EQ(seenFilter, "CSV file|*.csv");
  const auto linesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
  };
  const QList<QByteArray> lines = linesOf(dir.filePath("spectrum.csv"));
  ASSERT_EQ(lines.size(), 513);  // the header, 511 bins, the last newline
  EXPECT_EQ(lines[0], "frequency_hz,magnitude,dbfs");
  EXPECT_EQ(lines[512], "");
  for (int k = 1; k <= 511; ++k) {
    const QList<QByteArray> fields = lines[k].split(',');
    ASSERT_EQ(fields.size(), 3) << lines[k].toStdString();
    ASSERT_DOUBLE_EQ(fields[0].toDouble(), k * 46.875);
    ASSERT_FLOAT_EQ(fields[1].toFloat(), MagBuf[k]);
  }
  EXPECT_NEAR(lines[32].split(',')[2].toDouble(), 0.0, 0.01);
  // With peak hold on, the held level beside it.
  Form1->TogglePeakHold();
  ASSERT_NO_FATAL_FAILURE(Feed(Sine(32 * 48000.0 / 1024, -20, 48000)));
  Form1->SaveSpectrum();
  const QList<QByteArray> held = linesOf(dir.filePath("spectrum.csv"));
  ASSERT_EQ(held.size(), 513);
  EXPECT_EQ(held[0], "frequency_hz,magnitude,dbfs,held_dbfs");
  EXPECT_NEAR(held[32].split(',')[2].toDouble(), -20.0, 0.01);
  EXPECT_NEAR(held[32].split(',')[3].toDouble(), -20.0, 0.01) << "held since the hold began";
  // A file that cannot be made: the box names it and why, as the export's.
  answer = dir.filePath("missing/spectrum.csv");
  DispatchEvent([] { Form1->SaveSpectrum(); });  // as the key's handler runs it
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
  EXPECT_NE(boxes.boxes[0].text.find(dir.filePath("missing/spectrum.csv").toStdString()), std::string::npos)
      << boxes.boxes[0].text;
}
}  // namespace
