// Basic scalar types and the window-message record shared by the whole
// platform layer, in the shapes the program's own code expects.
#pragma once

#include <cstdint>

class QObject;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using MMRESULT = UINT;
using TColor = std::uint32_t;  // 0x00BBGGRR

// A window that can receive posted messages.
using HWND = QObject*;

// The sender of an event.
using TObject = QObject;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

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
