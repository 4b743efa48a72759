// The helpers the tests start end with the test program, even when it dies
// without running a destructor.
#include "child_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "wait_until.h"

namespace {
// The process's name, or nothing once it has ended (a zombie counts as
// ended).
std::string Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  if (!(stat >> number >> name >> state) || state == "Z") return {};
  return name;
}
bool HelperRunning(pid_t pid) {
  const std::string name = Running(pid);
  return name == "(sleep)" || name == "(setpriv)";
}

TEST(ChildProcess, ChildRoleDiesAtOnceWithAHelperRunning) {
  const char* pidFile = std::getenv("ORMELIN_HELPER_PID_FILE");
  if (!pidFile) GTEST_SKIP() << "run by AHelperEndsWithTheTestThatDiedAtOnce";
  ChildProcess helper;
  if (!helper.Start({"sleep", "30"})) std::_Exit(10);
  std::ofstream(pidFile) << helper.Pid() << '\n';
  // Once the helper runs (setpriv has asked for the signal before it
  // executes it), as a sanitizer's halt: no destructor runs.
  ASSERT_EVENTUALLY_EQ(Running(helper.Pid()), "(sleep)", 10000);
  std::_Exit(0);
}

TEST(ChildProcess, AHelperEndsWithTheTestThatDiedAtOnce) {
  QTemporaryDir dir;
  const std::string pidFile = dir.filePath("helper.pid").toStdString();
  setenv("ORMELIN_HELPER_PID_FILE", pidFile.c_str(), 1);
  const int code = RunTestInChild("ChildProcess.ChildRoleDiesAtOnceWithAHelperRunning", [](auto&) {});
  unsetenv("ORMELIN_HELPER_PID_FILE");
  pid_t pid = -1;
  ASSERT_TRUE(static_cast<bool>(std::ifstream(pidFile) >> pid)) << "no helper's number written";
  ASSERT_GT(pid, 0);
  // A helper left running is this test's to end.
  const auto endLeftOver = [pid] {
    if (HelperRunning(pid)) kill(pid, SIGKILL);
  };
  if (code != 0) endLeftOver();
  ASSERT_EQ(code, 0) << "10: the helper did not start; 1: it did not run in time";
  const bool ended = QTest::qWaitFor([&] { return !HelperRunning(pid); }, 10000);
  endLeftOver();
  EXPECT_TRUE(ended) << "the helper outlived the test that started it";
}
}  // namespace
