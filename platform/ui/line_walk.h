// The pixels of a Bresenham line from (x0, y0) to (x, y), leaving out the
// end point: one at a time, or a column at a time.
#pragma once

#include <cstdlib>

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

// The same pixels as visit(column, first row, last row), the rows of a
// column being consecutive and given in drawing order. A steep line's column
// is worked out from the error term in one step instead of row by row: the
// oscilloscope's trace is such lines, a column apart.
template <class Visit>
void ForEachLineColumn(int x0, int y0, int x, int y, Visit&& visit) {
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x) {
    // Row steps alone while 2 * err < dy, each adding dx to err: k of them.
    const int need = dy - 2 * err;
    const int k = need > 0 ? (need + 2 * dx - 1) / (2 * dx) : 0;
    const int last = y0 + k * sy;
    visit(x0, y0, last);
    err += k * dx;
    const int e2 = 2 * err;  // >= dy: the column step
    err += dy, x0 += sx, y0 = last;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  // In the end column only rows are left, up to the end point.
  if (y0 != y) visit(x0, y0, y - sy);
}
