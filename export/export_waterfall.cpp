// Saving the waterfall image as a BMP file.
#include <QBuffer>
#include <stdexcept>

#include "form1.h"
#include "save_bytes.h"
#include "text_routines.h"

namespace {
[[noreturn]] void Fail(const char* what, const QString& name, const QString& reason) {
  // The three-argument arg fills all places in one pass, so a "%1" inside the file name is left as
  // it is.
  throw std::runtime_error(QStringLiteral("%1 file \"%2\". %3").arg(QLatin1String(what), name, reason).toStdString());
}

// Encodes into memory first: if the encoder fails, Fail throws before SaveBytes has touched the
// target file.
void SaveBmp(const QImage& image, const QString& name) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) Fail("Cannot write", name, QStringLiteral("The image could not be encoded."));
  SaveBytes(bytes, name);
}
}  // namespace

void TForm1::ExportWaterfall() {
  SaveDialog1->Filter = QStringLiteral("Bitmap file|*.bmp");
  if (!SaveDialog1->Execute()) return;
  std::string name = SaveDialog1->FileName.toStdString();
  if (name.empty()) return;
  // FindFrom counts from 1 and gives 0 for no match, so "wave" becomes "wave.bmp".
  if (FindFrom(name, ".bmp", 1) == 0) name += ".bmp";
  imgFFT->Canvas();  // the bitmap exists from the first furniture on
  SaveBmp(imgFFT->Bitmap(), QString::fromStdString(name));
}

void TForm1::Button3Click(TObject*) { ExportWaterfall(); }

void TForm1::mnuExportClick(TObject*) { ExportWaterfall(); }
