// The static part of the display: the cleared waterfall with its grid, the
// time ticks, the frequency scale, the colour bar and the palette read back
// from it.
#include <algorithm>

#include "form1.h"
#include "frequency_column.h"
#include "program_state.h"
#include "rounding.h"

namespace {
struct Segment {
  int firstK, lastK;
  float red, green, blue;         // start values
  float redStep, greenStep, blueStep;
};

// Dark blue to green to yellow to red; k runs over rows 255 - k.
constexpr Segment kSegments[] = {
    {0, 84, 20, 6, 196, 67.0f / 84.0f, 244.0f / 84.0f, -186.0f / 84.0f},
    {85, 170, 87, 250, 10, 168.0f / 85.0f, 5.0f / 85.0f, -10.0f / 85.0f},
    {170, 255, 255, 255, 0, 0.0f, -223.0f / 85.0f, 32.0f / 85.0f},
};

void DrawColourColumn(TCanvas* canvas, int column) {
  for (const Segment& seg : kSegments) {
    float red = seg.red, green = seg.green, blue = seg.blue;
    for (int k = seg.firstK; k <= seg.lastK; ++k) {
      canvas->SetPixel(column, 255 - k,
                       static_cast<TColor>(Nearest(blue) * 65536 + Nearest(green) * 256 + Nearest(red)));
      red = red + seg.redStep;  // each sum rounded to single
      green = green + seg.greenStep;
      blue = blue + seg.blueStep;
    }
  }
}
}  // namespace

void BrightenGridPixel(TCanvas* canvas, int x, int y) {
  unsigned red = canvas->GetPixel(x, y) & 0xFF;
  unsigned green = (canvas->GetPixel(x, y) & 0xFF00) >> 8;
  unsigned blue = (canvas->GetPixel(x, y) & 0xFF0000) >> 16;
  red = std::min(red + 128, 255u);
  green = std::min(green + 128, 255u);
  blue = std::min(blue + 128, 255u);
  canvas->SetPixel(x, y, blue * 65536 + green * 256 + red);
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
  for (int c = 0; c < 20; ++c) DrawColourColumn(bar, c);

  // 5. Palette: entries 1 to 255 as the bar shows them, 0 black.
  for (int y = 0; y <= 254; ++y) WaterfallPalette[255 - y] = bar->GetPixel(1, y);
  WaterfallPalette[0] = clBlack;

  // 6. Grid every 250 Hz down the whole waterfall.
  for (int i = 0; i <= 28; ++i) {
    const int x = FrequencyColumn(i, 500);
    for (int y = 0; y < imgFFT->Height(); ++y) BrightenGridPixel(waterfall, x, y);
  }
}
