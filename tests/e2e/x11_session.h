// Drives the installed program from the outside, as a user's desktop does:
// real X input events through xdotool, screenshots through ImageMagick.
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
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

// The X window whose title is exactly title, waited for up to timeoutMs.
std::optional<QString> FindWindow(const QString& title, int timeoutMs);
WindowGeometry Geometry(const QString& window);
QImage Screenshot(const QString& window);

void Click(const QString& window, int x, int y);
void Keys(const QString& window, const QStringList& keys);
void TypeText(const QString& window, const QString& text);

// Runs the event loop of the test for ms milliseconds.
void Wait(int ms);
