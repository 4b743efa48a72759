// The text of a window's task-bar button (its icon name), apart from its
// caption.
#pragma once

#include <QString>
#include <QWidget>

void SetTaskBarText(QWidget* window, const QString& text);
