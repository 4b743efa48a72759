// The sound input's wake-up: a signal from another thread runs its handler
// on the thread that made it, once for signals that came together; what the
// handler posts is handled as the wake-up ends, before anything else the
// event loop has; after Detach nothing runs.
#include "wake_signal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <thread>
#include <vector>

#include "form.h"
#include "messages.h"
#include "wait_until.h"

namespace {
TEST(WakeSignal, RunsOnItsThreadAndHandsOverWhatItPostsAsItEnds) {
  constexpr UINT kBlock = 0x0500;
  TForm form;
  std::vector<int> order;
  form.SetMessageHandler(kBlock, [&](TMessage&) { order.push_back(2); });
  const auto self = std::this_thread::get_id();
  bool onItsThread = true;
  WakeSignal wake([&] {
    onItsThread = onItsThread && std::this_thread::get_id() == self;
    order.push_back(1);
    // Something else for the event loop, queued before the message.
    QMetaObject::invokeMethod(&form, [&] { order.push_back(3); }, Qt::QueuedConnection);
    PostMessage(&form, kBlock, 0, 0);
  });
  std::thread([&] {
    wake.Signal();
    wake.Signal();
  }).join();
  ASSERT_EVENTUALLY_EQ(order.size(), 3u, 5000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));  // one wake-up for both signals; the message first
  EXPECT_TRUE(onItsThread);

  wake.Detach();
  wake.Signal();
  QCoreApplication::processEvents();
  QTest::qWait(50);
  EXPECT_EQ(order.size(), 3u) << "a detached signal still woke";
}
}  // namespace
