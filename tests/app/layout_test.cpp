// The main window as it opens: every control in place, the menu, the tab
// order and the focus, and the start-up state.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "form_fixture.h"
#include "program_state.h"

namespace {
// Compares the freshly built Form1 with tables of expected geometry, text, fonts and start values,
// then checks what depends on a visible window: centring, focus, tab order and closing. The
// fixture builds the form before a test starts, and tests that need focus or clicks show it
// themselves and wait until it is exposed. A ControlCase row finds its widget through a function
// and marks properties to skip with an empty caption, a zero font size or an invalid colour.
// Bounds are relative to the form's client area, not the window, so the menu bar does not shift
// them.
struct ControlCase {
  const char* name;
  std::function<QWidget*()> widget;
  const char* kind;
  QRect bounds;
  QString caption;  // empty: none to check
  int fontPixels;   // 0: not checked
  bool bold;
  QColor colour;  // invalid: not checked
};

class LayoutTest : public FormTest {};

TEST_F(LayoutTest, EveryControlHasItsKindPlaceCaptionFontAndColour) {
  // A default-constructed QColor is invalid, which the loop below takes as no colour to check.
  const QColor noColour;
  const std::vector<ControlCase> table = {
      {"PaintBox2", [] { return Form1->PaintBox2; }, "TPaintBox", {8, 0, 457, 130}, {}, 0, false, noColour},
      {"PaintBox1", [] { return Form1->PaintBox1; }, "TPaintBox", {8, 136, 457, 129}, {}, 0, false, noColour},
      {"imgFFT", [] { return Form1->imgFFT; }, "TImage", {8, 272, 297, 229}, {}, 0, false, noColour},
      {"imgScaleY", [] { return Form1->imgScaleY; }, "TImage", {0, 272, 8, 229}, {}, 0, false, noColour},
      {"imgScale", [] { return Form1->imgScale; }, "TImage", {0, 501, 305, 17}, {}, 0, false, noColour},
      {"imgBar", [] { return Form1->imgBar; }, "TImage", {312, 268, 20, 255}, {}, 0, false, noColour},
      {"cmBoxRate", [] { return Form1->cmBoxRate; }, "QComboBox", {368, 288, 73, 21}, "6000", 11, false, noColour},
      {"scrBarAmp", [] { return Form1->scrBarAmp; }, "TScrollBar", {344, 328, 121, 15}, {}, 0, false, noColour},
      {"Button1", [] { return Form1->Button1; }, "QPushButton", {344, 360, 121, 33}, "Pause", 19, true, QColor(0, 128, 0)},
      {"Button3", [] { return Form1->Button3; }, "QPushButton", {344, 400, 121, 25}, "Export spektrogramu", 11, false, noColour},
      {"Button4", [] { return Form1->Button4; }, "QPushButton", {344, 472, 121, 49}, "Konec", 19, true, QColor(255, 0, 0)},
  };
  for (const ControlCase& c : table) {
    SCOPED_TRACE(c.name);
    QWidget* w = c.widget();
    ASSERT_NE(w, nullptr);
    // inherits() goes by Qt's meta-object, which knows a class only if it declares one. For others
    // the run-time type name is searched; it may be mangled, so the kind need only occur in it.
    EXPECT_TRUE(w->inherits(c.kind) || std::string(typeid(*w).name()).find(c.kind) != std::string::npos);
    EXPECT_EQ(w->parentWidget(), Form1->Client());
    EXPECT_EQ(w->geometry(), c.bounds);
    if (!c.caption.isEmpty()) {
      // Captions are compared for push buttons and combo boxes only; one given for another kind of
      // widget would pass unchecked.
      if (auto* b = qobject_cast<QPushButton*>(w)) EXPECT_EQ(b->text(), c.caption);
      if (auto* cb = qobject_cast<QComboBox*>(w)) EXPECT_EQ(cb->currentText(), c.caption);
    }
    if (c.fontPixels) {
      EXPECT_EQ(w->font().pixelSize(), c.fontPixels);
      EXPECT_EQ(w->font().family(), QStringLiteral("MS Sans Serif"));
      EXPECT_EQ(w->font().bold(), c.bold);
    }
    if (c.colour.isValid()) EXPECT_EQ(w->palette().color(QPalette::ButtonText), c.colour);
  }
}

TEST_F(LayoutTest, LabelsSitAtTheirPlacesSizedToTheirText) {
  struct LabelCase {
    QLabel* label;
    QPoint topLeft;
    const char* caption;
  };
  for (const LabelCase& c : std::vector<LabelCase>{{Form1->Label1, {352, 269}, "Vzorkovací frekvece"},
                                                   {Form1->Label2, {352, 312}, "Citlivost spektrografu"}}) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.label->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(c.label->pos(), c.topLeft);
    // The label must be exactly as large as its text needs, so a changed font or caption shows up
    // here.
    EXPECT_EQ(c.label->size(), c.label->sizeHint());
    EXPECT_EQ(c.label->height(), 13);
    EXPECT_EQ(c.label->font().pixelSize(), 11);
  }
  EXPECT_EQ(Form1->lbAmp->text(), QStringLiteral("0,1"));
  // right() is the last column inside, so the edge is 465. That is also the right edge of the
  // scroll bar, 344 + 121.
  EXPECT_EQ(Form1->lbAmp->geometry().right() + 1, 465);
  EXPECT_EQ(Form1->lbAmp->y(), 344);
  // Tested as a flag, because the alignment may also carry a vertical part.
  EXPECT_TRUE(Form1->lbAmp->alignment() & Qt::AlignRight);
}

TEST_F(LayoutTest, RateListScrollBarTimerAndDialogAsDesigned) {
  QStringList items;
  for (int i = 0; i < Form1->cmBoxRate->count(); ++i) items << Form1->cmBoxRate->itemText(i);
  // The order counts: list keys step through it, and the start rate 6000 is the last item.
  EXPECT_EQ(items, QStringList({"48000", "44100", "32075", "32000", "22050", "16000", "11025", "8000", "6000"}));
  EXPECT_TRUE(Form1->cmBoxRate->isEditable());
  // One fewer than the nine rates, so the open list has to scroll.
  EXPECT_EQ(Form1->cmBoxRate->maxVisibleItems(), 8);

  EXPECT_EQ(Form1->scrBarAmp->orientation(), Qt::Horizontal);
  EXPECT_EQ(Form1->scrBarAmp->minimum(), 1);
  EXPECT_EQ(Form1->scrBarAmp->maximum(), 200);
  EXPECT_EQ(Form1->scrBarAmp->value(), 1);
  EXPECT_EQ(Form1->scrBarAmp->singleStep(), 1);
  EXPECT_EQ(Form1->scrBarAmp->pageStep(), 10);

  EXPECT_TRUE(Form1->imgScaleY->Transparent());
  EXPECT_TRUE(Form1->imgScale->Transparent());
  EXPECT_FALSE(Form1->imgFFT->Transparent());
  EXPECT_FALSE(Form1->imgBar->Transparent());
  EXPECT_EQ(Form1->SaveDialog1->Filter, QStringLiteral("Bitmap file|*.bmp"));
  EXPECT_TRUE(Form1->Timer1->Active());
}

TEST_F(LayoutTest, MenuHasThreeItemsInOrder) {
  const QList<QAction*> actions = Form1->MainMenu1->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0], Form1->mnuPause);
  EXPECT_EQ(actions[1], Form1->mnuExport);
  EXPECT_EQ(actions[2], Form1->mnuExit);
  EXPECT_EQ(Form1->mnuPause->text(), QStringLiteral("&Pause"));
  EXPECT_EQ(Form1->mnuExport->text(), QStringLiteral("&Export"));
  EXPECT_EQ(Form1->mnuExit->text(), QStringLiteral("&Konec"));
  // No item opens a submenu; a click on the menu bar acts at once.
  for (QAction* a : actions) EXPECT_EQ(a->menu(), nullptr);
}

TEST_F(LayoutTest, WindowOpensCentredFixedWithFocusOnTheScrollBarAndTabOrder) {
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->activateWindow();
  // Qt gives the keyboard focus only within the active window, so the focus checks below must wait
  // for activation, not just exposure.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Ormelin"));
  EXPECT_EQ(Form1->Client()->size(), QSize(473, 529));
  // The menu bar lies above the client area and adds its own height to the 529.
  EXPECT_EQ(Form1->height(), Form1->MainMenu1->height() + 529);
  // Equal limits leave the user no size to drag to.
  EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centres are whole pixels, so odd and even sizes can differ by rounding; two pixels in total
  // are allowed.
  EXPECT_LE((Form1->frameGeometry().center() - screen.center()).manhattanLength(), 2)
      << Form1->frameGeometry().x() << "," << Form1->frameGeometry().y() << " " << Form1->width() << "x" << Form1->height()
      << " screen " << screen.width() << "x" << screen.height();

  EXPECT_EQ(QApplication::focusWidget(), Form1->scrBarAmp);
  // The focus starts on the scroll bar, so the first Tab reaches the rate box and the fifth wraps
  // round to the scroll bar.
  const std::vector<QWidget*> order = {Form1->cmBoxRate, Form1->Button1, Form1->Button3, Form1->Button4,
                                       Form1->scrBarAmp};
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box shares the focus with its inner line edit, so a proxy or a child of
    // the expected widget counts too.
    EXPECT_TRUE(focus == expected || focus->focusProxy() == expected || focus->parentWidget() == expected)
        << "focus on " << focus->metaObject()->className();
  }
}

TEST_F(LayoutTest, StartStateAndTimerAt6000) {
  EXPECT_EQ(SampleRate, 6000u);
  EXPECT_EQ(Form1->Timer1->Interval(), 171u);
  EXPECT_FALSE(Paused);
  EXPECT_FLOAT_EQ(Sensitivity, 0.1f);
  EXPECT_EQ(Form1->imgScaleY->Height(), 229);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LayoutTest, TimerIntervalIsOneBlockForEachListedRate) {
  // The interval is 1024 samples in milliseconds, rounded to the nearest: 22050 gives 46.44, so
  // 46; 11025 gives 92.88, so 93; 6000 gives 170.67, so 171.
  const std::vector<std::pair<const char*, unsigned>> table = {
      {"48000", 21}, {"44100", 23}, {"32075", 32}, {"32000", 32}, {"22050", 46},
      {"16000", 64}, {"11025", 93}, {"8000", 128}, {"6000", 171},
      // Typed: 1024 / 16384 * 1000 = 62.5 exactly, a tie, so the even 62.
      {"16384", 62}};
  for (const auto& [rate, ms] : table) {
    SCOPED_TRACE(rate);
    // findText gives -1 for 16384, which is not listed, so that rate goes in as typed text and
    // covers the other way to change it.
    const int index = Form1->cmBoxRate->findText(rate);
    if (index >= 0) Form1->cmBoxRate->setCurrentIndex(index);
    else Form1->cmBoxRate->setEditText(rate);
    EXPECT_EQ(Form1->cmBoxRate->currentText(), QString(rate));
    EXPECT_EQ(Form1->Timer1->Interval(), ms);
    EXPECT_TRUE(Form1->Timer1->Active());
  }
}

TEST_F(LayoutTest, EveryWayOfClosingRunsFormCloseOnce) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Button4", [] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); }},
      {"menu Konec", [] { Form1->mnuExit->trigger(); }},
      {"title bar", [] { Form1->close(); }},
      {"keyboard", [] { QTest::keyClick(Form1, Qt::Key_F4, Qt::AltModifier); }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    // A closed form cannot be closed afresh, so each way gets a new one. Tearing down first keeps
    // the calls paired with GoogleTest's own SetUp before the loop and TearDown after it.
    TearDown();
    SetUp();
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    // Drops the calls made while opening, so the counts below belong to closing alone.
    device.calls.clear();
    way();
    // Hands over whatever the device still has pending, so the checks see the finished state.
    FakeWaveIn::Deliver();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(WaveInHandle, nullptr);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "Close"), 1);
    Form1->close();  // a second close does not run FormClose again
    // The record was last cleared before the first close, so it spans both: the single Reset
    // belongs to the first.
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "Reset"), 1);
  }
}
}  // namespace
