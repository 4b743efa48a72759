/*
 * Draws pixels, lines, rectangles and text into a bound QImage and keeps one bounding rectangle of
 * what has changed. Every drawing method reports its pixels to Touch, directly or through Plot,
 * and TakeDirty hands the rectangle out and empties it. The pixel code reads scan lines as QRgb,
 * so the image must have 32 bits per pixel. Without an image, drawing changes no pixels.
 */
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

// Left edge 1 beyond right edge 0 stands for an empty dirty rectangle; Touch tests for just that.
void TCanvas::Bind(QImage* image) {
  image_ = image;
  dirtyX0_ = dirtyY0_ = 1;
  dirtyX1_ = dirtyY1_ = 0;
}

// Both corners are inclusive. The first touch replaces the empty marker, since merging with it
// would pull in pixels 0 and 1.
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

// Clips to the image but does not test image_ for null: callers do that first.
void TCanvas::Plot(int x, int y, QRgb rgb) {
  if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return;
  reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = rgb;
  Touch(x, y, x, y);
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return 0xFFFFFFFF;
  return FromRgb(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (image_) Plot(x, y, ToRgb(color));
}

// The pen position moves even when nothing is drawn, so a following LineTo starts at the right
// point.
void TCanvas::LineTo(int x, int y) {
  const QPoint from = penPos_;
  penPos_ = QPoint(x, y);
  if (!image_ || Pen.Style == TPenStyle::psClear) return;
  const QRgb rgb = ToRgb(Pen.Color);
  const int w = image_->width(), h = image_->height();

  if (from.x() == x) {  // vertical: the common case, done as one clipped run
    if (x < 0 || x >= w) return;
    const int step = y > from.y() ? 1 : -1;
    // The end point is left out: from y 5 to y 2, y1 becomes 3 and the swap gives rows 3 to 5. A
    // line of no length gives y1 < y0 and draws nothing.
    int y0 = from.y(), y1 = y - step;  // inclusive ends
    if (step < 0) std::swap(y0, y1);
    if (y1 < y0) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h - 1);
    if (y0 > y1) return;
    for (int row = y0; row <= y1; ++row) reinterpret_cast<QRgb*>(image_->scanLine(row))[x] = rgb;
    Touch(x, y0, x, y1);
    return;
  }

  // Bresenham, leaving out the end point.
  int x0 = from.x(), y0 = from.y();
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    Plot(x0, y0, rgb);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// x2 and y2 lie just outside: (0, 0, 4, 3) has its edge on columns 0 to 3 and rows 0 to 2, and its
// fill on columns 1 and 2 of row 1.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (!image_) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  if (Brush.Style == TBrushStyle::bsSolid) {
    const QRgb fill = ToRgb(Brush.Color);
    for (int row = y1 + 1; row < y2 - 1; ++row)
      for (int col = x1 + 1; col < x2 - 1; ++col) Plot(col, row, fill);
  }
  if (Pen.Style != TPenStyle::psClear) {
    const QRgb edge = ToRgb(Pen.Color);
    for (int col = x1; col < x2; ++col) Plot(col, y1, edge), Plot(col, y2 - 1, edge);
    for (int row = y1; row < y2; ++row) Plot(x1, row, edge), Plot(x2 - 1, row, edge);
  }
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  if (!image_) return;
  const QFontMetrics metrics(Font.Face, image_);
  const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
  QPainter painter(image_);
  painter.setFont(Font.Face);
  if (Brush.Style == TBrushStyle::bsSolid) painter.fillRect(cell, QColor(ToRgb(Brush.Color)));
  painter.setPen(QColor(ToRgb(Font.Color)));
  // drawText takes the baseline, while y is the top of the cell, hence the ascent.
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
  painter.end();
  const QRect touched = cell.intersected(image_->rect());
  if (!touched.isEmpty()) Touch(touched.left(), touched.top(), touched.right(), touched.bottom());
  penPos_ = QPoint(x + cell.width(), y);
}
