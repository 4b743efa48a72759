// The operator's commands, driven through the real widgets.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "form_fixture.h"
#include "program_state.h"

namespace {
// Sends mouse clicks and key presses to Form1's widgets, then compares captions, globals such as
// Paused, SampleRate and Sensitivity, and the record of the fake capture device with what the
// command should have caused. The fixture shows the form first, because popups and focus need an
// exposed window. Rate tests clear device.calls or boxes before acting, so that a check sees just
// the effects of its own step. State carries over between the steps of a table, so the order of
// the rows is part of the test.
const char* kFormat = "Zařízení nepodporuje požadovaný formát!";
const char* kOpen = "Nemohu vytvořit PlayHandle!";
const char* kPrepare = "Chyba při přípravě hlavičky!";

class CommandsTest : public FormTest {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test sends clicks to a window
  // that never appeared.
  void SetUp() override {
    FormTest::SetUp();
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  }
  // Static, like ChoosePauseInMenu, so that its address fits the plain function pointer in the
  // Step table.
  static void ClickPauseButton() { QTest::mouseClick(Form1->Button1, Qt::LeftButton); }
  static void ChoosePauseInMenu() { Form1->mnuPause->trigger(); }
  // One caption is expected in both places. It holds only after the first toggle, since the button
  // starts as "Pause" without the ampersand the menu item has.
  void ExpectCaptions(const char* caption) {
    EXPECT_EQ(Form1->Button1->text(), QString(caption));
    EXPECT_EQ(Form1->mnuPause->text(), QString(caption));
  }
  // Picks a rate as a user would, by opening the popup and clicking the row. The rate must be in
  // the list: for other text findText gives -1, and there is no row to click. The final Deliver
  // lets the fake device hand over what is pending before the caller checks.
  void ChooseFromList(const char* rate) {
    QComboBox* box = Form1->cmBoxRate;
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex item = view->model()->index(box->findText(rate), 0);
    // The popup shows eight of the nine rates, so the row may lie outside the viewport, where a
    // click would miss it.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    FakeWaveIn::Deliver();
  }
  QLineEdit* RateField() { return Form1->cmBoxRate->lineEdit(); }
  // Reduces the device record to its open calls, in order, so that a test can compare the sequence
  // of rates tried without the calls between them.
  std::vector<std::string> Opens() const {
    std::vector<std::string> opens;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (const std::string& call : device.calls)
      if (call.rfind("Open ", 0) == 0) opens.push_back(call);
    return opens;
  }
};

TEST_F(CommandsTest, PauseAndResumeFromTheButtonTheMenuAndBothMixed) {
  EXPECT_EQ(Form1->Button1->text(), QStringLiteral("Pause"));
  EXPECT_EQ(Form1->mnuPause->text(), QStringLiteral("&Pause"));
  struct Step {
    void (*act)();
    bool paused;
    const char* caption;
  };
  // Each row starts from the state the row before left. The four pairs pause and resume by button
  // and button, menu and menu, button and menu, then menu and button.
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

// The accelerator the captions show works on every press, wherever the focus
// is, although the button and the menu item both carry it.
TEST_F(CommandsTest, EachPressOfTheCaptionedAcceleratorTogglesOnce) {
  QWidget* focusTargets[] = {Form1->scrBarAmp, Form1->cmBoxRate->lineEdit(), Form1->Button1, Form1->Button3};
  for (QWidget* focus : focusTargets) {
    SCOPED_TRACE(focus->metaObject()->className());
    focus->setFocus();
    // The letter follows the caption on show: Alt+P while it is "&Pause", Alt+S once it is
    // "&Start". The sequence ends with false, so the next focus target starts unpaused. A press
    // handled by both the button and the menu item would toggle twice and leave Paused unchanged.
    for (const bool paused : {true, false, true, false}) {
      // setFocus may hand the focus on to a proxy, so the key goes to the widget that really holds
      // it.
      QTest::keyClick(QApplication::focusWidget(), paused ? Qt::Key_P : Qt::Key_S, Qt::AltModifier);
      EXPECT_EQ(Paused, paused);
      ExpectCaptions(paused ? "&Start" : "&Pause");
    }
  }
}

TEST_F(CommandsTest, RateChangeWhilePausedKeepsStartAndLeavesTheClearedWaterfall) {
  // Ticks are called directly, so the waterfall has content before the pause without waiting for
  // the real timer.
  for (int t = 0; t < 5; ++t) {
    MagBuf[30] = 300.0f;
    Form1->Timer1Timer(nullptr);
  }
  ClickPauseButton();
  ChooseFromList("48000");
  ExpectCaptions("&Start");
  EXPECT_TRUE(Paused);
  // A detached copy, so later drawing into the form's bitmap cannot alter the picture it is
  // compared with.
  const QImage cleared = Form1->imgFFT->Bitmap().copy();
  EXPECT_EQ(FromRgb(cleared.pixel(60, 2)), clBlack);
  for (int t = 0; t < 3; ++t) Form1->Timer1Timer(nullptr);
  EXPECT_EQ(Form1->imgFFT->Bitmap(), cleared);
  EXPECT_EQ(WaterfallRow, 0);
}

TEST_F(CommandsTest, ScrollBarSetsSensitivityAndTheLabelInTheUserLocale) {
  // A default-constructed QLocale takes the current default. The checks in the loop are EXPECT,
  // not ASSERT, so a failure still reaches the line that restores it.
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
    // The comma text is set by hand for both locales. Formatting happens when the bar moves, so
    // the US case also starts at "0,1" and turns to "1.1" with the first key.
    SetRightAlignedCaption(Form1->lbAmp, QStringLiteral("0,1"));
    EXPECT_EQ(Form1->lbAmp->text(), QStringLiteral("0,1"));  // until the first move
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_PageDown);
    EXPECT_EQ(Form1->scrBarAmp->value(), 11);
    // Sensitivity is the bar's position in tenths: a page of 10 from 1 gives 11, hence 1.1, and
    // the end at 200 gives 20.0.
    EXPECT_FLOAT_EQ(Sensitivity, 1.1f);
    EXPECT_EQ(Form1->lbAmp->text(), QString(c.afterPageDown));
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_End);
    EXPECT_EQ(Form1->scrBarAmp->value(), 200);
    EXPECT_FLOAT_EQ(Sensitivity, 20.0f);
    EXPECT_EQ(Form1->lbAmp->text(), QString(c.atEnd));
    // QRect::right() is the last column inside, so one more gives the edge. It stays at 465 while
    // the text widens from "1,1" to "20,0".
    EXPECT_EQ(Form1->lbAmp->geometry().right() + 1, 465);  // grows to the left
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_Left);
    EXPECT_EQ(Form1->scrBarAmp->value(), 199);
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_PageUp);
    EXPECT_EQ(Form1->scrBarAmp->value(), 189);
    EXPECT_FLOAT_EQ(Sensitivity, 18.9f);
    QTest::keyClick(Form1->scrBarAmp, Qt::Key_Home);
    EXPECT_FLOAT_EQ(Sensitivity, 0.1f);
  }
  QLocale::setDefault(saved);
}

// Every key the scroll bar answers to, each in its direction, from the
// middle and at both ends (where a step beyond stays put).
TEST_F(CommandsTest, EveryScrollBarKeyMovesItsWay) {
  struct Case {
    Qt::Key key;
    int from, to;
  };
  // Pages are cut short at the ends: PageUp from 5 stops at 1 instead of -5, PageDown from 195 at
  // 200 instead of 205.
  const Case cases[] = {
      {Qt::Key_Left, 100, 99},     {Qt::Key_Up, 100, 99},     {Qt::Key_Right, 100, 101},  {Qt::Key_Down, 100, 101},
      {Qt::Key_PageUp, 100, 90},   {Qt::Key_PageDown, 100, 110}, {Qt::Key_Home, 100, 1},  {Qt::Key_End, 100, 200},
      {Qt::Key_Left, 1, 1},        {Qt::Key_Up, 1, 1},        {Qt::Key_PageUp, 5, 1},     {Qt::Key_Right, 200, 200},
      {Qt::Key_Down, 200, 200},    {Qt::Key_PageDown, 195, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " from " + std::to_string(c.from));
    Form1->scrBarAmp->setValue(c.from);
    QTest::keyClick(Form1->scrBarAmp, c.key);
    EXPECT_EQ(Form1->scrBarAmp->value(), c.to);
    EXPECT_FLOAT_EQ(Sensitivity, static_cast<float>(c.to / 10.0L));
  }
}

TEST_F(CommandsTest, ChoosingFromTheListRestartsCaptureAtThatRate) {
  // One full block of 1024 samples is delivered first, so the restart interrupts a capture already
  // under way.
  device.Fill(std::vector<std::int16_t>(1024, 100).data());
  FakeWaveIn::Deliver();
  // A value other than zero, so that the later zero proves the restart reset it.
  WaterfallRow = 40;
  device.calls.clear();
  ChooseFromList("48000");
  EXPECT_EQ(Form1->cmBoxRate->currentText(), QStringLiteral("48000"));
  // The old capture must be stopped before anything else is asked of the device.
  EXPECT_EQ(device.calls.front(), "Reset");
  EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "Open 48000"), device.calls.end());
  EXPECT_EQ(SampleRate, 48000u);
  // 1024 samples at 48000 per second last 21.33 ms, rounded to 21.
  EXPECT_EQ(Form1->Timer1->Interval(), 21u);
  EXPECT_EQ(WaterfallRow, 0);
  EXPECT_FALSE(BufferBQueued);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
  EXPECT_TRUE(boxes.boxes.empty());
}

// In the open list each key that moves the highlight takes that item and
// restarts at its rate; closing the list, however, adds no restart.
TEST_F(CommandsTest, MovingThroughTheOpenListRestartsOncePerMove) {
  TComboBox* box = Form1->cmBoxRate;
  QAbstractItemView* list = box->view();
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // afterwards
    bool open;         // afterwards
  };
  // The list runs from 48000 at the top to 6000 at the bottom, so Up from 6000 gives 8000.
  const std::vector<Step> steps = {
      {Qt::Key_Down, Qt::AltModifier, "6000", true},  // opens it
      {Qt::Key_Up, {}, "8000", true},
      {Qt::Key_Up, {}, "11025", true},
      {Qt::Key_Down, {}, "8000", true},
      {Qt::Key_Return, {}, "8000", false},
      {Qt::Key_F4, {}, "8000", true},
      {Qt::Key_Home, {}, "48000", true},
      {Qt::Key_Up, {}, "48000", true},  // at the top: no move
      {Qt::Key_3, {}, "32075", true},   // the first item starting with 3
      {Qt::Key_Escape, {}, "32075", false},
  };
  box->setFocus();
  device.calls.clear();
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    const QString before = box->currentText();
    // An open popup takes the keys itself; a closed one leaves them to the box.
    QTest::keyClick(list->isVisible() ? static_cast<QWidget*>(list) : box, step.key, step.modifiers);
    EXPECT_EQ(box->currentText(), QString(step.text));
    EXPECT_EQ(list->isVisible(), step.open);
    // An open is expected only when the text changed, and the whole history is compared, so an
    // extra restart on Return, F4 or Escape fails at that step.
    if (box->currentText() != before) expected.push_back(std::string("Open ") + step.text);
    EXPECT_EQ(Opens(), expected);
    EXPECT_EQ(SampleRate, std::stoul(step.text));
  }
  // The moves are 8000, 11025, 8000, 48000 and 32075. The count keeps the loop from passing with
  // nothing moved.
  EXPECT_EQ(expected.size(), 5u);
  // A click on the highlighted item closes the list without a restart.
  box->showPopup();
  const QModelIndex item = list->model()->index(box->findText("32075"), 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(Opens(), expected);
}

TEST_F(CommandsTest, TypingOverTheSelectedTextRestartsAtEachIntermediateRate) {
  // The device refuses the three rates passed through on the way to 8000, so the failure path runs
  // before the final success.
  device.refusedRates = {8, 80, 800};
  RateField()->setFocus();
  RateField()->selectAll();
  device.calls.clear();
  QTest::keyClicks(RateField(), "8000");
  EXPECT_EQ(Opens(), (std::vector<std::string>{"Open 8", "Open 80", "Open 800", "Open 8000"}));
  std::vector<std::string> expected;
  // A refused rate raises four boxes, with the prepare message twice, so three refusals give
  // twelve.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {kFormat, kOpen, kPrepare, kPrepare});
  EXPECT_EQ(boxes.Texts(), expected);
  EXPECT_EQ(SampleRate, 8000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 128u);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
}

TEST_F(CommandsTest, RejectedRateTextsShowTheErrorBoxAndKeepTheRateInForce) {
  // Besides text that is no whole number, this covers zero, a negative, and values from
  // 2147483648, one above the largest signed 32-bit integer, to 4294967296, which no longer fits
  // 32 bits.
  for (const char* text : {"", "abc", "6.5", "0", "-5", "2147483648", "3000000000", "4294967295", "4294967296"}) {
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
  for (const char* edge : {"1", "2147483647"}) {  // the ends of the range convert
    SCOPED_TRACE(edge);
    boxes.boxes.clear();
    RateField()->setText(QString::fromLatin1(edge));
    EXPECT_EQ(SampleRate, std::stoul(edge));
    // The device may or may not accept such extreme rates, so boxes are allowed. Their caption
    // must be "Error", since "Tavik" marks a text that failed to convert.
    for (const RecordedBoxes::Box& box : boxes.boxes) EXPECT_EQ(box.caption, "Error");
  }
  boxes.boxes.clear();
  // A valid text after the failures must open the capture again, although no handle was left to
  // close.
  RateField()->setText(QStringLiteral("16000"));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(SampleRate, 16000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 64u);
  ASSERT_NE(WaveInHandle, nullptr);
  EXPECT_EQ(device.Held(), std::vector<std::string>{"A"});
}

// The rejected text has already closed the capture, so closing the window must find nothing to
// stop: no device call and no box.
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
