// One waterfall row from the magnitudes of bins 1 to 511, the same for the
// live view and for the export of a recording: bin k fills columns 2k - 1
// and 2k in the palette colour of its level, then the grid every 250 Hz is
// brightened on the row. Column 0 holds no bin; it keeps what it held and is
// brightened by the grid's 0 Hz column like any other.
#pragma once

#include <cstdint>
#include <span>

#include "colour.h"

// Column 0 and two for each of the bins 1 to 511.
constexpr int kWaterfallRowColumns = 1023;
// The live view's grid: 29 columns, 0 Hz to 7000 Hz.
constexpr int kViewGridLines = 29;
// Every grid column that falls inside the row.
constexpr int kEveryGridLine = -1;

// The grid rule: each channel raised by 128, to at most 255.
TColor BrightenedGridColour(TColor colour);

// Where i steps of units / 2 Hz land at rate: nearest(i * units * 1024 /
// rate), divided in extended precision (units = 500 for the 250 Hz grid).
int GridColumn(std::int64_t i, int units, std::uint32_t rate);

// Writes columns 1 to row.size() - 1 (at most 1022) from magnitudes[1..511]
// at sensitivity sens through palette (256 colours), then brightens the
// first gridLines grid columns (kEveryGridLine: all inside the row) in
// increasing order, column 0 included. rate must be above 0.
void ColourWaterfallRow(const float* magnitudes, float sens, const TColor* palette, std::uint32_t rate,
                        int gridLines, std::span<TColor> row);
