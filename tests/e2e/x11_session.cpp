#include "x11_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

RunResult RunCommand(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return {-1, {}};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Windows are listed by process id and their names compared here, exactly:
// xdotool's --name pattern matches nothing that holds a character outside
// ASCII, on Debian 12 and 13 alike, whatever the locale.
std::optional<QString> FindWindow(qint64 pid, const QString& title, int timeoutMs, bool mappedOnly) {
  std::optional<QString> found;
  QStringList args = {"search", "--all"};
  if (mappedOnly) args += "--onlyvisible";
  if (pid > 0) args += {"--pid", QString::number(pid)};
  else args += {"--name", ""};  // every window of the display
  WaitUntil(
      [&] {
        const RunResult r = RunCommand("xdotool", args);
        const QStringList ids = r.out.split('\n', Qt::SkipEmptyParts);
        // The newest window first.
        for (auto id = ids.crbegin(); r.exitCode == 0 && id != ids.crend() && !found; ++id)
          if (WindowTitle(*id) == title) found = *id;
        return found.has_value();
      },
      timeoutMs);
  return found;
}

bool IsWindowId(const QString& window) {
  static const QRegularExpression id("^(0x[0-9a-fA-F]+|[0-9]+)$");
  return id.match(window).hasMatch() && window.toULongLong(nullptr, 0) != 0;
}

namespace {
// Whether window names one; if not, the test fails here, before any tool
// is handed it.
bool Usable(const QString& window, const char* use) {
  if (IsWindowId(window)) return true;
  ADD_FAILURE() << "no window " << use << " (id \"" << window.toStdString() << "\")";
  return false;
}
}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= timeoutMs) return false;
    Wait(100);
  }
  return true;
}

QString WindowTitle(const QString& window) {
  if (!IsWindowId(window)) return {};
  QString name = RunCommand("xdotool", {"getwindowname", window}).out;
  if (name.endsWith('\n')) name.chop(1);  // only the line's end: spaces are part of the name
  return name;
}

WindowGeometry Geometry(const QString& window) {
  if (!Usable(window, "to measure")) return {0, 0, 0, 0};
  const QString info = RunCommand("xwininfo", {"-id", window}).out;
  auto field = [&](const char* name) {
    const QRegularExpression re(QString("%1:\\s+(-?\\d+)").arg(QRegularExpression::escape(name)));
    return re.match(info).captured(1).toInt();
  };
  return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

QImage Screenshot(const QString& window) {
  // import takes an empty id as "pick one with the pointer" and holds the
  // display until a click comes.
  if (!Usable(window, "to take a shot of")) return {};
  QProcess p;
  p.start("import", {"-window", window, "-depth", "8", "ppm:-"});
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "no shot of window " << window.toStdString() << " within 20 s";
    return {};
  }
  return QImage::fromData(p.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

void Click(const QString& window, int x, int y) {
  if (!Usable(window, "to click on")) return;
  RunCommand("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
}

void Keys(const QString& window, const QStringList& keys) {
  if (!Usable(window, "to type into")) return;
  RunCommand("xdotool", QStringList{"windowfocus", "--sync", window, "key", "--delay", "60"} + keys);
}

void TypeText(const QString& window, const QString& text) {
  if (!Usable(window, "to type into")) return;
  RunCommand("xdotool", {"windowfocus", "--sync", window, "type", "--delay", "20", text});
}
