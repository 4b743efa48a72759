// The sound libraries' known lines stay off the standard error stream, and
// everything else written to it goes on, whichever thread writes it and
// while the libraries take as long as they like.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "audio_quiet.h"
#include "child_process.h"

namespace {
struct NoiseCase {
  const char* line;
  bool known;
};

TEST(KnownLibraryNoise, OnlyTheLibrariesLinesAreKnown) {
  const NoiseCase cases[] = {
      {"Expression 'alsa_snd_pcm_poll_descriptors_revents( self->pcm, pfds, self->nfds, &revents )' failed in "
       "'src/hostapi/alsa/pa_linux_alsa.c', line: 3665",
       true},
      {"Expression 'PaAlsaStreamComponent_EndPolling( &self->capture, capturePfds, &pollCapture, &xrun )' failed "
       "in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3887",
       true},
      {"BDB1539 Build signature doesn't match environment", true},
      {"BDB0091 DB_VERSION_MISMATCH: Database environment version mismatch", true},
      {"Expression 'x' failed", false},  // not PortAudio's whole form
      {"Expression of the program's own", false},
      {"BDB is a database", false},
      {"BDB12 short", false},
      {"BDB153x Build signature", false},
      {"BDB1539", false},
      {"qt.qpa.xcb: could not connect to display", false},
      {" Expression 'x' failed in 'y', line: 1", false},  // not at the line's start
      {"", false},
  };
  for (const NoiseCase& c : cases) EXPECT_EQ(IsKnownLibraryNoise(c.line), c.known) << c.line;
  // A start that may still become one is held back; any other goes on at once.
  EXPECT_TRUE(MayBecomeKnownLibraryNoise("Expr"));
  EXPECT_TRUE(MayBecomeKnownLibraryNoise("BDB15"));
  EXPECT_FALSE(MayBecomeKnownLibraryNoise("prompt: "));
  EXPECT_FALSE(MayBecomeKnownLibraryNoise("BDBx"));
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Whether text has reached the file at path, waited for up to 10 s.
bool Arrived(const char* path, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (Contents(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// In a process of its own (the filter stays for a process's life): writes
// from two threads through the filter into the file that was its standard
// error stream. A line from another thread arrives while this one is still
// "in the library" and has not come back; a line without its end arrives
// before the end is written.
TEST(StandardErrorFilter, ChildRole) {
  const char* path = std::getenv("ORMELIN_FILTER_CHILD");
  if (!path) GTEST_SKIP() << "run by PassesEverythingElseAtOnce";
  auto arrived = [path](const std::string& text) { return Arrived(path, text); };
  FilterStandardError();
  std::fputs("before\n", stderr);
  std::thread other([] { std::fputs("from another thread\n", stderr); });
  other.join();
  if (!arrived("from another thread\n")) std::_Exit(3);
  std::fputs("Expression 'Pa_X( y )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 1\n", stderr);
  std::fputs("BDB1539 Build signature doesn't match environment\n", stderr);
  std::fputs("prompt: ", stderr);
  if (!arrived("prompt: ")) std::_Exit(4);
  // The end: a line that is not a known one, and the start of one that
  // could still have become one, held back until the stream ends.
  std::fputs("answered\n", stderr);
  for (int i = 0; i < 3000; ++i) std::fprintf(stderr, "line %04d of a long report that fills the pipe\n", i);
  std::fputs("last line\nExpression 'unfinished", stderr);
  std::exit(0);  // what is on its way is passed on at exit
}

// In a process of its own: lines written in pieces, each piece a write of
// its own and, where it is not held back, waited for where it goes. A
// piece that is passed on must arrive whole and at once, whatever came in
// pieces before it.
TEST(StandardErrorFilter, PiecesChildRole) {
  const char* path = std::getenv("ORMELIN_FILTER_CHILD");
  if (!path) GTEST_SKIP() << "run by TakesLinesThatComeInPieces";
  auto arrived = [path](const std::string& text) { return Arrived(path, text); };
  auto piece = [](const char* text) {
    std::fputs(text, stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the filter's read takes it alone
  };
  FilterStandardError();
  std::fputs("start\n", stderr);
  if (!arrived("start\n")) std::_Exit(3);
  // A start that could have been a known line, then the rest of another.
  piece("Expr");
  piece("ession of my own\n");
  if (!arrived("Expression of my own\n")) std::_Exit(4);
  // A known line in two pieces, then a plain one.
  piece("Expression 'Pa_X( y )' fai");
  piece("led in 'src/hostapi/alsa/pa_linux_alsa.c', line: 1\n");
  piece("BDB15");
  piece("39 Build signature doesn't match environment\n");
  piece("plain\n");
  if (!arrived("plain\n")) std::_Exit(5);
  // A prompt without its newline, passed on as it comes; after its line's
  // end the known lines are dropped again.
  piece("prompt> ");
  if (!arrived("prompt> ")) std::_Exit(6);
  piece("typed\nExpression 'Pa_Z( w )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 2\n");
  piece("hello ");
  if (!arrived("hello ")) std::_Exit(7);
  piece("world\n");
  if (!arrived("hello world\n")) std::_Exit(8);
  std::exit(0);
}

// Runs the child role of the given name with its standard error stream on a
// file; what the file holds from the role's first line on, and its exit
// code.
std::pair<std::string, int> RunChildRole(const char* role, const char* firstLine) {
  char path[] = "/tmp/ormelin-stderr-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return {"mkstemp failed", -1};
  setenv("ORMELIN_FILTER_CHILD", path, 1);
  const int code = RunTestInChild(std::string("StandardErrorFilter.") + role, [file](posix_spawn_file_actions_t& actions) {
    posix_spawn_file_actions_adddup2(&actions, file, STDERR_FILENO);
  });
  unsetenv("ORMELIN_FILTER_CHILD");
  close(file);
  std::string written = Contents(path);
  unlink(path);
  if (code < 0) return {written, -1};
  // (The toolkit may have had its say before.)
  const std::size_t first = written.find(firstLine);
  return {first == std::string::npos ? "no \"" + std::string(firstLine) + "\" in: " + written : written.substr(first),
          code};
}

TEST(StandardErrorFilter, TakesLinesThatComeInPieces) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds keep the stream as it is";
#endif
  const auto [written, code] = RunChildRole("PiecesChildRole", "start\n");
  EXPECT_EQ(code, 0) << "3 to 8: a piece that should have gone on at once did not arrive";
  EXPECT_EQ(written, "start\nExpression of my own\nplain\nprompt> typed\nhello world\n");
}

TEST(StandardErrorFilter, PassesEverythingElseAtOnceAndDropsOnlyTheKnownLines) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds keep the stream as it is";
#endif
  const auto [written, code] = RunChildRole("ChildRole", "before\n");
  EXPECT_EQ(code, 0) << "3: another thread's line did not arrive; 4: a line's start did not";
  std::string wanted = "before\nfrom another thread\nprompt: answered\n";
  char line[64];
  for (int i = 0; i < 3000; ++i)
    wanted += std::string(line, std::snprintf(line, sizeof line, "line %04d of a long report that fills the pipe\n", i));
  wanted += "last line\nExpression 'unfinished";
  EXPECT_EQ(written, wanted);
}
}  // namespace
