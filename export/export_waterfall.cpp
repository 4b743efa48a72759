// Saving the waterfall image as a BMP file.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "form1.h"
#include "text_routines.h"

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

// Writes beside the target and renames into place, so a failed write never
// destroys a file that was there. Where the folder refuses that, the file is
// overwritten in place, and a failed write can leave it cut short.
void SaveBmp(const QImage& image, const QString& name) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) Fail("Cannot write", name, QStringLiteral("The image could not be encoded."));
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
}  // namespace

void TForm1::ExportWaterfall() {
  SaveDialog1->Filter = QStringLiteral("Bitmap file|*.bmp");
  if (!SaveDialog1->Execute()) return;
  std::string name = SaveDialog1->FileName.toStdString();
  if (name.empty()) return;
  if (FindFrom(name, ".bmp", 1) == 0) name += ".bmp";
  imgFFT->Canvas();  // the bitmap exists from the first furniture on
  SaveBmp(imgFFT->Bitmap(), QString::fromStdString(name));
}

void TForm1::Button3Click(TObject*) { ExportWaterfall(); }

void TForm1::mnuExportClick(TObject*) { ExportWaterfall(); }
