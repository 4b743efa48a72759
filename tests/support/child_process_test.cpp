// The helpers the tests start end with the test program, even when it dies
// without running a destructor.
#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "wait_until.h"

namespace {
// Whether the process is a running "sleep" (not ended, not a zombie, not a
// new process that took its number).
bool SleepRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  return static_cast<bool>(stat >> number >> name >> state) && name == "(sleep)" && state != "Z";
}

TEST(ChildProcess, ChildRoleDiesAtOnceWithAHelperRunning) {
  const char* pidFile = std::getenv("ORMELIN_HELPER_PID_FILE");
  if (!pidFile) GTEST_SKIP() << "run by AHelperEndsWithTheTestThatDiedAtOnce";
  ChildProcess helper;
  if (!helper.Start({"sleep", "300"})) std::_Exit(10);
  std::ofstream(pidFile) << helper.Pid() << '\n';
  std::_Exit(0);  // as a sanitizer's halt: no destructor runs
}

TEST(ChildProcess, AHelperEndsWithTheTestThatDiedAtOnce) {
  QTemporaryDir dir;
  const std::string pidFile = dir.filePath("helper.pid").toStdString();
  setenv("ORMELIN_HELPER_PID_FILE", pidFile.c_str(), 1);
  const int code = RunTestInChild("ChildProcess.ChildRoleDiesAtOnceWithAHelperRunning", [](auto&) {});
  unsetenv("ORMELIN_HELPER_PID_FILE");
  ASSERT_EQ(code, 0) << "10: the helper did not start";
  pid_t pid = -1;
  ASSERT_TRUE(static_cast<bool>(std::ifstream(pidFile) >> pid)) << "no helper's number written";
  ASSERT_GT(pid, 0);
  ASSERT_EVENTUALLY(!SleepRunning(pid), 10000) << ": the helper outlived the test that started it";
}
}  // namespace
