// Posting window messages to a window: the message waits in the toolkit's
// queue and is handled on the user-interface thread after the current event.
#pragma once

#include <QEvent>

#include "win_types.h"

// The Qt event that carries a posted window message.
class WindowMessageEvent final : public QEvent {
 public:
  static QEvent::Type EventType();
  explicit WindowMessageEvent(const TMessage& message);
  TMessage message;
};

// Queues the message for the window; returns false when there is no window.
// Call only on the user-interface thread.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
