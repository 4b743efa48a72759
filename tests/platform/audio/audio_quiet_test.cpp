// The standard error stream is quiet while a QuietStandardError lives, and
// whole again afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio_quiet.h"

namespace {
TEST(QuietStandardError, SilencesOnlyWhileItLives) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds keep the stream";
#endif
  char path[] = "/tmp/ormelin-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  auto say = [](const char* text) { ASSERT_EQ(write(STDERR_FILENO, text, 6), 6); };
  say("before");
  {
    const QuietStandardError quiet;
    say("inside");
    std::fputs("stdio!", stderr);
  }
  say("after.");
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string written(64, '\0');
  written.resize(static_cast<std::size_t>(pread(file, written.data(), written.size(), 0)));
  close(file);
  unlink(path);
  EXPECT_EQ(written, "beforeafter.");
}
}  // namespace
