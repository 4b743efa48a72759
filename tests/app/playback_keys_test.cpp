// The playback's keys in the window, with a recording played silently on
// the steady clock: they pause it and move through it whichever control has
// the focus. (The window is shown, whose toolkit threads ThreadSanitizer
// cannot follow: here, not among the capture tests.)
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "file_wave_in.h"
#include "sound_files.h"
#include "played_recording_fixture.h"
#include "program_state.h"
#include "wait_until.h"

namespace {
using PlaybackKeysTest = PlayedRecordingTest;

// Taken by no control whichever has the focus (the
// rate box, fixed while a recording plays, cannot have it): the caption's
// place follows each jump, clamped at the start and the end; Ctrl+P stops
// the blocks and starts them again; a jump back after the end plays again.
TEST_F(PlaybackKeysTest, ThePlaybackKeysPauseAndMoveThroughTheRecordingWhateverHasTheFocus) {
  ASSERT_NO_FATAL_FAILURE(Play(Tone("long.wav", 8000, 8000.0 * 90 / 1024)));
  CreateForm();
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  EXPECT_FALSE(Form1->cmBoxRate->isEnabled());
  ASSERT_EVENTUALLY(WaterfallRow > 0, 5000);
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m) { QTest::keyClick(QApplication::focusWidget(), k, m); };
  key(Qt::Key_P, Qt::ControlModifier);
  const std::int32_t row = WaterfallRow;
  QTest::qWait(500);  // four blocks' time at 8000
  EXPECT_EQ(WaterfallRow, row) << "blocks while the playback is paused";

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* place;
  };
  const Step steps[] = {
      {Qt::Key_Home, Qt::AltModifier, "0:00"},      {Qt::Key_Right, Qt::AltModifier, "0:05"},
      {Qt::Key_PageDown, Qt::AltModifier, "1:05"},  {Qt::Key_Left, Qt::AltModifier, "1:00"},
      {Qt::Key_PageDown, Qt::AltModifier, "1:30"},  {Qt::Key_PageUp, Qt::AltModifier, "0:30"},
      {Qt::Key_PageUp, Qt::AltModifier, "0:00"},    {Qt::Key_Left, Qt::AltModifier, "0:00"},
  };
  QWidget* focused[] = {Form1->scrBarAmp, Form1->Button1, Form1->Button3, Form1->Button4};
  for (QWidget* widget : focused) {
    SCOPED_TRACE(widget->metaObject()->className());
    widget->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), widget);
    const int amp = Form1->scrBarAmp->value();
    for (const Step& step : steps) {
      key(step.key, step.modifiers);
      EXPECT_EQ(Caption(), QString::fromUtf8("Ormelin – long.wav – %1 / 1:30").arg(QLatin1String(step.place)))
          << step.place;
    }
    EXPECT_EQ(Form1->scrBarAmp->value(), amp) << "a key also moved the scroll bar";
  }
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EVENTUALLY(WaterfallRow > row, 5000);
  // To the end and back again.
  key(Qt::Key_PageDown, Qt::AltModifier);
  key(Qt::Key_PageDown, Qt::AltModifier);
  ASSERT_EVENTUALLY(InputEnded, 5000);
  key(Qt::Key_Home, Qt::AltModifier);
  ASSERT_EVENTUALLY(!InputEnded, 5000);
  const std::int32_t again = WaterfallRow;
  ASSERT_EVENTUALLY(WaterfallRow != again, 5000);
  EXPECT_TRUE(Caption().startsWith(QString::fromUtf8("Ormelin – long.wav – 0:0")));
}

// The caption's place moves on with the blocks, each second once and in
// turn, never ahead of them, up to the end.
TEST_F(PlaybackKeysTest, TheCaptionsPlaceMovesOnWithThePlayback) {
  ASSERT_NO_FATAL_FAILURE(Play(Tone("short.wav", 48000, 48000.0 * 2.5 / 1024)));
  CreateForm();
  EXPECT_EQ(Caption(), QString::fromUtf8("Ormelin – short.wav – 0:00 / 0:02"));
  QStringList shown;
  std::vector<std::int64_t> reached;  // the device's place at each
  QObject::connect(Form1, &QWidget::windowTitleChanged, Form1, [&](const QString& caption) {
    shown << caption;
    reached.push_back(RecordingDevice()->Position());
  });
  Form1->Show();
  ASSERT_EVENTUALLY(InputEnded, 10000);
  const QStringList expected = {QString::fromUtf8("Ormelin – short.wav – 0:01 / 0:02"),
                                QString::fromUtf8("Ormelin – short.wav – 0:02 / 0:02"),
                                QString::fromUtf8("Ormelin – short.wav – 0:02 / 0:02 – konec záznamu")};
  EXPECT_EQ(shown, expected) << shown.join(QStringLiteral(" | ")).toStdString();
  for (std::size_t i = 0; i < 2 && i < reached.size(); ++i)
    EXPECT_GE(reached[i], std::int64_t(i + 1) * 48000) << "the caption ahead of the blocks at " << i + 1 << " s";
}

// A jump in a file clears the held peaks, and holding goes on: a loud
// tone's mark goes once the playback jumps into the quiet part after it.
TEST_F(PlaybackKeysTest, AJumpClearsTheHeldPeaksAndHoldingGoesOn) {
  const int rate = 8000;
  const double hertz = 40.0 * rate / 1024;
  std::vector<double> sound = Tones({hertz}, 0.05, rate, 12 * rate);  // bar 40 about 26 high
  const std::vector<double> quiet = Tones({hertz}, 0.01, rate, 30 * rate);  // about 5
  sound.insert(sound.end(), quiet.begin(), quiet.end());
  const std::string path = dir + "/loud-then-quiet.wav";
  ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, sound));
  ASSERT_NO_FATAL_FAILURE(Play(path));
  CreateForm();
  Form1->TogglePeakHold();
  const auto markRow = [] {
    for (int y = 0; y < 157; ++y)
      if (Form1->PaintBox1->Canvas()->GetPixel(80, y) == clRed) return y;
    return -1;
  };
  ASSERT_EVENTUALLY(markRow() >= 95 && markRow() <= 105, 10000);
  Form1->PlaybackJump(15);  // into the quiet part
  ASSERT_EVENTUALLY(markRow() >= 117 && markRow() <= 125, 10000);
}
}  // namespace
