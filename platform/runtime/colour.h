// Colours as the program holds them: 32-bit 0x00BBGGRR values, red in the
// low byte, built as blue * 65536 + green * 256 + red.
#pragma once

#include <cstdint>

using TColor = std::uint32_t;  // 0x00BBGGRR

// Builds a colour from its channels: blue * 65536 + green * 256 + red.
constexpr TColor RGB(unsigned red, unsigned green, unsigned blue) {
  return (blue << 16) | (green << 8) | red;
}
constexpr unsigned GetRValue(TColor c) { return c & 0xFF; }
constexpr unsigned GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;
