// Modal message boxes with one OK button. Each runs its own event loop, so
// timer ticks and device notifications go on being handled while it is open.
// Tests install a hook that records the boxes instead of showing them.
#pragma once

#include <QString>
#include <functional>

#include "win_types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

struct MessageBoxRequest {
  QString caption;
  QString text;
  UINT flags;
};

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Replaces the way boxes are shown (an empty hook shows them for real);
// returns the hook installed before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Shows the box modally over window (may be null); returns 1, the OK button.
int MessageBox(HWND window, const QString& text, const QString& caption, UINT flags);
