// Posting window messages to a window: the message waits in the program's
// queue and is handled on the user-interface thread after the current event,
// messages in the order they were posted.
#pragma once

#include "win_types.h"

// Queues the message for the window, whose message map (TForm) handles it;
// returns false when there is no window. Call only on the user-interface
// thread.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// While one exists, the messages posted wait for it, and when the last one
// ends they are handed to their windows then and there: they are handled as
// the event that made it ends, without another turn of the event loop. For
// the sound input's wake-up, which posts a message for each block.
class DeliverPostedAtEnd {
 public:
  DeliverPostedAtEnd();
  ~DeliverPostedAtEnd();
  DeliverPostedAtEnd(const DeliverPostedAtEnd&) = delete;
  DeliverPostedAtEnd& operator=(const DeliverPostedAtEnd&) = delete;
};
