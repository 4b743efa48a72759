/*
 * Paints one waterfall row: magnitudes become palette colours two columns wide, then grid lines
 * brighten what is already there, so the bins must be coloured first.
 */
#include "waterfall_row.h"

#include <algorithm>

#include "rounding.h"
#include "waterfall_colour.h"

// The cap keeps a channel from carrying into the next: 200 becomes 255, not 328.
TColor BrightenedGridColour(TColor colour) {
  const unsigned red = std::min(GetRValue(colour) + 128, 255u);
  const unsigned green = std::min(GetGValue(colour) + 128, 255u);
  const unsigned blue = std::min(GetBValue(colour) + 128, 255u);
  return blue * 65536 + green * 256 + red;
}

int GridColumn(std::int64_t i, int units, std::uint32_t rate) {
  return static_cast<int>(Nearest(static_cast<long double>(i * units * 1024) / static_cast<long double>(rate)));
}

void ColourWaterfallRow(const float* magnitudes, float sens, const TColor* palette, std::uint32_t rate,
                        int gridLines, std::span<TColor> row) {
  const int width = static_cast<int>(std::min<std::size_t>(row.size(), kWaterfallRowColumns));
  // Bin k in columns 2k - 1 and 2k; the last bin may have only its first.
  for (int k = 1; 2 * k - 1 < width; ++k) {
    const TColor colour = palette[WaterfallColourIndex(magnitudes[k], sens)];
    row[2 * k - 1] = colour;
    if (2 * k < width) row[2 * k] = colour;
  }
  for (int u = 0; gridLines == kEveryGridLine || u < gridLines; ++u) {
    const int x = GridColumn(u, 500, rate);
    if (x >= width) {
      if (gridLines == kEveryGridLine) break;  // the columns only grow with u
      continue;
    }
    row[x] = BrightenedGridColour(row[x]);
  }
}
