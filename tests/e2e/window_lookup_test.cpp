// The end-to-end tests' own footing: a window is found by its exact
// caption, accents and all, and a test whose window cannot be found stops
// there, saying so, before any tool is handed an empty window id.
#include <gtest/gtest-spi.h>

#include "program_fixture.h"

namespace {
const char* const kCaption = "Ormelin – vstup odpojen, čekám na něj";

testing::AssertionResult Holds(const testing::TestPartResult& failure, const char* part) {
  if (std::string(failure.message()).find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << failure.message() << "\" does not hold \"" << part << "\"";
}

class WindowLookupTest : public ProgramTest {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    captioned.kill();
    captioned.waitForFinished();
  }
  // A window of another process, with this caption.
  void ShowCaptioned(const char* caption) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    captioned.setProcessEnvironment(env);
    captioned.start(ORMELIN_CAPTION_WINDOW, {QString::fromUtf8(caption)});
    ASSERT_TRUE(captioned.waitForStarted());
  }
  QProcess captioned;
};

TEST_F(WindowLookupTest, FindsTheExactCaptionAndNoneThatDiffersByOneAccentedLetter) {
  ASSERT_NO_FATAL_FAILURE(ShowCaptioned(kCaption));
  const auto found = FindWindow(captioned.processId(), QString::fromUtf8(kCaption), 15000);
  ASSERT_TRUE(found) << "the window captioned \"" << kCaption << "\" was not found";
  EXPECT_EQ(WindowTitle(*found), QString::fromUtf8(kCaption));
  // Any process's windows too (the lookup used for windows that carry no
  // process id).
  EXPECT_EQ(FindWindow(0, QString::fromUtf8(kCaption), 0), found);
  for (const char* other : {"Ormelin – vstup odpojen, cekám na něj", "Ormelin – vstup odpojen, čekám na něj ",
                            "Ormelin – vstup odpojen, čekám na néj", "Ormelin - vstup odpojen, čekám na něj",
                            "Ormelin"})
    EXPECT_FALSE(FindWindow(captioned.processId(), QString::fromUtf8(other), 0)) << other;
}

// What the program does in each case: no window on this display, or an end
// before any.
struct LostWindow {
  const char* name;
  const char* variable;
  const char* value;
  const char* firstMessage;
};
void PrintTo(const LostWindow& lost, std::ostream* os) { *os << lost.name; }
class LostWindowTest : public ProgramTest, public testing::WithParamInterface<LostWindow> {};

TEST_P(LostWindowTest, EndsTheTestAtOnceWithTheCauseFirst) {
  environmentChanges.insert(GetParam().variable, GetParam().value);
  windowTimeoutMs = 3000;
  readErrors = true;  // what the toolkit says of a display it cannot reach
  testing::TestPartResultArray failures;
  bool wentOn = false;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                       &failures);
    [&] {
      ASSERT_NO_FATAL_FAILURE(Start());
      wentOn = true;
      Shot();
    }();
  }
  EXPECT_FALSE(wentOn) << "the test went on without a window";
  ASSERT_GE(failures.size(), 1);
  EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
  EXPECT_TRUE(Holds(failures.GetTestPartResult(0), GetParam().firstMessage));
  for (int i = 0; i < failures.size(); ++i) EXPECT_FALSE(Holds(failures.GetTestPartResult(i), "shot")) << failures.GetTestPartResult(i).message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostWindowTest,
    testing::Values(LostWindow{"NoWindowOnTheDisplay", "QT_QPA_PLATFORM", "offscreen", "no window of the program within"},
                    LostWindow{"EndedAtItsStart", "DISPLAY", ":65000", "the program ended"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tools that take a window id refuse one that names none, at once: an
// empty id would have import wait for a click on the display.
TEST(WindowIds, AnIdThatNamesNoWindowIsRefusedBeforeAnyToolRuns) {
  for (const char* id : {"", "0", "root", "0x"}) {
    testing::TestPartResultArray failures;
    QImage shot;
    {
      testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                         &failures);
      shot = Screenshot(id);
      Keys(id, {"Return"});
    }
    EXPECT_TRUE(shot.isNull()) << id;
    ASSERT_EQ(failures.size(), 2) << id;
    EXPECT_TRUE(Holds(failures.GetTestPartResult(0), "no window to take a shot of")) << id;
    EXPECT_TRUE(WindowTitle(id).isEmpty()) << id;
  }
}
}  // namespace
