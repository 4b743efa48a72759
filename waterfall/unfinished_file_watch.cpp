/*
 * Keeps a small table of files being made, which a signal handler walks to remove their names
 * before the signal ends the program. Watch takes a place and installs the handler with the first
 * one, MakeNamed (or SetFile and SetName) fills it, and StopWatching empties it and puts the
 * earlier handlers back with the last. The handler reads the table without a lock, so the order in
 * which named, path and fd change matters.
 */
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
int watched = 0;  // places taken

// Read by the handler, on whichever thread the signal reaches: lock-free
// atomics, and a fixed buffer for the name.
struct Pending {
  bool taken = false;  // by the making thread alone
  char path[PATH_MAX + 1];
  std::atomic<int> fd{-1};
  std::atomic<bool> named{false};
};
Pending pending[unfinished_file::kMostFiles];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void RemovePendingAndEnd(int signal) {
  for (Pending& file : pending) {
    const int fd = file.fd.load();
    struct stat open{}, named{};
    // Same device and inode: the name still leads to the open file. lstat looks at a symbolic link
    // itself, not at its target.
    if (file.named.load() && fd >= 0 && fstat(fd, &open) == 0 && lstat(file.path, &named) == 0 &&
        open.st_dev == named.st_dev && open.st_ino == named.st_ino)
      unlink(file.path);
  }
  // Ends as the signal would have ended the program.
  std::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and takes its default
  // action once the handler returns.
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
int Watch() {
  int place = 0;
  while (place < kMostFiles && pending[place].taken) ++place;
  if (place == kMostFiles) return -1;
  pending[place].taken = true;
  // Only the first place saves the earlier actions; a second saving would record this handler as
  // the one to restore.
  if (watched++ > 0) return place;
  struct sigaction action{};
  action.sa_handler = RemovePendingAndEnd;
  action.sa_mask = EndingSignals();  // one ending at a time
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
  return place;
}

void SetFile(int place, int fd) { pending[place].fd.store(fd); }

bool SetName(int place, const char* path) {
  Pending& file = pending[place];
  // Cleared before the copy and set after it, so the handler never reads a half-written path.
  file.named.store(false);
  if (!path) return true;
  const std::size_t length = std::strlen(path);
  if (length > PATH_MAX) return false;
  std::memcpy(file.path, path, length + 1);
  file.named.store(true);
  return true;
}

void StopWatching(int place) {
  if (place < 0 || !pending[place].taken) return;
  pending[place].named.store(false);
  pending[place].fd.store(-1);
  pending[place].taken = false;
  if (--watched > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

// A signal that came meanwhile is handled here.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int MakeNamed(int place, char* pattern) {
  int fd, why;
  {
    const EndingSignalsHeld held;
    fd = mkostemp(pattern, O_CLOEXEC);
    // Kept because the cleanup below, or a handler run as the hold ends, may change errno.
    why = errno;
    if (fd >= 0 && !SetName(place, pattern)) {
      unlink(pattern);
      close(fd);
      fd = -1;
      why = ENAMETOOLONG;
    }
    if (fd >= 0) SetFile(place, fd);
  }
  errno = why;
  return fd;
}
}  // namespace unfinished_file
