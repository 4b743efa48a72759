// The installed program native on a Wayland compositor (the run's own
// weston, scripts/test-servers.sh wayland-start), with no X11 to fall back
// on: its window mapped with its caption and the desktop entry's
// identifier, recording, its views drawn as under X11, and a clean exit
// when the window is closed.
#include <QDir>
#include <QFileInfo>
#include <iostream>

#include "program_fixture.h"

namespace {
constexpr int kColourBarX = 312, kColourBarY = 268;
constexpr double kBin = 500.0 * 1024 / 6000;  // the played tone's bin at the start rate, 85.3

class WaylandTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (TestServers("wayland-start") != 0)
      GTEST_SKIP() << "the Wayland compositor could not start: see " << Run().toStdString() << "/wayland.log";
    socket = Run() + "/wayland/ormelin-wayland";
    // Its window on the run's display, named once its output is up.
    ASSERT_TRUE(WaitUntil(
        [&] {
          compositorWindow = RunCommand("xdotool", {"search", "--class", "^Weston Compositor$"}).out.trimmed().section('\n', -1);
          return !compositorWindow.isEmpty();
        },
        10000))
        << "no window of the compositor on the run's display";
    // The compositor's own record of what its clients ask of it, written by
    // the compositor itself into a file: into a pipe it would stop while the
    // pipe is full, and die of SIGPIPE (which it leaves at its default) on a
    // line written after the pipe's reader has gone.
    protocolFile = dir.filePath("protocol.log");
    protocol.setProcessEnvironment(WaylandClientEnvironment());
    protocol.start("weston-debug", {"-o", protocolFile, "proto"});
    ASSERT_TRUE(protocol.waitForStarted());
  }
  void TearDown() override {
    ProgramTest::TearDown();
    protocol.kill();
    protocol.waitForFinished();
    TestServers("wayland-stop");
  }

  static QString Run() { return qEnvironmentVariable("ORMELIN_TEST_RUN"); }
  QProcessEnvironment WaylandClientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WAYLAND_DISPLAY", socket);
    return env;
  }

  // The compositor's output, through its screenshot interface, with the
  // pointer moved off the window first.
  QImage CompositorShot() {
    RunCommand("xdotool", {"mousemove", "--window", compositorWindow, "795", "695"});
    QDir folder(dir.filePath("shots"));
    folder.removeRecursively();
    folder.mkpath(".");
    QProcess shooter;
    shooter.setProcessEnvironment(WaylandClientEnvironment());
    shooter.setWorkingDirectory(folder.path());
    shooter.start("weston-screenshooter", {});
    shooter.waitForFinished(10000);
    const QStringList files = folder.entryList({"*.png"}, QDir::Files);
    if (files.isEmpty())
      shotFailure = QStringLiteral("weston-screenshooter wrote no picture (exit %1): %2")
                        .arg(shooter.exitCode())
                        .arg(QString::fromUtf8(shooter.readAllStandardError()).trimmed());
    return files.isEmpty() ? QImage() : QImage(folder.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
  }

  // Where the client area (below the menu bar) starts on the output: found
  // by the colour bar, which is the same on every platform.
  std::optional<QPoint> ClientOrigin(const QImage& output, const QImage& colourBar) {
    for (int y = 0; y + colourBar.height() <= output.height(); ++y)
      for (int x = 0; x + colourBar.width() <= output.width(); ++x) {
        if (output.pixel(x, y) != colourBar.pixel(0, 0)) continue;
        if (output.copy(x, y, colourBar.width(), colourBar.height()) == colourBar)
          return QPoint(x - kColourBarX, y - kColourBarY);
      }
    return std::nullopt;
  }

  QString socket, compositorWindow, protocolFile;
  QString shotFailure;  // why the last shot that failed did
  QProcess protocol;
};

TEST_F(WaylandTest, RunsNativelyWithItsIdentifierAndDrawsTheViewsAsOnX11) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 500", 60));
  // What X11 shows, for comparison.
  ASSERT_NO_FATAL_FAILURE(Start());
  const QImage x11 = Shot().copy(0, menuHeight, kClientWidth, kClientHeight).convertToFormat(QImage::Format_RGB32);
  const int x11Menu = menuHeight;
  program.kill();
  program.waitForFinished();

  environmentChanges = {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", socket},
                        {"DISPLAY", QString()}, {"XAUTHORITY", QString()}};
  QElapsedTimer clock;
  clock.start();
  ASSERT_NO_FATAL_FAILURE(Launch());
  // Mapped: the toolkit names its window and the application to the shell.
  QString asked;
  ASSERT_TRUE(WaitUntil(
      [&] {
        QFile record(protocolFile);
        asked = record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
        return program.state() == QProcess::NotRunning ||
               (asked.contains(R"(.set_title("Ormelin"))") && asked.contains(".set_app_id("));
      },
      15000))
      << "the compositor was not told the window's caption and identifier";
  ASSERT_EQ(program.state(), QProcess::Running) << "the program ended at its start";
  // The record has served.
  protocol.kill();
  protocol.waitForFinished();
  // The identifier names the installed desktop entry: the shell shows its
  // name and icon for the window.
  const QString id = QRegularExpression(R"re(\.set_app_id\("([^"]*)"\))re").match(asked).captured(1);
  EXPECT_TRUE(QFileInfo::exists(QFileInfo(ORMELIN_STAGED_BINARY).path() + "/../share/applications/" + id + ".desktop"))
      << "no desktop entry for the identifier '" << id.toStdString() << "'";
  ExpectRecordingStreamNamed(program.processId());

  // Drawn, and the tone in the waterfall: as X11 shows it.
  const QImage colourBar = x11.copy(kColourBarX, kColourBarY, 20, 255);
  QImage output;
  std::optional<QPoint> origin;
  // Over the eight newest rows (the first ones may be silence: PulseAudio's
  // null sink takes a while with its first block).
  auto column = [&](const QImage& client) {
    const int marker = MarkerRow(client, 0);
    return marker < 9 ? -1 : LoudestWaterfallColumn(client, 6000, 8, 272 + marker - 8, 8, 0);
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        output = CompositorShot();
        if (!origin) origin = ClientOrigin(output, colourBar);
        return origin && std::abs(column(output.copy(origin->x(), origin->y(), kClientWidth, kClientHeight)) - 2 * kBin) <= 2.5;
      },
      20000))
      << (origin ? "no tone in the waterfall" : "no window of the program on the compositor's output") << "; "
      << shotFailure.toStdString();
  std::cout << "[ measured ] the views drawn on Wayland " << clock.elapsed() << " ms after the start\n";
  const QImage wayland = output.copy(origin->x(), origin->y(), kClientWidth, kClientHeight);
  EXPECT_LE(std::abs(column(x11) - 2 * kBin), 2.5);
  // The views that do not move with the sound are the same pixels.
  const struct {
    const char* name;
    QRect box;
  } still[] = {{"colour bar", {kColourBarX, kColourBarY, 20, 255}}, {"scale", {0, 501, 305, 17}}, {"time ticks", {0, 272, 8, 229}}};
  for (const auto& view : still) EXPECT_TRUE(wayland.copy(view.box) == x11.copy(view.box)) << view.name;
  // The tone in the bars: bin 85 on both.
  EXPECT_LE(std::abs(TallestBar(wayland, 0) - kBin), 1.0);
  EXPECT_EQ(TallestBar(wayland, 0), TallestBar(x11, 0));

  // Closed by its title bar's close button (the toolkit's decoration: the
  // rightmost dark ink above the menu bar).
  QPoint close;
  int ink = 0;
  for (int y = std::max(0, origin->y() - x11Menu - 40); y < origin->y() - x11Menu; ++y)
    for (int x = origin->x() + kClientWidth - 30; x < origin->x() + kClientWidth; ++x)
      if (qGray(output.pixel(x, y)) < 80) close += QPoint(x, y), ++ink;
  ASSERT_GT(ink, 0) << "no close button on the window's title bar";
  close /= ink;
  RunCommand("xdotool", {"mousemove", "--window", compositorWindow, QString::number(close.x()), QString::number(close.y()),
                         "click", "1"});
  ASSERT_TRUE(program.waitForFinished(10000)) << "still running after its window was closed";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(WaitUntil([&] { return RecordingStreamOf(program.processId()).isEmpty(); }, 5000));
}
}  // namespace
