#include "canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

QFont DefaultCanvasFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  // The design font is a bitmap face: keep the labels crisp and exact.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QRgb ToRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
TColor FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

void TCanvas::Bind(QImage* image) {
  image_ = image;
  strips_ = nullptr;
  dirtyX0_ = dirtyY0_ = 1;
  dirtyX1_ = dirtyY1_ = 0;
}

void TCanvas::BindStrips(QRgb* strips, int width, int height) {
  Bind(nullptr);
  strips_ = strips;
  stripsWidth_ = width;
  stripsHeight_ = height;
}

void TCanvas::Touch(int x0, int y0, int x1, int y1) {
  if (dirtyX0_ > dirtyX1_) {
    dirtyX0_ = x0, dirtyY0_ = y0, dirtyX1_ = x1, dirtyY1_ = y1;
    return;
  }
  dirtyX0_ = std::min(dirtyX0_, x0);
  dirtyY0_ = std::min(dirtyY0_, y0);
  dirtyX1_ = std::max(dirtyX1_, x1);
  dirtyY1_ = std::max(dirtyY1_, y1);
}

QRect TCanvas::TakeDirty() {
  QRect r = IsDirty() ? QRect(QPoint(dirtyX0_, dirtyY0_), QPoint(dirtyX1_, dirtyY1_)) : QRect();
  dirtyX0_ = dirtyY0_ = 1;
  dirtyX1_ = dirtyY1_ = 0;
  return r;
}

TCanvas::Pixels TCanvas::Lock() {
  static_assert(kStrip == 8);
  if (strips_) return {strips_, kStrip, qsizetype{kStrip} * stripsHeight_, 3, kStrip - 1, stripsWidth_, stripsHeight_};
  // x >> 30 is 0 for every x inside an image.
  return {reinterpret_cast<QRgb*>(image_->bits()), image_->bytesPerLine() / 4, 0, 30, ~0, image_->width(),
          image_->height()};
}

bool TCanvas::Bound() const { return image_ != nullptr || strips_ != nullptr; }

void TCanvas::Plot(const Pixels& p, int x, int y, QRgb rgb) {
  if (!p.Inside(x, y)) return;
  p.At(x, y) = rgb;
  Touch(x, y, x, y);
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (strips_) {
    if (x < 0 || y < 0 || x >= stripsWidth_ || y >= stripsHeight_) return 0xFFFFFFFF;
    return FromRgb(strips_[StripIndex(x, y, stripsHeight_)]);
  }
  if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return 0xFFFFFFFF;
  return FromRgb(reinterpret_cast<const QRgb*>(image_->constBits())[y * (image_->bytesPerLine() / 4) + x]);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (Bound()) Plot(Lock(), x, y, ToRgb(color));
}

void TCanvas::LineTo(int x, int y) {
  const QPoint from = penPos_;
  penPos_ = QPoint(x, y);
  if (!Bound() || Pen.Style == TPenStyle::psClear) return;
  const QRgb rgb = ToRgb(Pen.Color);
  const Pixels p = Lock();
  const int w = p.width, h = p.height;

  if (from.x() == x) {  // vertical: the common case, done as one clipped run
    if (x < 0 || x >= w) return;
    const int step = y > from.y() ? 1 : -1;
    int y0 = from.y(), y1 = y - step;  // inclusive ends
    if (step < 0) std::swap(y0, y1);
    if (y1 < y0) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h - 1);
    if (y0 > y1) return;
    QRgb* q = &p.At(x, y0);
    for (int row = y0; row <= y1; ++row, q += p.rowStep) *q = rgb;
    Touch(x, y0, x, y1);
    return;
  }

  // Bresenham, leaving out the end point; unchecked when the whole line
  // lies inside the image.
  int x0 = from.x(), y0 = from.y();
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  const bool inside = p.Inside(x0, y0) && p.Inside(x, y);
  if (inside) Touch(std::min(x0, x), std::min(y0, y), std::max(x0, x), std::max(y0, y));
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    if (inside) p.At(x0, y0) = rgb;
    else Plot(p, x0, y0, rgb);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (!Bound()) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const Pixels p = Lock();
  if (Brush.Style == TBrushStyle::bsSolid) {
    const QRgb fill = ToRgb(Brush.Color);
    for (int row = y1 + 1; row < y2 - 1; ++row)
      for (int col = x1 + 1; col < x2 - 1; ++col) Plot(p, col, row, fill);
  }
  if (Pen.Style != TPenStyle::psClear) {
    const QRgb edge = ToRgb(Pen.Color);
    for (int col = x1; col < x2; ++col) Plot(p, col, y1, edge), Plot(p, col, y2 - 1, edge);
    for (int row = y1; row < y2; ++row) Plot(p, x1, row, edge), Plot(p, x2 - 1, row, edge);
  }
}

// Text is measured as on an image (at an image's resolution, not the
// screen's), whether the canvas holds an image or strips.
QFontMetrics TCanvas::TextMetrics() const {
  static const QImage device(1, 1, QImage::Format_RGB32);
  return QFontMetrics(Font.Face, image_ ? image_ : &device);
}

// Draws the text with its brush cell on image; returns the cell.
QRect TCanvas::PaintText(QImage& image, int x, int y, const QString& text) const {
  const QFontMetrics metrics(Font.Face, &image);
  const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
  QPainter painter(&image);
  painter.setFont(Font.Face);
  if (Brush.Style == TBrushStyle::bsSolid) painter.fillRect(cell, QColor(ToRgb(Brush.Color)));
  painter.setPen(QColor(ToRgb(Font.Color)));
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
  return cell;
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  if (!Bound()) return;
  QRect touched;
  if (image_) {
    const QRect cell = PaintText(*image_, x, y, text);
    touched = cell.intersected(image_->rect());
    penPos_ = QPoint(x + cell.width(), y);
  } else {
    // The toolkit draws text on images only: the cell is drawn on an image
    // of its own, over what the strips hold there, and copied back.
    const QFontMetrics metrics = TextMetrics();
    touched = QRect(x, y, metrics.horizontalAdvance(text), metrics.height())
                  .intersected(QRect(0, 0, stripsWidth_, stripsHeight_));
    penPos_ = QPoint(x + metrics.horizontalAdvance(text), y);
    if (touched.isEmpty()) return;
    QImage scratch(touched.size(), QImage::Format_RGB32);
    const Pixels p = Lock();
    for (int row = touched.top(); row <= touched.bottom(); ++row)
      for (int col = touched.left(); col <= touched.right(); ++col)
        scratch.setPixel(col - touched.left(), row - touched.top(), p.At(col, row));
    PaintText(scratch, x - touched.left(), y - touched.top(), text);
    for (int row = touched.top(); row <= touched.bottom(); ++row)
      for (int col = touched.left(); col <= touched.right(); ++col)
        p.At(col, row) = scratch.pixel(col - touched.left(), row - touched.top());
  }
  if (!touched.isEmpty()) Touch(touched.left(), touched.top(), touched.right(), touched.bottom());
}
