#include "colour_bar.h"

#include "rounding.h"

namespace {
struct Segment {
  int firstK, lastK;
  float red, green, blue;  // start values
  float redStep, greenStep, blueStep;
};

// Dark blue to green to yellow to red; k runs over rows 255 - k.
constexpr Segment kSegments[] = {
    {0, 84, 20, 6, 196, 67.0f / 84.0f, 244.0f / 84.0f, -186.0f / 84.0f},
    {85, 170, 87, 250, 10, 168.0f / 85.0f, 5.0f / 85.0f, -10.0f / 85.0f},
    {170, 255, 255, 255, 0, 0.0f, -223.0f / 85.0f, 32.0f / 85.0f},
};
}  // namespace

std::array<TColor, 256> ColourBarGradient() {
  std::array<TColor, 256> colours{};
  for (const Segment& seg : kSegments) {
    float red = seg.red, green = seg.green, blue = seg.blue;
    for (int k = seg.firstK; k <= seg.lastK; ++k) {
      colours[k] = static_cast<TColor>(Nearest(blue) * 65536 + Nearest(green) * 256 + Nearest(red));
      red = red + seg.redStep;  // each sum rounded to single
      green = green + seg.greenStep;
      blue = blue + seg.blueStep;
    }
  }
  return colours;
}

std::array<TColor, 256> WaterfallPaletteOfGradient() {
  std::array<TColor, 256> palette = ColourBarGradient();
  palette[0] = clBlack;
  return palette;
}
