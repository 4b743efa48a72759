// The static part of the display: the cleared waterfall with its grid, the
// time ticks, the frequency scale, the colour bar and the palette read back
// from it.
#include <array>

#include "colour_bar.h"
#include "form1.h"
#include "frequency_column.h"
#include "program_state.h"
#include "rounding.h"
#include "waterfall_row.h"

void BrightenGridPixel(TCanvas* canvas, int x, int y) {
  // Read three times, a channel from each reading, as the rule has it.
  const TColor colour = RGB(GetRValue(canvas->GetPixel(x, y)), GetGValue(canvas->GetPixel(x, y)),
                            GetBValue(canvas->GetPixel(x, y)));
  canvas->SetPixel(x, y, BrightenedGridColour(colour));
}

void TForm1::DrawFurniture() {
  // 1. Clear the waterfall with the canvas's current pen.
  TCanvas* waterfall = imgFFT->Canvas();
  waterfall->Brush.Color = clBlack;
  waterfall->Brush.Style = TBrushStyle::bsSolid;
  waterfall->Rectangle(0, 0, imgFFT->Width(), imgFFT->Height());
  WaterfallRowsWritten = 0;

  // 2. Time ticks, one per second of waterfall rows.
  imgScaleY->DiscardPicture();
  TCanvas* ticks = imgScaleY->Canvas();
  ticks->Pen.Color = clBlack;
  ticks->Font.Color = clBlack;
  const long double q = 1024.0L / static_cast<long double>(SampleRate);
  for (int i = 0; i <= 100; ++i) {
    const int y = static_cast<int>(Nearest(i / q));
    ticks->MoveTo(4, y);
    ticks->LineTo(8, y);
  }

  // 3. Frequency scale: short ticks every 250 Hz, then the labelled ticks.
  imgScale->DiscardPicture();
  TCanvas* scale = imgScale->Canvas();
  scale->Pen.Color = clBlack;
  scale->Font.Color = clBlack;
  for (int i = 0; i <= 48; ++i) {
    const int x = FrequencyColumn(i, 500);
    scale->MoveTo(x + 8, 0);
    scale->LineTo(x + 8, 2);
  }
  const int units = SampleRate < 20000 ? 500 : SampleRate < 30000 ? 1000 : 2000;
  const int hertz = units / 2;
  for (int i = 0; i <= 48; ++i) {
    const int x = FrequencyColumn(i, units);
    scale->MoveTo(x + 8, 0);
    scale->LineTo(x + 8, 6);
    scale->TextOut(x + 4, 4, QString::number(i * hertz));
  }

  // 4. Colour bar, all columns alike.
  TCanvas* bar = imgBar->Canvas();
  const std::array<TColor, 256> gradient = ColourBarGradient();
  for (int c = 0; c < 20; ++c)
    for (int k = 0; k <= 255; ++k) bar->SetPixel(c, 255 - k, gradient[k]);

  // 5. Palette: entries 1 to 255 as the bar shows them, 0 black.
  for (int y = 0; y <= 254; ++y) WaterfallPalette[255 - y] = bar->GetPixel(1, y);
  WaterfallPalette[0] = clBlack;

  // 6. Grid every 250 Hz down the whole waterfall.
  for (int i = 0; i <= 28; ++i) {
    const int x = FrequencyColumn(i, 500);
    for (int y = 0; y < imgFFT->Height(); ++y) BrightenGridPixel(waterfall, x, y);
  }
}
