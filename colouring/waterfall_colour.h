// The palette index a magnitude takes on the waterfall:
// nearest(log10(magnitude * sens + 0.001) * L), clamped to 0..255, in
// extended precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rounding.h"

// L: 256 levels over a factor of 512 in the scaled magnitude, held in
// single precision; the program's constant.
inline const float kWaterfallLevelFactor = static_cast<float>(256.0L / std::log10(512.0L));

// The definition, one extended-precision log per call.
inline int WaterfallColourIndexByLog(float magnitude, float sens, float L) {
  const long double a = static_cast<long double>(magnitude) * sens + 0.001L;
  return static_cast<int>(std::clamp<std::int64_t>(Nearest(std::log10(a) * L), 0, 255));
}

// The same index at L = kWaterfallLevelFactor without the log, which is
// most of a tick's cost: it only changes where a crosses one of 255 fixed
// boundaries, found once, so a search over them settles it, and only within
// a hair of a boundary is the log taken.
int WaterfallColourIndex(float magnitude, float sens);
