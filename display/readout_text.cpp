/*
 * Turns a pointer position into the words shown for it, or into nothing when the point lies
 * outside the view or the rate is 0. Nothing is stored here: sizes, rate, row state and
 * sensitivity come in with each call. Waterfall, bars and scale share one frequency formatter; the
 * colour bar instead runs the waterfall's level formula backwards.
 */
#include "readout_text.h"

#include <algorithm>
#include <cmath>

#include "rounding.h"
#include "waterfall_colour.h"

namespace {
QString Hertz(long double hz, const QLocale& locale) {
  return locale.toString(static_cast<qlonglong>(Nearest(hz))) + QStringLiteral(" Hz");
}
QString Magnitude(long double m, const QLocale& locale) {
  // The choice of decimals is made before rounding, so 9.996 reads 10.00 while 10 reads 10.0.
  return locale.toString(static_cast<double>(m), 'f', m < 10 ? 2 : 1);
}
}  // namespace

std::optional<QString> WaterfallReadout(int column, int row, int width, std::uint32_t rate, const WaterfallRows& rows,
                                        const QLocale& locale) {
  if (column < 0 || column >= width || row < 0 || row >= rows.height || rate == 0) return std::nullopt;
  // Column 5 is bin 3, which at a rate of 48000 is 140.625 and reads as 141 Hz.
  const int bin = (column + 1) / 2;
  QString text = Hertz(static_cast<long double>(bin) * rate / 1024, locale);
  // Rows back from the one just written, wrapping like the marker.
  const int back = ((rows.next - 1 - row) % rows.height + rows.height) % rows.height;
  // The row at next - 1 has back 0 and the row at next, the oldest, height - 1. With height 100
  // and next 0, row 0 gives -1 % 100 = -1, which the added height turns into 99.
  if (back < rows.written) {
    const double seconds = back * static_cast<double>(rows.periodMs) / 1000.0;
    text += QStringLiteral(" · před ") + locale.toString(seconds, 'f', 2) + QStringLiteral(" s");
  } else {
    text += QStringLiteral(" · řádek ještě nezapsán");
  }
  return text;
}

int BarBin(int column) { return column <= 0 ? 0 : (column + 1) / 2; }

std::optional<QString> BarReadout(int column, int width, std::uint32_t rate, float magnitude, int visibleHeight,
                                  const QLocale& locale) {
  const int bin = BarBin(column);
  // BarBin gives 0 for column 0 and for negative ones; column 512 is the last accepted, as 513
  // gives bin 257.
  if (bin < 1 || bin > 256 || column >= width || rate == 0) return std::nullopt;
  const int height = static_cast<int>(std::clamp<std::int64_t>(Nearest(magnitude), 0, 255));
  QString text = Hertz(static_cast<long double>(bin) * rate / 1024, locale) + QStringLiteral(" · výška ") +
                 locale.toString(height);
  if (height > visibleHeight) text += QStringLiteral(" (vidět ") + locale.toString(visibleHeight) + ')';
  return text;
}

std::optional<QString> ScaleReadout(int x, int waterfallWidth, std::uint32_t rate, const QLocale& locale) {
  // Columns are not paired into bins here: column 5 at 48000 reads 117 Hz.
  const int column = x - 8;
  if (column < 0 || column >= waterfallWidth || rate == 0) return std::nullopt;
  return Hertz(static_cast<long double>(column) * rate / 2048, locale);
}

std::optional<QString> ColourBarReadout(int y, float sensitivity, const QLocale& locale) {
  // The negated comparison also turns away a NaN sensitivity.
  if (y < 0 || y > 254 || !(sensitivity > 0)) return std::nullopt;
  const int index = 255 - y;
  // The magnitudes m with nearest(log10(m * sens + 0.001) * L) == index.
  const long double L = kWaterfallLevelFactor;
  // Solves the level formula for m. At sensitivity 1, index 1 spans levels 0.5 to 1.5, shown as
  // 1.01 to 1.04.
  auto at = [&](long double level) { return (std::pow(10.0L, level / L) - 0.001L) / sensitivity; };
  const QString from = Magnitude(std::max(0.0L, at(index - 0.5L)), locale);
  // Higher levels are clamped to 255, so this entry has no upper limit.
  if (index == 255) return QStringLiteral("úroveň 255 · velikost od ") + from;
  return QStringLiteral("úroveň ") + locale.toString(index) + QStringLiteral(" · velikost ") + from +
         QStringLiteral(" až ") + Magnitude(at(index + 0.5L), locale);
}
