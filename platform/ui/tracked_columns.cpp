#include "tracked_columns.h"

#include <algorithm>

void DirtyArea::Touch(int x0, int y0, int x1, int y1) {
  if (Empty()) {
    x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1;
    return;
  }
  x0_ = std::min(x0_, x0);
  y0_ = std::min(y0_, y0);
  x1_ = std::max(x1_, x1);
  y1_ = std::max(y1_, y1);
}

QRect DirtyArea::Take() {
  const QRect r = Empty() ? QRect() : QRect(QPoint(x0_, y0_), QPoint(x1_, y1_));
  x0_ = y0_ = 1;
  x1_ = y1_ = 0;
  return r;
}

void TrackedColumns::Reset(const QImage* image) {
  columns_.clear();
  unsettled_.clear();
  if (!image || image->isNull()) return;
  columns_.resize(static_cast<std::size_t>(image->width()));
  for (int x = 0; x < image->width(); ++x) {
    const QRgb top = image->pixel(x, 0);
    columns_[x] = {{top, top, 0, image->height()}, false, false, false, {}};
  }
  unsettled_.reserve(columns_.size());
}

// A run the column's description cannot hold: what is kept is written, then
// the run, reading where the image is not known; the column is then no
// longer known exactly.
void TrackedColumns::FoldMark(Content& m) {
  if (m.markRow < 0) return;
  if (m.lo >= m.hi) m.lo = m.markRow, m.hi = m.markRow + 1, m.run = m.mark;  // (not exact from here on)
  else m.lo = std::min(m.lo, m.markRow), m.hi = std::max(m.hi, m.markRow + 1);
  m.markRow = -1;
}

void TrackedColumns::Draw(const PixelView& p, int x, int y0, int y1, QRgb rgb, DirtyArea& dirty) {
  if (columns_[x].kept) Write(p, x, dirty);
  Content& m = columns_[x].image;
  if (m.markRow >= 0) FoldMark(m), columns_[x].exact = false;
  int from = y0, to = y1;  // the rows that may need writing
  if (rgb == m.base) from = std::max(y0, m.lo), to = std::min(y1, m.hi - 1);
  int changedLo = p.height, changedHi = -1;
  QRgb* q = from <= to ? &p.At(x, from) : nullptr;
  for (int row = from; row <= to; ++row, q += p.rowStep) {
    if (*q != rgb) {
      *q = rgb;
      changedLo = std::min(changedLo, row);
      changedHi = row;
    }
  }
  if (rgb != m.base) MayDiffer(x, y0, x, y1);
  columns_[x].exact = false;
  if (changedHi >= 0) dirty.Touch(x, changedLo, x, changedHi);
}

void TrackedColumns::Plot(const PixelView& p, int x, int y, QRgb rgb, DirtyArea& dirty) {
  Column& c = columns_[x];
  if (c.kept) Write(p, x, dirty);
  Content& m = c.image;
  if (m.markRow >= 0) FoldMark(m), c.exact = false;
  if (y < m.lo || y >= m.hi) {
    if (rgb == m.base) return;  // already that colour
    MayDiffer(x, y, x, y);
  }
  QRgb& pixel = p.At(x, y);
  if (pixel == rgb) return;
  pixel = rgb;
  c.exact = false;
  dirty.Touch(x, y, x, y);
}

void TrackedColumns::MayDiffer(int x0, int y0, int x1, int y1) {
  for (int x = x0; x <= x1; ++x) {
    Content& m = columns_[x].image;
    FoldMark(m);
    if (m.lo >= m.hi) m.lo = y0, m.hi = y1 + 1;
    else m.lo = std::min(m.lo, y0), m.hi = std::max(m.hi, y1 + 1);
    columns_[x].exact = false;
  }
}

// Writes the kept column: where the image is known exactly, only the rows
// whose colour changes, unread; elsewhere each row is compared.
void TrackedColumns::Write(const PixelView& p, int x, DirtyArea& dirty) {
  Column& c = columns_[x];
  const Content& s = c.shown;
  const Content& m = c.image;
  int changedLo = p.height, changedHi = -1;
  auto fill = [&](int lo, int hi, QRgb rgb) {  // rows lo to hi - 1
    if (lo >= hi) return;
    QRgb* q = &p.At(x, lo);
    for (int row = lo; row < hi; ++row, q += p.rowStep) *q = rgb;
    changedLo = std::min(changedLo, lo);
    changedHi = std::max(changedHi, hi - 1);
  };
  const bool shownRun = s.lo < s.hi, imageRun = m.lo < m.hi;
  if (c.exact && s.base == m.base) {
    // The shown run where the image has the ground, the ground where the
    // image has its run, and where both have a run of different colours.
    if (shownRun) {
      fill(s.lo, imageRun ? std::min(s.hi, m.lo) : s.hi, s.run);
      if (imageRun) fill(std::max(s.lo, m.hi), s.hi, s.run);
    }
    if (imageRun) {
      fill(m.lo, shownRun ? std::min(m.hi, s.lo) : m.hi, m.base);
      if (shownRun) fill(std::max(m.lo, s.hi), m.hi, m.base);
    }
    if (shownRun && imageRun && s.run != m.run) fill(std::max(s.lo, m.lo), std::min(s.hi, m.hi), s.run);
    // The marks' rows, read: the fills above know only the runs.
    for (const int row : {m.markRow, s.markRow}) {
      if (row < 0) continue;
      QRgb& q = p.At(x, row);
      if (q == s.At(row)) continue;
      q = s.At(row);
      changedLo = std::min(changedLo, row);
      changedHi = std::max(changedHi, row);
    }
  } else {
    QRgb* q = &p.At(x, 0);
    for (int row = 0; row < p.height; ++row, q += p.rowStep) {
      const QRgb have = c.exact || row < m.lo || row >= m.hi ? m.At(row) : *q;
      const QRgb want = s.At(row);
      if (have != want) {
        *q = want;
        changedLo = std::min(changedLo, row);
        changedHi = row;
      }
    }
  }
  c.image = s;
  c.exact = true;
  c.kept = false;
  if (changedHi >= 0) dirty.Touch(x, changedLo, x, changedHi);
}

// The rows of a kept column that Write may touch are asked for ahead: its
// stores would otherwise wait for each row's line, a tick after it was
// last used. A line holds 16 pixels of a row, so every eighth column
// brings in nearly all the lines that those around it need.
void TrackedColumns::Prefetch(const PixelView& p, int x) const {
  const Column& c = columns_[x];
  if (!c.kept || x % 8 != 0) return;
  int lo = 0, hi = p.height;
  if (c.exact && c.shown.base == c.image.base) {
    lo = std::min(c.shown.lo < c.shown.hi ? c.shown.lo : p.height, c.image.lo < c.image.hi ? c.image.lo : p.height);
    hi = std::max(c.shown.lo < c.shown.hi ? c.shown.hi : 0, c.image.lo < c.image.hi ? c.image.hi : 0);
  }
  for (int row = lo; row < hi; ++row) __builtin_prefetch(&p.At(x, row), 1);
}

void TrackedColumns::Settle(const PixelView& p, DirtyArea& dirty) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < unsettled_.size(); ++i) {
    if (i + kAhead < unsettled_.size()) Prefetch(p, unsettled_[i + kAhead]);
    const int x = unsettled_[i];
    if (columns_[x].kept) Write(p, x, dirty);
    columns_[x].listed = false;
  }
  unsettled_.clear();
}

bool TrackedColumns::KeptColour(int x, int y, QRgb& rgb) const {
  if (x < 0 || x >= static_cast<int>(columns_.size()) || !columns_[x].kept) return false;
  rgb = columns_[x].shown.At(y);
  return true;
}
