#include "x11_session.h"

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
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput())};
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::optional<QString> FindWindow(qint64 pid, const QString& title, int timeoutMs, bool mappedOnly) {
  std::optional<QString> found;
  QStringList args = {"search", "--all"};
  if (mappedOnly) args += "--onlyvisible";
  if (pid > 0) args += {"--pid", QString::number(pid)};
  args += {"--name", "^" + QRegularExpression::escape(title) + "$"};  // the pattern comes last
  WaitUntil(
      [&] {
        const RunResult r = RunCommand("xdotool", args);
        const QStringList ids = r.out.split('\n', Qt::SkipEmptyParts);
        if (r.exitCode == 0 && !ids.isEmpty()) found = ids.last();
        return found.has_value();
      },
      timeoutMs);
  return found;
}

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
  return RunCommand("xdotool", {"getwindowname", window}).out.trimmed();
}

WindowGeometry Geometry(const QString& window) {
  const QString info = RunCommand("xwininfo", {"-id", window}).out;
  auto field = [&](const char* name) {
    const QRegularExpression re(QString("%1:\\s+(-?\\d+)").arg(QRegularExpression::escape(name)));
    return re.match(info).captured(1).toInt();
  };
  return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

QImage Screenshot(const QString& window) {
  QProcess p;
  p.start("import", {"-window", window, "-depth", "8", "ppm:-"});
  p.waitForFinished(20000);
  return QImage::fromData(p.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

void Click(const QString& window, int x, int y) {
  RunCommand("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
}

void Keys(const QString& window, const QStringList& keys) {
  RunCommand("xdotool", QStringList{"windowfocus", "--sync", window, "key", "--delay", "60"} + keys);
}

void TypeText(const QString& window, const QString& text) {
  RunCommand("xdotool", {"windowfocus", "--sync", window, "type", "--delay", "20", text});
}
