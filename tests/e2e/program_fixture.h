// The installed program under the virtual display, with sound playing into
// the test server: starting it, reading its screen, driving its controls.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "x11_session.h"

constexpr int kClientWidth = 473, kClientHeight = 529;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline Rgb At(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}
const Rgb kGreen{0, 128, 0}, kBlack{0, 0, 0}, kGrey{128, 128, 128}, kWhite{255, 255, 255};

// Stops, starts, freezes or thaws this run's own sound server
// (scripts/test-servers.sh sound-stop and so on); its exit code.
inline int TestServers(const char* command) {
  return RunCommand("bash", {ORMELIN_SOURCE_DIR "/scripts/test-servers.sh", command}, 30000).exitCode;
}

// "pipewire" or "pulseaudio": the kind of sound server this run started.
inline QString TestSoundServer() {
  QFile kind(qEnvironmentVariable("ORMELIN_TEST_RUN") + "/sound.kind");
  return kind.open(QIODevice::ReadOnly) ? QString::fromLatin1(kind.readAll()).trimmed() : QString();
}

// The blocks of "pactl list <what>" ("Client #3", "Source Output #7", ...),
// each with its number, its "Key: value" lines and its properties.
struct PactlBlock {
  QString number;
  QMap<QString, QString> fields, properties;
};
inline std::vector<PactlBlock> PactlList(const QString& what) {
  std::vector<PactlBlock> blocks;
  const QRegularExpression head(R"re(^\S.* #(\d+)$)re"), field(R"re(^\t([^\t:]+): (.*)$)re"),
      property(R"re(^\t\t([\w.-]+) = "(.*)"$)re");
  for (const QString& line : RunCommand("pactl", {"list", what}).out.split('\n')) {
    if (const auto m = head.match(line); m.hasMatch()) blocks.push_back({m.captured(1), {}, {}});
    else if (blocks.empty()) continue;
    else if (const auto f = field.match(line); f.hasMatch()) blocks.back().fields.insert(f.captured(1), f.captured(2));
    else if (const auto p = property.match(line); p.hasMatch()) blocks.back().properties.insert(p.captured(1), p.captured(2));
  }
  return blocks;
}

// The properties of process pid's recording stream, as the desktop's sound
// settings show them; empty while it has none.
inline QMap<QString, QString> RecordingStreamOf(qint64 pid) {
  for (const PactlBlock& client : PactlList("clients")) {
    if (client.properties.value("application.process.id") != QString::number(pid)) continue;
    for (const PactlBlock& stream : PactlList("source-outputs"))
      if (stream.fields.value("Client") == client.number) return stream.properties;
  }
  return {};
}

// The program's recording stream, named in the desktop's sound settings
// with the program's name and icon, and what it records (PulseAudio's ALSA
// plugin names the stream itself).
inline void ExpectRecordingStreamNamed(qint64 pid) {
  QMap<QString, QString> stream;
  EXPECT_TRUE(WaitUntil([&] { return !(stream = RecordingStreamOf(pid)).isEmpty(); }, 15000)) << "no recording stream";
  EXPECT_EQ(stream.value("application.name").toStdString(), "Ormelin");
  EXPECT_EQ(stream.value("application.icon_name").toStdString(), "ormelin");
  EXPECT_EQ(stream.value("media.name").toStdString(),
            TestSoundServer() == "pulseaudio" ? "ALSA Capture" : "Sound at the default input");
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(RunCommand("pactl", {"info"}).exitCode, 0) << "no sound server: run the suite through scripts/test.sh";
    ASSERT_EQ(RunCommand("xdpyinfo", {}).exitCode, 0) << "no X display: run the suite through scripts/test.sh";
  }
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished();
    }
    player.kill();
    player.waitForFinished();
  }

  // A sound file made by sox: "sine 1000" or "sine 100-800", for seconds,
  // played from the start (a player still running is stopped first: PipeWire
  // keeps its stream when the sink goes, PulseAudio ends it).
  void Play(const QString& synth, int seconds) {
    player.kill();
    player.waitForFinished();
    const QString file = dir.filePath("sound.wav");
    QStringList args = {"-q", "-n", "-r", "48000", "-c", "1", "-b", "16", file, "synth", QString::number(seconds)};
    args += synth.split(' ');
    args += {"gain", "-3"};
    ASSERT_EQ(RunCommand("sox", args).exitCode, 0);
    player.start("paplay", {"-d", "test_sink", file});
    ASSERT_TRUE(player.waitForStarted());
  }

  // Starts the program; its window comes up after any boxes of its start.
  void Launch() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (auto [name, value] : environmentChanges.asKeyValueRange())
      value.isNull() ? env.remove(name) : env.insert(name, value);
    program.setProcessEnvironment(env);
    // Its standard error stream read by the test, or the test's own.
    program.setProcessChannelMode(readErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    if (closedStandardError)
      program.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" 2>&-", ORMELIN_STAGED_BINARY} + arguments);
    else program.start(ORMELIN_STAGED_BINARY, arguments);
    ASSERT_TRUE(program.waitForStarted());
  }

  void Start() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    // The first blocks take a moment to come from the server.
    Wait(2500);
  }

  void AttachWindow() {
    // Under one of its captions. A program that has ended shows none.
    std::optional<QString> found;
    WaitUntil(
        [&] {
          for (const QString& caption : captions)
            if (!found) found = FindWindow(program.processId(), caption, 0);
          return found.has_value() || program.state() == QProcess::NotRunning;
        },
        windowTimeoutMs);
    ASSERT_NE(program.state(), QProcess::NotRunning)
        << "the program ended (exit code " << program.exitCode() << ") before its window showed";
    ASSERT_TRUE(found) << "no window of the program within " << windowTimeoutMs << " ms";
    window = *found;
    const WindowGeometry g = Geometry(window);
    menuHeight = g.height - kClientHeight;
  }

  QImage Shot() { return Screenshot(window); }
  // A point of the client area below the menu bar.
  int Y(int clientY) const { return menuHeight + clientY; }
  void ClickClient(int x, int y) { Click(window, x, Y(y)); }

  // The control at the centre of the pause button, the export button, Konec.
  void ClickPause() { ClickClient(344 + 60, 360 + 16); }
  void ClickExport() { ClickClient(344 + 60, 400 + 12); }
  void ClickKonec() { ClickClient(344 + 60, 472 + 24); }

  // Focus to the rate box (Tab from the scroll bar), then up the list.
  void ChooseRateByKeyboard(int stepsUp) {
    QStringList keys = {"Tab"};
    for (int i = 0; i < stepsUp; ++i) keys << "Up";
    Keys(window, keys);
  }

  // The palette index of a waterfall colour, read back from the colour bar
  // on the same screenshot (0 for black).
  static int LevelOf(const QImage& shot, int menu, Rgb c) {
    if (c == kBlack || c == kWhite) return 0;  // silence; the marker and the frame
    int best = 0, bestDistance = 1 << 30;
    for (int row = 0; row < 255; ++row) {
      const Rgb bar = At(shot, 312 + 10, menu + 268 + row);
      const int d = (bar.r - c.r) * (bar.r - c.r) + (bar.g - c.g) * (bar.g - c.g) + (bar.b - c.b) * (bar.b - c.b);
      if (d < bestDistance) bestDistance = d, best = 255 - row;
    }
    return best;
  }

  static std::vector<int> GridColumns(int rate) {
    std::vector<int> cols;
    for (int u = 0; u <= 28; ++u) cols.push_back(static_cast<int>(std::nearbyint(u * 512000.0 / rate)));
    return cols;
  }

  // The waterfall column (0..296) with the highest mean level over the given
  // image rows, grid columns left out.
  int LoudestWaterfallColumn(const QImage& shot, int rate, int x0, int y0, int rows, int menu) {
    const std::vector<int> grid = GridColumns(rate);
    int best = -1;
    double bestLevel = -1;
    for (int x = 1; x < 296; ++x) {  // not the frame's columns
      if (std::find(grid.begin(), grid.end(), x) != grid.end()) continue;
      double sum = 0;
      for (int y = 0; y < rows; ++y) sum += LevelOf(shot, menu, At(shot, x0 + x, y0 + y));
      if (sum > bestLevel) bestLevel = sum, best = x;
    }
    return best;
  }

  // The waterfall row of the marker (the all-white row; the rows above it
  // are the newest), on a shot whose client area starts menu rows down; -1
  // when there is none.
  static int MarkerRow(const QImage& shot, int menu) {
    for (int y = 0; y < 229; ++y) {
      bool white = true;
      for (int x = 1; x < 297 && white; x += 7) white = At(shot, 8 + x, menu + 272 + y) == kWhite;
      if (white) return y;
    }
    return -1;
  }

  // The bin (1..228) with the tallest bar, on a shot whose client area
  // starts menu rows down.
  static int TallestBar(const QImage& shot, int menu) {
    int best = 0, bestHeight = -1;
    for (int k = 1; k <= 228; ++k) {
      int height = 0;
      for (int y = 0; y < 129; ++y) height += At(shot, 8 + 2 * k, menu + 136 + y) == kBlack;
      if (height > bestHeight) bestHeight = height, best = k;
    }
    return best;
  }
  int TallestBar(const QImage& shot) const { return TallestBar(shot, menuHeight); }

  // How Launch starts the program: its standard error stream read by the
  // test, or closed; variables set in its environment over the test's (a
  // null value removes one).
  bool readErrors = false, closedStandardError = false;
  // The program's arguments, and the captions its window may show at first
  // (as usual, or saying that no input arrives: an open that failed).
  QStringList arguments;
  QStringList captions = {QString::fromUtf8("Ormelin"), QString::fromUtf8("Ormelin – vstup odpojen, čekám na něj")};
  int windowTimeoutMs = 15000;
  QMap<QString, QString> environmentChanges;
  QString Errors() { return QString::fromLocal8Bit(program.readAllStandardError()); }

  // The black ink in the bar graph: 0 when every bar is empty.
  int BarInk(const QImage& shot) {
    int ink = 0;
    for (int k = 1; k <= 228; ++k)
      for (int y = 0; y < 129; ++y) ink += At(shot, 8 + 2 * k, Y(136 + y)) == kBlack;
    return ink;
  }

  QTemporaryDir dir;
  QProcess player, program;
  QString window;
  int menuHeight = 0;
};
