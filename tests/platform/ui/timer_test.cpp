#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "application.h"
#include "message_box.h"
#include "timer.h"

namespace {
TEST(Timer, TicksAtItsIntervalAndNotAtAllAtZero) {
  QObject owner;
  TTimer timer(&owner);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetInterval(10);
  QTest::qWait(105);
  EXPECT_GE(ticks, 5);
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Active());
  ticks = 0;
  QTest::qWait(50);
  EXPECT_EQ(ticks, 0);
}

TEST(Application, ReportsWhatEscapesAHandlerInABoxCaptionedWithTheTitle) {
  std::vector<MessageBoxRequest> shown;
  auto previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
    shown.push_back(r);
    return 1;
  });
  bool after = false;
  Application->HandleEvent([] { throw std::runtime_error("'x' is not a valid integer value"); });
  Application->HandleEvent([&] { after = true; });
  SetMessageBoxHook(std::move(previous));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, QStringLiteral("Tavik"));
  EXPECT_EQ(shown[0].text, QStringLiteral("'x' is not a valid integer value"));
  EXPECT_TRUE(shown[0].flags & MB_ICONERROR);
  EXPECT_TRUE(after);
}
}  // namespace
