// The operator's commands, driven through the real widgets.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "form_fixture.h"
#include "program_state.h"

namespace {
const char* kFormat = "Zařízení nepodporuje požadovaný formát!";
const char* kOpen = "Nemohu vytvořit PlayHandle!";
const char* kPrepare = "Chyba při přípravě hlavičky!";

class CommandsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  }
  static void ClickPauseButton() { QTest::mouseClick(Form1->Button1, Qt::LeftButton); }
  static void ChoosePauseInMenu() { Form1->mnuPause->trigger(); }
  void ExpectCaptions(const char* caption) {
    EXPECT_EQ(Form1->Button1->text(), QString(caption));
    EXPECT_EQ(Form1->mnuPause->text(), QString(caption));
  }
  void ChooseFromList(const char* rate) {
    QComboBox* box = Form1->cmBoxRate;
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex item = view->model()->index(box->findText(rate), 0);
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    FakeWaveIn::Deliver();
  }
  QLineEdit* RateField() { return Form1->cmBoxRate->lineEdit(); }
};

TEST_F(CommandsTest, PauseAndResumeFromTheButtonTheMenuAndBothMixed) {
  EXPECT_EQ(Form1->Button1->text(), QStringLiteral("Pause"));
  EXPECT_EQ(Form1->mnuPause->text(), QStringLiteral("&Pause"));
  struct Step {
    void (*act)();
    bool paused;
    const char* caption;
  };
  const std::vector<Step> steps = {
      {&CommandsTest::ClickPauseButton, true, "&Start"},  {&CommandsTest::ClickPauseButton, false, "&Pause"},
      {&CommandsTest::ChoosePauseInMenu, true, "&Start"}, {&CommandsTest::ChoosePauseInMenu, false, "&Pause"},
      {&CommandsTest::ClickPauseButton, true, "&Start"},  {&CommandsTest::ChoosePauseInMenu, false, "&Pause"},
      {&CommandsTest::ChoosePauseInMenu, true, "&Start"}, {&CommandsTest::ClickPauseButton, false, "&Pause"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i].act();
    EXPECT_EQ(Paused, steps[i].paused);
    ExpectCaptions(steps[i].caption);
  }
}

TEST_F(CommandsTest, RateChangeWhilePausedKeepsStartAndLeavesTheClearedWaterfall) {
  for (int t = 0; t < 5; ++t) {
    MagBuf[30] = 300.0f;
    Form1->Timer1Timer(nullptr);
  }
  ClickPauseButton();
  ChooseFromList("48000");
  ExpectCaptions("&Start");
  EXPECT_TRUE(Paused);
  const QImage cleared = Form1->imgFFT->Bitmap().copy();
  EXPECT_EQ(FromRgb(cleared.pixel(60, 2)), clBlack);
  for (int t = 0; t < 3; ++t) Form1->Timer1Timer(nullptr);
  EXPECT_EQ(Form1->imgFFT->Bitmap(), cleared);
  EXPECT_EQ(WaterfallRow, 0);
}

TEST_F(CommandsTest, ScrollBarSetsSensitivityAndTheLabelInTheUserLocale) {
  const QLocale saved;
  struct Case {
    QLocale locale;
    const char* afterPageDown;
    const char* atEnd;
  };
  for (const Case& c : std::vector<Case>{{QLocale(QLocale::Czech, QLocale::CzechRepublic), "1,1", "20,0"},
                                         {QLocale(QLocale::English, QLocale::UnitedStates), "1.1", "20.0"}}) {
    SCOPED_TRACE(c.afterPageDown);
    QLocale::setDefault(c.locale);
    Form1->scrBarAmp->setValue(1);
    SetRightAlignedCaption(Form1->lbAmp, QStringLiteral("0,1"));
    EXPECT_EQ(Form1->lbAmp->text(), QStringLiteral("0,1"));  // until the first move
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_PageDown);
    EXPECT_EQ(Form1->scrBarAmp->value(), 11);
    EXPECT_FLOAT_EQ(Sensitivity, 1.1f);
    EXPECT_EQ(Form1->lbAmp->text(), QString(c.afterPageDown));
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_End);
    EXPECT_EQ(Form1->scrBarAmp->value(), 200);
    EXPECT_FLOAT_EQ(Sensitivity, 20.0f);
    EXPECT_EQ(Form1->lbAmp->text(), QString(c.atEnd));
    EXPECT_EQ(Form1->lbAmp->geometry().right() + 1, 465);  // grows to the left
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_Left);
    EXPECT_EQ(Form1->scrBarAmp->value(), 199);
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_Home);
    EXPECT_FLOAT_EQ(Sensitivity, 0.1f);
  }
  QLocale::setDefault(saved);
}

TEST_F(CommandsTest, ChoosingFromTheListRestartsCaptureAtThatRate) {
  device.Fill(std::vector<std::int16_t>(1024, 100).data());
  FakeWaveIn::Deliver();
  WaterfallRow = 40;
  device.calls.clear();
  ChooseFromList("48000");
  EXPECT_EQ(Form1->cmBoxRate->currentText(), QStringLiteral("48000"));
  EXPECT_EQ(device.calls.front(), "Reset");
  EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "Open 48000"), device.calls.end());
  EXPECT_EQ(SampleRate, 48000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 21u);
  EXPECT_EQ(WaterfallRow, 0);
  EXPECT_FALSE(BufferBQueued);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(CommandsTest, TypingOverTheSelectedTextRestartsAtEachIntermediateRate) {
  device.refusedRates = {8, 80, 800};
  RateField()->setFocus();
  RateField()->selectAll();
  device.calls.clear();
  QTest::keyClicks(RateField(), "8000");
  std::vector<std::string> opens;
  for (const std::string& call : device.calls)
    if (call.rfind("Open ", 0) == 0) opens.push_back(call);
  EXPECT_EQ(opens, (std::vector<std::string>{"Open 8", "Open 80", "Open 800", "Open 8000"}));
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {kFormat, kOpen, kPrepare, kPrepare});
  EXPECT_EQ(boxes.Texts(), expected);
  EXPECT_EQ(SampleRate, 8000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 128u);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
}

TEST_F(CommandsTest, RejectedRateTextsShowTheErrorBoxAndKeepTheRateInForce) {
  for (const char* text : {"", "abc", "6.5", "0", "-5", "4294967296"}) {
    SCOPED_TRACE(text);
    boxes.boxes.clear();
    RateField()->setText(QString::fromLatin1(text));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
    EXPECT_EQ(boxes.boxes[0].text, "'" + std::string(text) + "' is not a valid integer value");
    EXPECT_EQ(SampleRate, 6000u);
    EXPECT_EQ(Form1->Timer1->Interval(), 171u);
    EXPECT_TRUE(Form1->Timer1->Active());
    EXPECT_EQ(WaveInHandle, nullptr);  // the old capture is closed, no new one
    Form1->Timer1Timer(nullptr);        // the display goes on at the rate in force
  }
  boxes.boxes.clear();
  RateField()->setText(QStringLiteral("16000"));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(SampleRate, 16000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 64u);
  ASSERT_NE(WaveInHandle, nullptr);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
}

TEST_F(CommandsTest, ClosingAfterARejectedTextIsSafe) {
  RateField()->setText(QStringLiteral("x"));
  boxes.boxes.clear();
  device.calls.clear();
  QTest::mouseClick(Form1->Button4, Qt::LeftButton);
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_TRUE(device.calls.empty());
  EXPECT_TRUE(boxes.boxes.empty());
}
}  // namespace
