// Posted window messages: each reaches its window's message map once, in
// the order posted, after the current event; while a hand-over is held they
// wait, and the last release hands them over there and then, with what the
// handlers post meanwhile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <vector>

#include "form.h"
#include "messages.h"
#include "wait_until.h"

namespace {
constexpr UINT kFirst = 0x0400, kSecond = 0x0401, kFromHandler = 0x0402;

class MessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (UINT msg : {kFirst, kSecond, kFromHandler})
      form.SetMessageHandler(msg, [this](TMessage& m) {
        handled.push_back(m.Msg);
        if (m.Msg == kSecond) PostMessage(&form, kFromHandler, 0, 0);
      });
  }
  TForm form;
  std::vector<UINT> handled;
};

TEST_F(MessagesTest, PostedOnesComeAfterTheCurrentEventInOrder) {
  EXPECT_TRUE(PostMessage(&form, kFirst, 0, 0));
  EXPECT_TRUE(PostMessage(&form, kSecond, 0, 0));
  EXPECT_FALSE(PostMessage(nullptr, kFirst, 0, 0));
  EXPECT_TRUE(handled.empty());
  ASSERT_EVENTUALLY_EQ(handled.size(), 3u, 5000);
  EXPECT_EQ(handled, (std::vector<UINT>{kFirst, kSecond, kFromHandler}));
  QCoreApplication::processEvents();
  EXPECT_EQ(handled.size(), 3u) << "a message came twice";
}

TEST_F(MessagesTest, AHeldHandOverComesAtTheLastReleaseWithWhatItsHandlersPost) {
  {
    DeliverPostedAtEnd outer;
    {
      DeliverPostedAtEnd inner;
      PostMessage(&form, kFirst, 0, 0);
    }
    PostMessage(&form, kSecond, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled.empty()) << "handed over while still held";
  }
  // There and then, the handler's own message included: no turn of the
  // event loop.
  EXPECT_EQ(handled, (std::vector<UINT>{kFirst, kSecond, kFromHandler}));
  QCoreApplication::processEvents();
  EXPECT_EQ(handled.size(), 3u);
  // And the queue works as before afterwards.
  PostMessage(&form, kFirst, 0, 0);
  ASSERT_EVENTUALLY_EQ(handled.size(), 4u, 5000);
}
}  // namespace
