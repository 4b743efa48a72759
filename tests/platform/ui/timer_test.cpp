#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "application.h"
#include "message_box.h"
#include "timer.h"
#include "wait_until.h"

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

// Ticks follow a recurring event: one tick on it, none of the timer's own
// while the events keep coming, and the timer's own back once they stop.
TEST(Timer, TicksFallOnTheBeatsAndComeByThemselvesWhenTheBeatsStop) {
  QObject owner;
  TTimer timer(&owner);
  int ticks = 0, nextInMs = -1;
  timer.OnTimer = [&](TObject*) {
    ++ticks;
    nextInMs = timer.RemainingMs();
  };
  timer.SetInterval(2000);
  timer.Beat();
  EXPECT_EQ(ticks, 1);  // at once, within the beat
  timer.Beat();
  EXPECT_EQ(ticks, 1);  // a tick came less than half an interval ago
  // The own tick waits an interval and a half from the beat.
  EXPECT_GT(timer.RemainingMs(), 2000);
  EXPECT_LE(timer.RemainingMs(), 3000);
  // A beat more than half an interval after the last tick brings one (the
  // own tick is still 1.9 s off).
  QTest::qSleep(1100);
  timer.Beat();
  EXPECT_EQ(ticks, 2);
  // Without beats the timer ticks by itself again, every interval.
  timer.SetInterval(30);
  timer.Beat();
  const int afterBeat = ticks;
  ASSERT_EVENTUALLY(ticks >= afterBeat + 3, 10000);
  EXPECT_LE(nextInMs, 30);
  // A stopped timer follows nothing.
  timer.SetEnabled(false);
  const int stopped = ticks;
  timer.Beat();
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(timer.Active());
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
