// Helpers for reading the display's images.
#pragma once

#include <vector>

#include "form_fixture.h"
#include "program_state.h"

inline TColor Pixel(TImage* image, int x, int y) { return image->Canvas()->GetPixel(x, y); }
inline TColor Pixel(TPaintBox* box, int x, int y) { return box->Canvas()->GetPixel(x, y); }

constexpr TColor kGrey = RGB(128, 128, 128);

// Rows of column x (from y0 to y1 exclusive) that hold colour c.
template <typename Control>
std::vector<int> RowsOf(Control* c, int x, TColor colour, int y0, int y1) {
  std::vector<int> rows;
  for (int y = y0; y < y1; ++y)
    if (Pixel(c, x, y) == colour) rows.push_back(y);
  return rows;
}

// Columns of row y that hold colour c.
template <typename Control>
std::vector<int> ColumnsOf(Control* c, int y, TColor colour, int width) {
  std::vector<int> cols;
  for (int x = 0; x < width; ++x)
    if (Pixel(c, x, y) == colour) cols.push_back(x);
  return cols;
}
