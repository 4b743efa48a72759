#include "canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "line_walk.h"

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
  width_ = image ? image->width() : 0;
  height_ = image ? image->height() : 0;
  rowStep_ = image ? image->bytesPerLine() / 4 : 0;
  tracked_.Reset(nullptr);
  dirty_.Take();
}

void TCanvas::BindTracked(QImage* image) {
  Bind(image);
  tracked_.Reset(image);
}

void TCanvas::Settle() {
  if (Bound() && tracked_.Unsettled()) tracked_.Settle(Lock(), dirty_);
}

QRect TCanvas::TakeDirty() {
  Settle();
  return dirty_.Take();
}

bool TCanvas::IsDirty() {
  Settle();
  return !dirty_.Empty();
}

TCanvas::Pixels TCanvas::Lock() {
  // The size and row step are those taken at Bind: an image that has been
  // replaced since needs a new Bind, or it would be written out of bounds.
  Q_ASSERT_X(image_->width() == width_ && image_->height() == height_ && image_->bytesPerLine() / 4 == rowStep_,
             "TCanvas::Lock", "the image changed since Bind");
  return {reinterpret_cast<QRgb*>(image_->bits()), rowStep_, width_, height_};
}

void TCanvas::Plot(const Pixels& p, int x, int y, QRgb rgb) {
  if (!p.Inside(x, y)) return;
  if (Tracked()) {
    if (!tracked_.KeepPixel(x, y, rgb)) tracked_.Plot(p, x, y, rgb, dirty_);
    return;
  }
  p.At(x, y) = rgb;
  dirty_.Touch(x, y, x, y);
}

// Every run of a line comes through here: inlined into its two callers.
__attribute__((always_inline)) inline void TCanvas::VerticalRun(int x, int y0, int y1, QRgb rgb) {
  if (Tracked()) {
    if (!tracked_.Keep(x, y0, y1, rgb, height_)) tracked_.Draw(Lock(), x, y0, y1, rgb, dirty_);
    return;
  }
  const Pixels p = Lock();
  QRgb* q = &p.At(x, y0);
  for (int row = y0; row <= y1; ++row, q += p.rowStep) *q = rgb;
  dirty_.Touch(x, y0, x, y1);
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (!image_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
  QRgb kept;
  if (tracked_.KeptColour(x, y, kept)) return FromRgb(kept);
  return FromRgb(reinterpret_cast<const QRgb*>(image_->constBits())[y * rowStep_ + x]);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (Bound()) Plot(Lock(), x, y, ToRgb(color));
}

void TCanvas::LineTo(int x, int y) {
  int x0 = penX_, y0 = penY_;
  penX_ = x, penY_ = y;
  if (!Bound() || Pen.Style == TPenStyle::psClear) return;
  const QRgb rgb = ToRgb(Pen.Color);
  if (x0 == x) {  // vertical: the common case, done as one clipped run
    if (x < 0 || x >= width_) return;
    const int step = y > y0 ? 1 : -1;
    int y1 = y - step;  // inclusive ends
    if (step < 0) std::swap(y0, y1);
    if (y1 < y0) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    if (y0 > y1) return;
    VerticalRun(x, y0, y1, rgb);
    return;
  }
  if (Tracked()) {
    TrackedLine(x0, y0, x, y, rgb);
    return;
  }
  const Pixels p = Lock();

  // Unchecked when the whole line lies inside the image.
  const bool inside = p.Inside(x0, y0) && p.Inside(x, y);
  if (inside) dirty_.Touch(std::min(x0, x), std::min(y0, y), std::max(x0, x), std::max(y0, y));
  ForEachLinePixel(x0, y0, x, y, [&](int px, int py) {
    if (inside) p.At(px, py) = rgb;
    else Plot(p, px, py, rgb);
  });
}

// The same Bresenham line on a tracked canvas, drawn as one run per column.
void TCanvas::TrackedLine(int x0, int y0, int x, int y, QRgb rgb) {
  ForEachLineColumn(x0, y0, x, y, [&](int column, int first, int last) {
    if (column < 0 || column >= width_) return;
    const int lo = std::max(std::min(first, last), 0), hi = std::min(std::max(first, last), height_ - 1);
    if (lo <= hi) VerticalRun(column, lo, hi, rgb);
  });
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

// Draws the text with its brush cell on image; returns the cell and the
// area it may have drawn on: a glyph can ink outside the cell (a "J" left of
// it, an italic past its right, combining marks stacked above it).
TCanvas::TextArea TCanvas::PaintText(QImage& image, int x, int y, const QString& text) const {
  const QFontMetrics metrics(Font.Face, &image);
  const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
  const QPoint baseline(x, y + metrics.ascent());
  QPainter painter(&image);
  painter.setFont(Font.Face);
  if (Brush.Style == TBrushStyle::bsSolid) painter.fillRect(cell, QColor(ToRgb(Brush.Color)));
  painter.setPen(QColor(ToRgb(Font.Color)));
  painter.drawText(baseline, text);
  // Recorded conservatively: the columns of the cell and the ink box (widened
  // for the rounding of its edges) over the image's whole height, since
  // stacked combining marks can ink above and below what the metrics say.
  const QRect ink = cell.united(metrics.boundingRect(text).translated(baseline).adjusted(-2, 0, 2, 0));
  return {cell, QRect(ink.left(), 0, ink.width(), image.height())};
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  if (!Bound()) return;
  Settle();  // the text is drawn over what the image shows
  const auto [cell, drawn] = PaintText(*image_, x, y, text);
  MoveTo(x + cell.width(), y);
  const QRect touched = drawn.intersected(image_->rect());
  if (touched.isEmpty()) return;
  if (Tracked()) tracked_.MayDiffer(touched.left(), touched.top(), touched.right(), touched.bottom());
  dirty_.Touch(touched.left(), touched.top(), touched.right(), touched.bottom());
}
