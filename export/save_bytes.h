// A file the window saves (the waterfall's BMP, the spectrum's CSV): written
// beside the target and renamed into place, so a failed write never destroys
// a file that was there. Where the folder refuses that (it takes no new
// files, the file itself writable), the file is overwritten in place, and a
// failed write can leave it cut short. A failure throws, with the file's
// name and the reason, for the application's box.
#pragma once

#include <QByteArray>
#include <QString>

void SaveBytes(const QByteArray& bytes, const QString& name);
