// Preloaded into the program by the tests of an interrupted export: stops the
// process (SIGSTOP) right after the first call of the function named by
// ORMELIN_TEST_HOLD_AFTER, so that a test can signal it at exactly that
// step; ORMELIN_TEST_NO_UNNAMED_FILES=1 makes the file system seem to make
// no unnamed files (O_TMPFILE), as some do. ORMELIN_TEST_HOLD_OPENING
// stops it once it has opened a path that holds the text given, and
// (or, with ORMELIN_TEST_HOLD_WAITING=1, waits there until a signal ends
// it), and ORMELIN_TEST_SIGNAL_LOG names a file where each process id the program
// signals (kill) and reaps (waitpid) is written, in order: "kill PID",
// "reaped PID", and "held PID" for a process held. ORMELIN_TEST_FAIL_FSYNC_AT
// =N makes the process's Nth fsync fail, and ORMELIN_TEST_FAIL_RENAME_TO a
// rename to a path that holds the text given, both with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> held{false};

void HoldAfter(const char* call) {
  const char* named = std::getenv("ORMELIN_TEST_HOLD_AFTER");
  if (named && std::strcmp(named, call) == 0 && !held.exchange(true)) {
    const int saved = errno;
    raise(SIGSTOP);
    errno = saved;
  }
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// One line in the log, in one write (from a signal handler too).
void Log(const char* what, pid_t pid) {
  const char* path = std::getenv("ORMELIN_TEST_SIGNAL_LOG");
  if (!path) return;
  using Open = int (*)(const char*, int, ...);
  static const Open open = Real<Open>("open");
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s %d\n", what, static_cast<int>(pid));
  const int saved = errno;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(fd, line, static_cast<std::size_t>(n));
    close(fd);
  }
  errno = saved;
}

int OpenWith(const char* name, const char* path, int flags, mode_t mode) {
  using Open = int (*)(const char*, int, ...);
  static const Open open = Real<Open>("open"), open64 = Real<Open>("open64");
  const char* refuse = std::getenv("ORMELIN_TEST_NO_UNNAMED_FILES");
  if ((flags & O_TMPFILE) == O_TMPFILE && refuse && std::strcmp(refuse, "1") == 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = (std::strcmp(name, "open") == 0 ? open : open64)(path, flags, mode);
  const char* holdOpening = std::getenv("ORMELIN_TEST_HOLD_OPENING");
  if (fd >= 0 && holdOpening && std::strstr(path, holdOpening) && !held.exchange(true)) {
    Log("held", getpid());
    const int saved = errno;
    // Stopped, or (ORMELIN_TEST_HOLD_WAITING=1) waiting for a signal that
    // ends it, as a process busy at the file would: a SIGCONT then does not
    // let it go on.
    if (const char* waiting = std::getenv("ORMELIN_TEST_HOLD_WAITING"); waiting && std::strcmp(waiting, "1") == 0)
      for (;;) pause();
    raise(SIGSTOP);
    errno = saved;
  }
  return fd;
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}
}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenWith("open64", path, flags, mode);
}

int mkostemp(char* pattern, int flags) {
  static const auto real = Real<int (*)(char*, int)>("mkostemp");
  const int fd = real(pattern, flags);
  HoldAfter("mkostemp");
  return fd;
}

int fchmod(int fd, mode_t mode) {
  static const auto real = Real<int (*)(int, mode_t)>("fchmod");
  const int result = real(fd, mode);
  HoldAfter("fchmod");
  return result;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t result = real(fd, bytes, count, at);
  HoldAfter("pwrite");
  return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = real(fromFolder, from, toFolder, to, flags);
  HoldAfter("linkat");
  return result;
}

int kill(pid_t pid, int signal) {
  static const auto real = Real<int (*)(pid_t, int)>("kill");
  Log("kill", pid);
  return real(pid, signal);
}

pid_t waitpid(pid_t pid, int* status, int options) {
  static const auto real = Real<pid_t (*)(pid_t, int*, int)>("waitpid");
  const pid_t reaped = real(pid, status, options);
  if (reaped > 0 && !(options & WNOWAIT)) Log("reaped", reaped);
  return reaped;
}

int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  static std::atomic<int> calls{0};
  const char* at = std::getenv("ORMELIN_TEST_FAIL_FSYNC_AT");
  if (at && ++calls == std::atoi(at)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const char* refused = std::getenv("ORMELIN_TEST_FAIL_RENAME_TO");
  if (refused && std::strstr(to, refused)) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}
}
