/*
 * Each wrapper finds the C library's function with dlsym and passes calls on to it, unless its
 * flag is armed and the descriptor's link in /proc names the armed path. Both faults share one
 * path and one error, so arming either replaces them for both.
 */
#include "close_fault.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<bool> armed{false}, fsyncArmed{false};
char armedPath[PATH_MAX];
int armedError = 0;
std::atomic<int> notOpen{0};

// The link text is absolute with symlinks resolved; the armed path must be spelled so too.
bool IsArmedPath(int fd) {
  char link[32], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return std::strcmp(target, armedPath) == 0;
}
}  // namespace

void FailNextCloseOf(const std::string& path, int error) {
  std::snprintf(armedPath, sizeof armedPath, "%s", path.c_str());
  armedError = error;
  // Stored last, so a thread that sees the flag sees the path and error.
  armed.store(true);
}

void FailNextFsyncOf(const std::string& path, int error) {
  std::snprintf(armedPath, sizeof armedPath, "%s", path.c_str());
  armedError = error;
  fsyncArmed.store(true);
}

int ClosesOfDescriptorsNotOpen() { return notOpen.load(); }

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  // The exchange comes last: closing other files leaves the fault armed, and only one thread takes
  // it.
  if (armed.load() && IsArmedPath(fd) && armed.exchange(false)) {
    real(fd);
    errno = armedError;
    return -1;
  }
  const int result = real(fd);
  // A successful close may leave an old EBADF in errno, hence the result check.
  if (result != 0 && errno == EBADF) ++notOpen;
  return result;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (fsyncArmed.load() && IsArmedPath(fd) && fsyncArmed.exchange(false)) {
    errno = armedError;
    return -1;
  }
  return real(fd);
}
