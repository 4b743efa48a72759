// The installed program end to end: started under the virtual display with
// sound playing into the test server's default source, driven by X input
// events only, and read only from screenshots and from the files it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <iostream>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "program_fixture.h"

namespace {
TEST_F(ProgramTest, OpensCentredWithItsLayoutAndNoErrorBox) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  const WindowGeometry g = Geometry(window);
  const QStringList screen = RunCommand("xdotool", {"getdisplaygeometry"}).out.split(' ');
  EXPECT_EQ(g.width, kClientWidth);
  EXPECT_GT(menuHeight, 10);
  EXPECT_LE(std::abs(g.x + g.width / 2 - screen[0].toInt() / 2), 2);
  EXPECT_LE(std::abs(g.y + g.height / 2 - screen[1].trimmed().toInt() / 2), 2);
  for (const char* title : {"Error", "Tavik"}) EXPECT_FALSE(FindWindow(program.processId(), title, 200)) << title;
  // The task bar's text is the application's title, the caption the window's.
  const QString names = RunCommand("xprop", {"-id", window, "WM_ICON_NAME", "_NET_WM_ICON_NAME", "WM_NAME"}).out;
  EXPECT_TRUE(names.contains("WM_ICON_NAME(STRING) = \"Tavik\"")) << names.toStdString();
  EXPECT_TRUE(names.contains("_NET_WM_ICON_NAME(UTF8_STRING) = \"Tavik\"")) << names.toStdString();
  EXPECT_TRUE(names.contains("WM_NAME(STRING) = \"Ormelin\"")) << names.toStdString();
  ExpectRecordingStreamNamed(program.processId());

  const QImage shot = Shot();
  EXPECT_EQ(At(shot, 8 + 300, Y(2)), kGreen);        // oscilloscope ground
  EXPECT_EQ(At(shot, 8 + 300, Y(136 + 2)), kGreen);  // bar ground
  EXPECT_EQ(At(shot, 312 + 5, Y(268)), (Rgb{255, 32, 32}));  // colour bar, top
  EXPECT_EQ(At(shot, 312 + 5, Y(268 + 254)), (Rgb{21, 9, 194}));
  EXPECT_EQ(At(shot, 8 + 85, Y(272 + 200)), kGrey);   // 250 Hz grid column at 6000
  EXPECT_EQ(At(shot, 8 + 84, Y(272 + 200)), kBlack);
  // The 1000 Hz tone: bin 1000 * 1024 / 6000 = 170.7.
  EXPECT_LE(std::abs(TallestBar(shot) - 170.67), 1.0);
}

// Started with its standard error stream closed ("ormelin 2>&-"): the
// descriptor is not taken by the display connection, so the window comes up
// and records.
TEST_F(ProgramTest, StartsWithItsStandardErrorStreamClosed) {
  closedStandardError = true;
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  const QString two = QFile::symLinkTarget(QString("/proc/%1/fd/2").arg(program.processId()));
  EXPECT_FALSE(two.contains("socket")) << two.toStdString();
  EXPECT_LE(std::abs(TallestBar(Shot()) - 170.67), 1.0);
}

// The readout under the pointer on the real window: a tooltip window of the
// program's comes when the pointer rests on the waterfall and goes when it
// leaves, and the views show the same pixels meanwhile (paused, in silence,
// so that they hold still).
TEST_F(ProgramTest, ReadoutComesAndGoesWithThePointerAndChangesNoPixel) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const QRect button(344, Y(360), 121, 33);
  const QImage unpaused = Shot().copy(button);
  ClickPause();
  ASSERT_TRUE(WaitUntil([&] { return Shot().copy(button) != unpaused; }, 5000));
  RunCommand("xdotool", {"mousemove", "--window", window, "460", QString::number(Y(20))});  // off the views
  Wait(500);
  const QImage before = Shot();
  auto tooltip = [&]() -> std::optional<QString> {
    const QStringList ids = RunCommand("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                                   QString::number(program.processId()), "--name", ".*"})
                                .out.split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids)
      if (id != window) return id;
    return std::nullopt;
  };
  RunCommand("xdotool", {"mousemove", "--window", window, QString::number(8 + 120), QString::number(Y(272 + 60))});
  std::optional<QString> tip;
  ASSERT_TRUE(WaitUntil([&] { return (tip = tooltip()).has_value(); }, 5000)) << "no tooltip came";
  const QImage during = Shot();
  // The views' pixels, but where the tooltip lies over them.
  const WindowGeometry w = Geometry(window), t = Geometry(*tip);
  const QRect covered(t.x - w.x, t.y - w.y, t.width, t.height);
  for (const QRect view : {QRect(8, Y(0), 457, 130), QRect(8, Y(136), 457, 129), QRect(8, Y(272), 297, 229),
                           QRect(0, Y(501), 305, 17), QRect(312, Y(268), 20, 255)})
    for (int y = view.top(); y <= view.bottom(); ++y)
      for (int x = view.left(); x <= view.right(); ++x)
        if (!covered.contains(x, y)) ASSERT_EQ(At(during, x, y), At(before, x, y)) << x << "," << y;
  RunCommand("xdotool", {"mousemove", "--window", window, "460", QString::number(Y(20))});
  EXPECT_TRUE(WaitUntil([&] { return !tooltip().has_value(); }, 5000)) << "the tooltip stayed";
}

TEST_F(ProgramTest, ToneAt48000ShowsInTheBarsAndTheWaterfallAndTheScaleIsRedrawn) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  ChooseRateByKeyboard(8);  // 6000 up to 48000, a restart at each step
  // However long the server takes over the eight restarts.
  const double k = 1000.0 * 1024 / 48000;  // 21.3
  QImage shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = Shot();
        return std::abs(TallestBar(shot) - k) <= 1.0 &&
               std::abs(LoudestWaterfallColumn(shot, 48000, 8, Y(272), 100, menuHeight) - 2 * k) <= 2.5;
      },
      30000))
      << "bar " << TallestBar(shot) << ", column " << LoudestWaterfallColumn(shot, 48000, 8, Y(272), 100, menuHeight);
  // The scale: row 2 of the strip holds just the labelled ticks "0" to
  // "6000", one per 1000 Hz; the 48000 grid's second column (x = 11) runs all
  // the way down.
  std::vector<int> ticks;
  for (int x = 0; x < 305; ++x)
    if (At(shot, x, Y(501 + 2)) == kBlack) ticks.push_back(x);
  EXPECT_EQ(ticks, (std::vector<int>{8, 51, 93, 136, 179, 221, 264}));
  for (int y = 0; y < 229; ++y) {
    const Rgb c = At(shot, 8 + 11, Y(272 + y));
    ASSERT_TRUE(c.r >= 128 && c.g >= 128 && c.b >= 128) << y;
  }
}

TEST_F(ProgramTest, RisingSweepDrawsADiagonal) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 100-800", 12));
  ASSERT_NO_FATAL_FAILURE(Start());
  // Until the 30 rows above the marker hold the sweep (some 5 s at 6000).
  QImage shot;
  int marker = 0, rising = 0;
  std::vector<int> peaks;  // oldest first
  WaitUntil(
      [&] {
        shot = Shot();
        marker = MarkerRow(shot, menuHeight);
        if (marker < 30) return false;
        peaks.clear();
        for (int y = marker - 30; y < marker; ++y)
          peaks.push_back(LoudestWaterfallColumn(shot, 6000, 8, Y(272 + y), 1, menuHeight));
        rising = 0;
        for (std::size_t i = 1; i < peaks.size(); ++i) rising += peaks[i] >= peaks[i - 1];
        return rising >= 25 && peaks.back() - peaks.front() > 40;
      },
      15000);
  if (const char* out = getenv("ORMELIN_SCREENSHOT")) shot.save(out);  // the README's picture
  ASSERT_GE(marker, 30);
  EXPECT_GE(rising, 25);
  EXPECT_GT(peaks.back() - peaks.front(), 40);
}

TEST_F(ProgramTest, PauseFreezesTheWaterfallWhileTheScopeMoves) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 440", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  ClickPause();
  Wait(400);
  const QImage a = Shot();
  const QRect waterfall(8, Y(272), 297, 229), scope(8, Y(0), 457, 130);
  // The next blocks reach the scope (however long the server takes to
  // deliver them); the waterfall stays as it was.
  QImage b;
  EXPECT_TRUE(WaitUntil([&] { return (b = Shot()).copy(scope) != a.copy(scope); }, 5000)) << "the scope stopped too";
  Wait(500);
  b = Shot();
  EXPECT_EQ(a.copy(waterfall), b.copy(waterfall));
  ClickPause();
  EXPECT_TRUE(WaitUntil([&] { return Shot().copy(waterfall) != b.copy(waterfall); }, 10000)) << "still frozen";
}

// The accelerator the captions show: one press pauses, the next resumes.
TEST_F(ProgramTest, EachPressOfAltPOrAltSPausesOrResumesOnce) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 440", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  const QRect waterfall(8, Y(272), 297, 229), button(344, Y(360), 120, 32);
  QImage shot = Shot();
  for (const bool pause : {true, false, true, false}) {
    SCOPED_TRACE(pause ? "Alt+P" : "Alt+S");
    const QImage caption = shot.copy(button);
    Keys(window, {pause ? "alt+p" : "alt+s"});
    // Handled once the button shows its other caption; from then on the
    // waterfall stands still, or moves again.
    ASSERT_TRUE(WaitUntil([&] { return (shot = Shot()).copy(button) != caption; }, 10000)) << "the caption stayed";
    if (pause) {
      Wait(1000);  // several ticks at 6000 samples/s
      EXPECT_EQ(Shot().copy(waterfall), shot.copy(waterfall)) << "still moving";
    } else {
      EXPECT_TRUE(WaitUntil([&] { return Shot().copy(waterfall) != shot.copy(waterfall); }, 10000)) << "still frozen";
    }
  }
}

TEST_F(ProgramTest, ExportThroughTheSaveDialogWritesTheWaterfall) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  ChooseRateByKeyboard(8);
  // Until the tone at 48000 fills most of the waterfall (each step of the
  // rate reopens the device, which a loaded server takes its time over).
  QImage shot;  // also for its colour bar, before the dialog covers it
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = Shot();
        return std::abs(LoudestWaterfallColumn(shot, 48000, 8, Y(272), 229, menuHeight) - 2 * 21.33) <= 2.5;
      },
      30000))
      << "the tone at 48000 never showed";
  ClickExport();
  std::optional<QString> dialog;
  for (const char* title : {"Save As", "Save File", "Save"})
    if (!dialog) dialog = FindWindow(program.processId(), title, 3000);
  ASSERT_TRUE(dialog) << "no save dialog";
  const QString name = dir.filePath("waterfall");
  Wait(300);
  TypeText(*dialog, name);
  Keys(*dialog, {"Return"});
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(name + ".bmp"); }, 5000));
  const RunResult identify = RunCommand("identify", {"-format", "%w x %h", name + ".bmp"});
  EXPECT_EQ(identify.out.trimmed(), QStringLiteral("297 x 229"));
  const QImage file(name + ".bmp");
  ASSERT_EQ(file.size(), QSize(297, 229));
  QImage composed = shot.copy();
  // Read the file's pixels through the same level mapping.
  for (int y = 0; y < 229; ++y)
    for (int x = 0; x < 297; ++x) composed.setPixel(8 + x, Y(272 + y), file.pixel(x, y));
  EXPECT_LE(std::abs(LoudestWaterfallColumn(composed, 48000, 8, Y(272), 229, menuHeight) - 2 * 21.33), 2.5);
}

TEST_F(ProgramTest, StaysResponsiveWhenTheSoundServerStopsAndClosesWithExitCodeZero) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 30));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TestServers("sound-stop"), 0);
  Wait(1500);
  const QRect button(344, Y(360), 121, 33);
  const QImage before = Shot().copy(button);
  ClickPause();  // "Pause" becomes "Start"
  Wait(500);
  EXPECT_NE(Shot().copy(button), before);
  QElapsedTimer clock;
  clock.start();
  ClickKonec();
  // It ends by itself, without waiting on the gone server: a hang would
  // still be running at the limit. (How soon is printed, not asserted: a
  // loaded machine takes longer.)
  ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
  std::cout << "[ measured ] Konec with the sound server stopped: ended after " << clock.elapsed() << " ms\n";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(TestServers("sound-start"), 0);
  EXPECT_EQ(RunCommand("pactl", {"info"}).exitCode, 0);
}
}  // namespace
