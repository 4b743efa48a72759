/*
 * Takes the first source that gives a non-empty path, so an empty XDG_MUSIC_DIR counts as unset;
 * existence is tested only when not creating.
 */
#include "music_folder.h"

#include <QDir>
#include <QStandardPaths>

QString MusicFolder(bool made) {
  QString folder = qEnvironmentVariable("XDG_MUSIC_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Music");
  if (made) QDir().mkpath(folder);
  else if (!QDir(folder).exists()) folder = QDir::homePath();
  return folder;
}
