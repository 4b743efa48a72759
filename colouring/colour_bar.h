// The colour bar's gradient, dark blue through green and yellow to red, and
// the waterfall palette it gives: entry k (1 to 255) the bar's colour for
// level k, entry 0 black, the colour of silence.
#pragma once

#include <array>

#include "colour.h"

// The gradient's colour for k = 0 to 255, drawn on bar row 255 - k (the
// 255-row bar shows k = 1 to 255). Two segments meet at k = 170 (row 85),
// both with the same yellow.
std::array<TColor, 256> ColourBarGradient();

// The palette the bar gives when its bitmap keeps 8 bits a channel (the
// window reads its palette back from the bar itself).
std::array<TColor, 256> WaterfallPaletteOfGradient();
