// One display tick: the oscilloscope, the bars and, unless paused, one
// waterfall row with its grid and the marker on the row written next.
#include <algorithm>
#include <array>
#include <span>
#include <cmath>

#include "form1.h"
#include "program_state.h"
#include "rounding.h"
#include "waterfall_row.h"

namespace {
constexpr TColor kGround = clGreen;
constexpr TColor kTrace = clBlack;

int ScopeRow(std::int16_t sample) {
  // sample * 65 / 32768 is exact in a double.
  return 65 - static_cast<int>(Nearest(static_cast<double>(sample * 65) / 32768.0));
}
}  // namespace

void TForm1::Timer1Timer(TObject*) {
  // 1. Factors: the sensitivity, and the level factor L of the colour
  // index (kWaterfallLevelFactor).
  const float sens = Sensitivity;

  // 2. Marker pen, paused or not.
  TCanvas* waterfall = imgFFT->Canvas();
  waterfall->Pen.Style = TPenStyle::psSolid;
  waterfall->Pen.Width = 1;
  waterfall->Pen.Color = clWhite;

  // The loops stop where their canvas clips everything further right:
  // computing what is never drawn is most of a narrow view's tick.

  // 3. Oscilloscope: each column erased just before the trace enters it. The
  // segment from column m reaches m + 1, so the last visible column's is
  // drawn.
  const int scopeEnd = std::min(512, ScopeCanvas->Width() - 1);
  int yprev = ScopeRow(BufferB[1]);
  ScopeCanvas->Pen.Color = kGround;
  ScopeCanvas->MoveTo(1, 0);
  ScopeCanvas->LineTo(1, 150);
  for (int m = 1; m <= scopeEnd; ++m) {
    const int y = ScopeRow(BufferB[m]);
    ScopeCanvas->Pen.Color = kGround;
    ScopeCanvas->MoveTo(m + 1, 0);
    ScopeCanvas->LineTo(m + 1, 150);
    ScopeCanvas->Pen.Color = kTrace;
    ScopeCanvas->MoveTo(m, yprev);
    ScopeCanvas->LineTo(m + 1, y);
    yprev = y;
  }

  // 4. Bars of bins 1 to 256, bar k in column 2k.
  const int barEnd = std::min(256, (BarCanvas->Width() - 1) / 2);
  for (int k = 1; k <= barEnd; ++k) {
    const int v = static_cast<int>(std::clamp<std::int64_t>(Nearest(MagBuf[k]), 0, 255));
    BarCanvas->Pen.Color = kGround;
    BarCanvas->MoveTo(2 * k, 0);
    BarCanvas->LineTo(2 * k, 157);
    BarCanvas->Pen.Color = kTrace;
    BarCanvas->MoveTo(2 * k, 125);
    BarCanvas->LineTo(2 * k, 125 - v);
  }
  if (peakHold) DrawPeakMarks(barEnd);

  // A recording that has ended, or whose playback is paused, leaves the
  // waterfall standing, as a pause does.
  if (Paused || InputEnded || PlaybackHeld) return;

  // 5 and 6. Waterfall row, bin k in columns 2k - 1 and 2k, coloured by
  // the log of its scaled magnitude, then the grid on it. Column 0 keeps
  // what the marker left and is brightened with the rest.
  const int r = WaterfallRow;
  const int width = std::min(waterfall->Width(), kWaterfallRowColumns);
  std::array<TColor, kWaterfallRowColumns> row;
  row[0] = waterfall->GetPixel(0, r);
  ColourWaterfallRow(MagBuf, sens, WaterfallPalette, SampleRate, kViewGridLines, std::span(row).first(width));
  for (int x = 0; x < width; ++x) waterfall->SetPixel(x, r, row[x]);

  // 7. Next row, and the white marker across it.
  if (WaterfallRowsWritten < imgFFT->Height()) ++WaterfallRowsWritten;
  WaterfallRow = WaterfallRow + 1;
  if (WaterfallRow >= imgFFT->Height()) WaterfallRow = 0;
  waterfall->MoveTo(0, WaterfallRow);
  waterfall->LineTo(imgFFT->Width(), WaterfallRow);
}
