// The file dialogs' filter, "Bitmap file|*.bmp|All files|*", as the toolkit
// takes it: "Bitmap file (*.bmp);;All files (*)".
#pragma once

#include <QString>

QString QtFileFilter(const QString& filter);
