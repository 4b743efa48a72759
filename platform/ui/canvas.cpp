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

namespace {
// Visits the pixels of a Bresenham line from (x0, y0) to (x, y), leaving out
// the end point.
template <class Visit>
void ForEachLinePixel(int x0, int y0, int x, int y, Visit&& visit) {
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    visit(x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}
}  // namespace

QRgb ToRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
TColor FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

void TCanvas::Bind(QImage* image) {
  image_ = image;
  width_ = image ? image->width() : 0;
  height_ = image ? image->height() : 0;
  rowStep_ = image ? image->bytesPerLine() / 4 : 0;
  columns_.clear();
  dirtyX0_ = dirtyY0_ = 1;
  dirtyX1_ = dirtyY1_ = 0;
}

void TCanvas::BindTracked(QImage* image) {
  Bind(image);
  if (!image || image->isNull()) return;
  // Nothing is known yet: every row may differ from the top one.
  columns_.resize(static_cast<std::size_t>(image->width()));
  for (int x = 0; x < image->width(); ++x) columns_[x] = {image->pixel(x, 0), 0, image->height()};
}

void TCanvas::MayDiffer(int x0, int y0, int x1, int y1) {
  if (!Tracked()) return;
  for (int x = x0; x <= x1; ++x) {
    Column& c = columns_[x];
    if (c.lo >= c.hi) c.lo = y0, c.hi = y1 + 1;
    else c.lo = std::min(c.lo, y0), c.hi = std::max(c.hi, y1 + 1);
  }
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
  // The size and row step are those taken at Bind: an image that has been
  // replaced since needs a new Bind, or it would be written out of bounds.
  Q_ASSERT_X(image_->width() == width_ && image_->height() == height_ && image_->bytesPerLine() / 4 == rowStep_,
             "TCanvas::Lock", "the image changed since Bind");
  return {reinterpret_cast<QRgb*>(image_->bits()), rowStep_, width_, height_};
}

void TCanvas::Plot(const Pixels& p, int x, int y, QRgb rgb) {
  if (!p.Inside(x, y)) return;
  if (Tracked()) {
    Column& c = columns_[x];
    if (y < c.lo || y >= c.hi) {
      if (rgb == c.base) return;  // already that colour
      MayDiffer(x, y, x, y);
    }
    QRgb& pixel = p.At(x, y);
    if (pixel == rgb) return;
    pixel = rgb;
  } else {
    p.At(x, y) = rgb;
  }
  Touch(x, y, x, y);
}

// Whole columns are drawn left to right, a tick apart: by then their pixels
// have left the cache, and a run waits for each row's. Asking for those that
// may change in a column further on hides that wait.
void TCanvas::Prefetch(const Pixels& p, int x) const {
  if (x >= p.width) return;
  const Column& c = columns_[x];
  for (int row = c.lo; row < c.hi; ++row) __builtin_prefetch(&p.At(x, row), 1);
}

// A run down one column. On a tracked canvas only the pixels of another
// colour are written: where the column was known to be the run's colour
// nothing is read, and a run down the whole column makes it all one colour.
void TCanvas::VerticalRun(const Pixels& p, int x, int y0, int y1, QRgb rgb) {
  if (!Tracked()) {
    QRgb* q = &p.At(x, y0);
    for (int row = y0; row <= y1; ++row, q += p.rowStep) *q = rgb;
    Touch(x, y0, x, y1);
    return;
  }
  Column& c = columns_[x];
  const bool whole = y0 == 0 && y1 == p.height - 1;
  if (whole) Prefetch(p, x + 8);
  int from = y0, to = y1;  // the rows that may need writing
  if (rgb == c.base) from = std::max(y0, c.lo), to = std::min(y1, c.hi - 1);
  int changedLo = p.height, changedHi = -1;
  QRgb* q = from <= to ? &p.At(x, from) : nullptr;
  for (int row = from; row <= to; ++row, q += p.rowStep) {
    if (*q != rgb) {
      *q = rgb;
      changedLo = std::min(changedLo, row);
      changedHi = row;
    }
  }
  if (whole) c = {rgb, 0, 0};
  else if (rgb != c.base) MayDiffer(x, y0, x, y1);
  if (changedHi >= 0) Touch(x, changedLo, x, changedHi);
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (!image_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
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
  const Pixels p = Lock();

  if (x0 == x) {  // vertical: the common case, done as one clipped run
    if (x < 0 || x >= p.width) return;
    const int step = y > y0 ? 1 : -1;
    int y1 = y - step;  // inclusive ends
    if (step < 0) std::swap(y0, y1);
    if (y1 < y0) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, p.height - 1);
    if (y0 > y1) return;
    VerticalRun(p, x, y0, y1, rgb);
    return;
  }
  if (Tracked()) {
    TrackedLine(p, x0, y0, x, y, rgb);
    return;
  }

  // Unchecked when the whole line lies inside the image.
  const bool inside = p.Inside(x0, y0) && p.Inside(x, y);
  if (inside) Touch(std::min(x0, x), std::min(y0, y), std::max(x0, x), std::max(y0, y));
  ForEachLinePixel(x0, y0, x, y, [&](int px, int py) {
    if (inside) p.At(px, py) = rgb;
    else Plot(p, px, py, rgb);
  });
}

// The same Bresenham line on a tracked canvas. Within a column its pixels
// are consecutive rows, so it is drawn as one run per column.
void TCanvas::TrackedLine(const Pixels& p, int x0, int y0, int x, int y, QRgb rgb) {
  int runX = x0, runLo = y0, runHi = y0;
  auto flush = [&] {
    if (runX < 0 || runX >= p.width) return;
    const int lo = std::max(runLo, 0), hi = std::min(runHi, p.height - 1);
    if (lo <= hi) VerticalRun(p, runX, lo, hi, rgb);
  };
  ForEachLinePixel(x0, y0, x, y, [&](int px, int py) {
    if (px != runX) {
      flush();
      runX = px, runLo = runHi = py;
    } else {
      runLo = std::min(runLo, py), runHi = std::max(runHi, py);
    }
  });
  if (x0 != x || y0 != y) flush();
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
  const auto [cell, drawn] = PaintText(*image_, x, y, text);
  MoveTo(x + cell.width(), y);
  const QRect touched = drawn.intersected(image_->rect());
  if (touched.isEmpty()) return;
  MayDiffer(touched.left(), touched.top(), touched.right(), touched.bottom());
  Touch(touched.left(), touched.top(), touched.right(), touched.bottom());
}
