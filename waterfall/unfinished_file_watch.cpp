#include "unfinished_file_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[kEndingSignals.size()];
bool watching = false;

// Read by the handler, on whichever thread the signal reaches: lock-free
// atomics, and a fixed buffer for the name.
char pendingPath[PATH_MAX + 1];
std::atomic<int> pendingFd{-1};
std::atomic<bool> pendingNamed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void RemovePendingAndEnd(int signal) {
  const int fd = pendingFd.load();
  struct stat open{}, named{};
  if (pendingNamed.load() && fd >= 0 && fstat(fd, &open) == 0 && lstat(pendingPath, &named) == 0 &&
      open.st_dev == named.st_dev && open.st_ino == named.st_ino)
    unlink(pendingPath);
  // Ends as the signal would have ended the program.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}
}  // namespace

namespace unfinished_file {
void Watch() {
  if (watching) return;
  struct sigaction action{};
  action.sa_handler = RemovePendingAndEnd;
  action.sa_mask = EndingSignals();  // one ending at a time
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
  watching = true;
}

void SetFile(int fd) { pendingFd.store(fd); }

bool SetName(const char* path) {
  pendingNamed.store(false);
  if (!path) return true;
  const std::size_t length = std::strlen(path);
  if (length > PATH_MAX) return false;
  std::memcpy(pendingPath, path, length + 1);
  pendingNamed.store(true);
  return true;
}

void StopWatching() {
  if (!watching) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  pendingNamed.store(false);
  pendingFd.store(-1);
  watching = false;
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

// A signal that came meanwhile is handled here.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int MakeNamed(char* pattern) {
  int fd, why;
  {
    const EndingSignalsHeld held;
    fd = mkostemp(pattern, O_CLOEXEC);
    why = errno;
    if (fd >= 0 && !SetName(pattern)) {
      unlink(pattern);
      close(fd);
      fd = -1;
      why = ENAMETOOLONG;
    }
    if (fd >= 0) SetFile(fd);
  }
  errno = why;
  return fd;
}
}  // namespace unfinished_file
