// Basic scalar types and the window-message record shared by the whole
// platform layer, in the shapes the program's own code expects.
#pragma once

#include <cstdint>

#include "colour.h"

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
