#include "save_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace {
[[noreturn]] void Fail(const char* what, const QString& name, const QString& reason) {
  throw std::runtime_error(QStringLiteral("%1 file \"%2\". %3").arg(QLatin1String(what), name, reason).toStdString());
}

// A file that may be rewritten although its folder takes no new files (a
// shared folder, say): there no temporary file can be made beside it.
// Decided where the bytes go: for a link, its target and the target's
// folder, as the replacing write resolves it too; the link stays a link.
bool OnlyWritableInPlace(const QString& name) {
  const QString target = QFileInfo(name).canonicalFilePath();  // empty if nothing is there yet
  if (target.isEmpty()) return false;
  const QFileInfo file(target);
  return file.isFile() && file.isWritable() && !QFileInfo(file.absolutePath()).isWritable();
}

// Closing flushes first; an error of either stays in error().
bool Close(QFile& file) {
  file.close();
  return file.error() == QFileDevice::NoError;
}

}  // namespace

void SaveBytes(const QByteArray& bytes, const QString& name) {
  QSaveFile replacing(name);
  QFile inPlace(name);
  const bool direct = OnlyWritableInPlace(name);
  QFileDevice& file = direct ? static_cast<QFileDevice&>(inPlace) : replacing;
  if (!file.open(QIODevice::WriteOnly)) Fail("Cannot create", name, file.errorString());
  // A replacement not committed is discarded with its temporary file. In
  // place, a network file system may report a full disk or a quota only
  // when the file is closed.
  if (file.write(bytes) != bytes.size() || !(direct ? Close(inPlace) : replacing.commit()))
    Fail("Cannot write", name, file.errorString());
}

