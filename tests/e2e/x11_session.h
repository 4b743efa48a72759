// Drives the installed program from the outside, as a user's desktop does:
// real X input events through xdotool, screenshots through ImageMagick.
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct RunResult {
  int exitCode;
  QString out;
};

// Runs a command to its end (at most timeoutMs).
RunResult RunCommand(const QString& program, const QStringList& args, int timeoutMs = 20000);

struct WindowGeometry {
  int x, y, width, height;
};

// The X window of process pid (by the pid the toolkit records on it; 0: of
// any process) whose title is exactly title, waited for up to timeoutMs; a
// mapped one unless mappedOnly is false.
std::optional<QString> FindWindow(qint64 pid, const QString& title, int timeoutMs, bool mappedOnly = true);
// Whether window is a window id as xdotool prints them (not empty, not 0).
bool IsWindowId(const QString& window);
// The window's name, read as UTF-8; empty for an id that is none.
QString WindowTitle(const QString& window);
WindowGeometry Geometry(const QString& window);
// These fail the test at once, and touch nothing, for an id that names no
// window.
QImage Screenshot(const QString& window);

void Click(const QString& window, int x, int y);
void Keys(const QString& window, const QStringList& keys);
void TypeText(const QString& window, const QString& text);

// Runs the event loop of the test for ms milliseconds.
void Wait(int ms);

// Runs the event loop until done() holds, for at most timeoutMs; whether it
// held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
