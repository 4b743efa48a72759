// Descriptors 0, 1 and 2 closed at the start (a program started with
// "2>&-", say) are opened on /dev/null before anything else, so that the
// first file the program opens is never taken for a standard stream.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "standard_streams.h"

namespace {
// In a process of its own, started with some of 0 to 2 closed. Exit codes:
// 0 fine, 10 + n descriptor n still closed, 20 a new file took a standard
// stream's number.
TEST(StandardStreams, ChildRole) {
  if (!std::getenv("ORMELIN_STREAMS_CHILD")) GTEST_SKIP() << "run by ClosedOnesAreOpenedOnDevNull";
  KeepStandardStreamsOpen();
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0) std::_Exit(10 + fd);
  const int next = open("/proc/self/exe", O_RDONLY);
  std::_Exit(next > 2 ? 0 : 20);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{2}, {0}, {1}, {0, 1, 2}, {}}) {
    std::string which;
    for (int fd : closed) which += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + which);
    setenv("ORMELIN_STREAMS_CHILD", "1", 1);
    const int code = RunTestInChild("StandardStreams.ChildRole", [&](posix_spawn_file_actions_t& actions) {
      for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    });
    unsetenv("ORMELIN_STREAMS_CHILD");
    ASSERT_NE(code, -1) << "the child did not start or did not exit";
    EXPECT_EQ(code, 0) << "10 + n: descriptor n still closed; 20: a new file took a standard stream's number";
  }
}
}  // namespace
