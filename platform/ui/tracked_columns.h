// What a paint box's canvas knows of each column of its image. The program
// draws those boxes as runs down columns (a whole column in the ground
// colour, then a trace or a bar through it), and every column is drawn over
// each tick while most of it stays as it was. So a column that is known to
// be one colour with at most one run of another, and at most one pixel of
// any colour over them (a mark on a bar), is not written at once: the runs
// and the pixel drawn on it are kept as that description, and when the box
// is about to be shown only the pixels whose colour changed are written,
// reading none but the marks' rows.
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <vector>

// The pixels of an image, taken once per drawing call.
struct PixelView {
  QRgb* bits;
  qsizetype rowStep;  // from a pixel to the one below
  int width, height;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  QRgb& At(int x, int y) const { return bits[y * rowStep + x]; }
};

// The bounding box of the pixels that changed.
class DirtyArea {
 public:
  void Touch(int x0, int y0, int x1, int y1);  // inclusive
  bool Empty() const { return x0_ > x1_; }
  QRect Take();

 private:
  int x0_ = 1, y0_ = 1, x1_ = 0, y1_ = 0;
};

class TrackedColumns {
 public:
  // Tracks the columns of image (none for a null image): nothing is known
  // yet, every row may differ from the top one.
  void Reset(const QImage* image);
  bool Active() const { return !columns_.empty(); }

  // A run of rgb down column x, rows y0 to y1 (inclusive, inside an image
  // of that height), kept unwritten if the column's description can hold
  // it; false if it must be drawn with Draw.
  bool Keep(int x, int y0, int y1, QRgb rgb, int height);
  // One pixel of rgb, kept unwritten as the column's mark if its
  // description can hold it; false if it must be drawn with Plot.
  bool KeepPixel(int x, int y, QRgb rgb);
  void Draw(const PixelView& p, int x, int y0, int y1, QRgb rgb, DirtyArea& dirty);
  // One pixel, inside the image.
  void Plot(const PixelView& p, int x, int y, QRgb rgb, DirtyArea& dirty);
  // Rows y0 to y1 of columns x0 to x1 were drawn on by other means and may
  // now hold anything. Settle first.
  void MayDiffer(int x0, int y0, int x1, int y1);

  // Writes what is kept of every column, so that the image shows it.
  void Settle(const PixelView& p, DirtyArea& dirty);
  bool Unsettled() const { return !unsettled_.empty(); }
  // The colour a kept run gives pixel (x, y); false where the image holds it.
  bool KeptColour(int x, int y, QRgb& rgb) const;

 private:
  // A column of base colour with rows lo to hi - 1 of colour run (none when
  // lo == hi), and row markRow of colour mark over them (none when -1).
  struct Content {
    QRgb base, run;
    int lo, hi;
    int markRow = -1;
    QRgb mark = 0;
    QRgb Under(int y) const { return y >= lo && y < hi ? run : base; }
    QRgb At(int y) const { return y == markRow ? mark : Under(y); }
  };
  struct Column {
    Content image;  // what the image holds; within lo..hi only if exact
    bool exact;
    bool kept;      // shows `shown`, which is not yet written
    bool listed;    // in unsettled_
    Content shown;
  };
  __attribute__((always_inline)) static bool Over(const Content& now, int a, int b, QRgb rgb, Content& next);
  __attribute__((always_inline)) bool Hold(int x, const Content& next);
  // The image's mark taken into its rows that may differ: for the drawing
  // that does not know of marks.
  static void FoldMark(Content& m);
  void Write(const PixelView& p, int x, DirtyArea& dirty);
  void Prefetch(const PixelView& p, int x) const;

  std::vector<Column> columns_;
  std::vector<int> unsettled_;  // each kept column once; room for all of them is made once
};

// Keep runs for every run a tick draws: inline, so that a run reaches its
// column without a call and the description stays in registers.

// The column after a run of rgb over rows a to b - 1 (not the whole column),
// if it is still one colour with at most one run of another.
inline bool TrackedColumns::Over(const Content& now, int a, int b, QRgb rgb, Content& next) {
  const bool none = now.lo >= now.hi;
  if (rgb == now.base) {
    if (none || b <= now.lo || a >= now.hi) next = now;
    else if (a <= now.lo && b >= now.hi) next = {now.base, now.base, 0, 0};
    else if (a <= now.lo) next = {now.base, now.run, b, now.hi};
    else if (b >= now.hi) next = {now.base, now.run, now.lo, a};
    else return false;  // the run would be cut in two
    next.markRow = now.markRow >= 0 && (now.markRow < a || now.markRow >= b) ? now.markRow : -1;
    next.mark = now.mark;
    return true;
  }
  if (none) next = {now.base, rgb, a, b};
  else if (rgb == now.run && a <= now.hi && b >= now.lo) next = {now.base, rgb, std::min(a, now.lo), std::max(b, now.hi)};
  else if (a <= now.lo && b >= now.hi) next = {now.base, rgb, a, b};
  else return false;
  // The mark stays unless the run is drawn over it.
  next.markRow = now.markRow >= 0 && (now.markRow < a || now.markRow >= b) ? now.markRow : -1;
  next.mark = now.mark;
  return true;
}

inline bool TrackedColumns::Keep(int x, int y0, int y1, QRgb rgb, int height) {
  Column& c = columns_[x];
  Content next;
  if (y0 == 0 && y1 == height - 1) next = {rgb, rgb, 0, 0};
  else if (!(c.kept || c.exact) || !Over(c.kept ? c.shown : c.image, y0, y1 + 1, rgb, next)) return false;
  return Hold(x, next);
}

// The column to show next: kept, unless the image shows it already.
inline bool TrackedColumns::Hold(int x, const Content& next) {
  Column& c = columns_[x];
  if (!c.kept) {
    const Content& m = c.image;
    const bool same = c.exact && next.base == m.base &&
                      (next.lo >= next.hi ? m.lo >= m.hi : next.lo == m.lo && next.hi == m.hi && next.run == m.run) &&
                      next.markRow == m.markRow && (next.markRow < 0 || next.mark == m.mark);
    if (same) return true;
    c.kept = true;
    if (!c.listed) c.listed = true, unsettled_.push_back(x);
  }
  c.shown = next;
  return true;
}

inline bool TrackedColumns::KeepPixel(int x, int y, QRgb rgb) {
  Column& c = columns_[x];
  if (!(c.kept || c.exact)) return false;
  Content next = c.kept ? c.shown : c.image;
  if (next.markRow >= 0 && next.markRow != y) return false;  // one mark a column
  if (rgb == next.Under(y)) next.markRow = -1;
  else next.markRow = y, next.mark = rgb;
  return Hold(x, next);
}
