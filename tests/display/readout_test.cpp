// The readout under the pointer: the tooltip over each view says the
// frequency, the row's age, the bar's height or the colour's magnitude, at
// the rate in force, in the user's locale; it follows the pointer, is renewed
// with the ticks, keeps off the row written next, goes when the pointer
// leaves, and changes no pixel.
#include <QApplication>
#include <QTest>
#include <QToolTip>

#include "form_fixture.h"
#include "program_state.h"
#include "wait_until.h"

namespace {
class ReadoutTest : public FormTest {
 protected:
  void SetUp() override {
    saved = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    FormTest::SetUp();
    Form1->Timer1->SetEnabled(false);  // ticks by hand
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  }
  void TearDown() override {
    QToolTip::hideText();
    FormTest::TearDown();
    QLocale::setDefault(saved);
  }
  // The tooltip's text with the pointer at p on view ("" for none).
  static std::string At(QWidget* view, QPoint p) {
    QTest::mouseMove(view, p);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  }
  static void Rate(const char* rate) { Form1->cmBoxRate->setEditText(rate); }
  // As the timer ticks: the views, then the readout renewed.
  static void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Form1->Timer1->OnTimer(nullptr);
  }
  static QWidget* TipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
  }
  QLocale saved;
};

TEST_F(ReadoutTest, WaterfallSaysTheBinsFrequencyAndTheRowsAge) {
  struct Case {
    const char* rate;
    int column;
    const char* hertz;
  };
  // Two columns a bin, bin k at k * rate / 1024 Hz: the first and last
  // column of the box, the listed rates and a typed one.
  for (const Case c : {Case{"6000", 0, "0 Hz"}, Case{"6000", 1, "6 Hz"}, Case{"6000", 2, "6 Hz"},
                       Case{"6000", 3, "12 Hz"}, Case{"6000", 296, "867 Hz"}, Case{"11025", 64, "345 Hz"},
                       Case{"48000", 296, "6,938 Hz"}, Case{"10000", 100, "488 Hz"}}) {
    SCOPED_TRACE(std::string(c.rate) + " column " + std::to_string(c.column));
    Rate(c.rate);
    Tick();
    // (Not at 0, 0: to the toolkit's test driver that is the widget's centre.)
    const std::string text = At(Form1->imgFFT, {c.column, 5});
    EXPECT_EQ(text.substr(0, text.find(" · ")), c.hertz);
  }
  // Ages at 6000 (171 ms a row) from the row just written; a row not written
  // since the clear has none.
  Rate("6000");
  Tick(3);
  EXPECT_EQ(At(Form1->imgFFT, {10, 2}), std::string("29 Hz · před 0.00 s"));
  EXPECT_EQ(At(Form1->imgFFT, {10, 0}), std::string("29 Hz · před 0.34 s"));
  EXPECT_EQ(At(Form1->imgFFT, {10, 3}), std::string("29 Hz · řádek ještě nezapsán"));
  EXPECT_EQ(At(Form1->imgFFT, {10, 228}), std::string("29 Hz · řádek ještě nezapsán"));
  // Across the wrap: every row written, the marker on row 1.
  Tick(229 - 3 + 1);
  ASSERT_EQ(WaterfallRow, 1);
  EXPECT_EQ(At(Form1->imgFFT, {10, 0}), std::string("29 Hz · před 0.00 s"));
  EXPECT_EQ(At(Form1->imgFFT, {10, 228}), std::string("29 Hz · před 0.17 s"));
  EXPECT_EQ(At(Form1->imgFFT, {10, 1}), std::string("29 Hz · před 38.99 s"));
  // Paused, the ages stand as at the pause.
  Form1->Button1Click(nullptr);
  Tick(5);
  EXPECT_EQ(At(Form1->imgFFT, {10, 0}), std::string("29 Hz · před 0.00 s"));
}

TEST_F(ReadoutTest, BarsSayTheBinAndTheHeightAndWhatTheBoxCutsOff) {
  MagBuf[1] = 12.4f;
  MagBuf[2] = 126.4f;
  MagBuf[228] = 300.0f;
  EXPECT_EQ(At(Form1->PaintBox1, {0, 60}), "");  // no bar's
  EXPECT_EQ(At(Form1->PaintBox1, {1, 60}), std::string("6 Hz · výška 12"));
  EXPECT_EQ(At(Form1->PaintBox1, {2, 60}), std::string("6 Hz · výška 12"));
  EXPECT_EQ(At(Form1->PaintBox1, {3, 60}), std::string("12 Hz · výška 126"));
  EXPECT_EQ(At(Form1->PaintBox1, {456, 60}), std::string("1,336 Hz · výška 255 (vidět 126)"));
  // It follows the views: renewed with the next tick while the pointer rests.
  At(Form1->PaintBox1, {2, 60});
  MagBuf[1] = 40.0f;
  Tick();
  EXPECT_EQ(QToolTip::text().toStdString(), "6 Hz · výška 40");
}

TEST_F(ReadoutTest, ScaleSaysTheFrequencyAndTheColourBarItsMagnitudes) {
  EXPECT_EQ(At(Form1->imgScale, {7, 8}), "");  // left of the waterfall
  EXPECT_EQ(At(Form1->imgScale, {8, 8}), "0 Hz");
  EXPECT_EQ(At(Form1->imgScale, {8 + 296, 8}), "867 Hz");
  Rate("11025");
  // Row 254 is entry 1, row 0 entry 255; at sensitivity 0.1 and 2.0.
  EXPECT_EQ(At(Form1->imgBar, {5, 254}), std::string("úroveň 1 · velikost 10.1 až 10.4"));
  EXPECT_EQ(At(Form1->imgBar, {5, 0}), std::string("úroveň 255 · velikost od 4,936.2"));
  Form1->scrBarAmp->setValue(20);
  EXPECT_EQ(At(Form1->imgBar, {19, 127}), std::string("úroveň 128 · velikost 11.2 až 11.5"));
}

TEST_F(ReadoutTest, InTheUsersLocale) {
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
  Rate("48000");
  Tick(2);
  EXPECT_EQ(At(Form1->imgFFT, {296, 0}), std::string("6\u00a0938 Hz · před 0,02 s"));
}

// A tooltip that the toolkit has hidden (a key, a click, its own time) is
// not brought back by the ticks; the next move of the pointer shows it.
TEST_F(ReadoutTest, TicksDoNotBringBackATooltipThatWasHidden) {
  Tick(5);
  ASSERT_FALSE(At(Form1->imgFFT, {100, 40}).empty());
  QToolTip::hideText();
  ASSERT_EVENTUALLY(!QToolTip::isVisible(), 5000);
  Tick(3);
  QApplication::processEvents();
  EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
  EXPECT_FALSE(At(Form1->imgFFT, {101, 40}).empty());
}

// The tooltip keeps off the row written next, goes when the pointer leaves
// the view, and no pixel of any view changes with it.
TEST_F(ReadoutTest, KeepsOffTheMarkerGoesOnLeavingAndChangesNoPixel) {
  Tick(40);
  const QImage before = Form1->grab().toImage();
  for (int y : {WaterfallRow - 30, WaterfallRow - 10, WaterfallRow - 1, WaterfallRow, WaterfallRow + 20}) {
    SCOPED_TRACE(y);
    // A fresh tip each time: the toolkit leaves a showing tip where it is
    // when its text stays the same.
    QToolTip::hideText();
    ASSERT_EVENTUALLY(!QToolTip::isVisible(), 5000);
    ASSERT_FALSE(At(Form1->imgFFT, {100, y}).empty());
    QWidget* tip = TipLabel();
    ASSERT_NE(tip, nullptr);
    const int marker = Form1->imgFFT->mapToGlobal(QPoint(0, WaterfallRow)).y();
    EXPECT_FALSE(tip->geometry().top() <= marker && marker <= tip->geometry().bottom())
        << "covers the marker at " << marker << ": " << tip->geometry().top() << ".." << tip->geometry().bottom();
    // Just above the marker it goes above the pointer; below it, below.
    const int pointer = Form1->imgFFT->mapToGlobal(QPoint(100, y)).y();
    if (y <= WaterfallRow) EXPECT_LT(tip->geometry().bottom(), pointer) << "not above the pointer";
    else EXPECT_GT(tip->geometry().top(), pointer) << "not below the pointer";
  }
  EXPECT_EQ(Form1->grab().toImage(), before);
  QTest::mouseMove(Form1->Button1, {5, 5});
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form1->imgFFT, &leave);
  ASSERT_EVENTUALLY(!QToolTip::isVisible(), 5000);
}
}  // namespace
