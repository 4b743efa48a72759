// What the readout under the pointer says over each view: the frequency of
// the waterfall's or the bars' bin, the waterfall row's age, the bar's
// height, the frequency under the scale, the magnitude of a colour. Numbers
// in the given locale, words in the program's language.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// Where the waterfall's rows stand: the row written next (the marker), how
// many rows have been written since it was cleared (at most its height), its
// height and one row's period.
struct WaterfallRows {
  int next;
  int written;
  int height;
  unsigned periodMs;
};

// Column c is bin (c + 1) / 2, at bin * rate / 1024 Hz: two columns a bin,
// as the grid and the scale have them. Nothing outside 0..width-1.
std::optional<QString> WaterfallReadout(int column, int row, int width, std::uint32_t rate, const WaterfallRows& rows,
                                        const QLocale& locale);
// The bar of bin k stands in column 2k; columns 2k - 1 and 2k are its.
// magnitude: the bin's; the bar is nearest(magnitude) clamped to 0..255
// pixels tall, of which the box shows visibleHeight.
std::optional<QString> BarReadout(int column, int width, std::uint32_t rate, float magnitude, int visibleHeight,
                                  const QLocale& locale);
// The bin a bar column belongs to (0: none).
int BarBin(int column);
// The waterfall column c lies under scale column c + 8, at c * rate / 2048 Hz.
std::optional<QString> ScaleReadout(int x, int waterfallWidth, std::uint32_t rate, const QLocale& locale);
// Colour bar row y shows palette entry 255 - y: the magnitudes that take it
// at the sensitivity.
std::optional<QString> ColourBarReadout(int y, float sensitivity, const QLocale& locale);
