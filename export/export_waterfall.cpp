// Saving the waterfall image as a BMP file.
#include <QSaveFile>
#include <stdexcept>

#include "form1.h"
#include "text_routines.h"

namespace {
// Writes beside the target and renames into place, so a failed write never
// destroys a file that was there.
void SaveBmp(const QImage& image, const QString& name) {
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2").arg(name, file.errorString()).toStdString());
  if (!image.save(&file, "BMP")) {
    file.cancelWriting();
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(name, file.errorString()).toStdString());
  }
  if (!file.commit())
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(name, file.errorString()).toStdString());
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
