#include "room_ahead.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
bool Refused(int error, std::string& why) {
  why = std::strerror(error);
  return false;
}
}  // namespace

bool RoomAhead::Keep(std::string& why, std::size_t bytes) {
  if (keptTo_ > 0 && unchecked_ + static_cast<off_t>(bytes) < kAhead / 4) {
    unchecked_ += static_cast<off_t>(bytes);
    return true;
  }
  unchecked_ = 0;
  struct stat st{};
  if (fstat(fd_, &st) != 0) return Refused(errno, why);
  // Set aside again only once half of what was set aside is used.
  if (st.st_size + kAhead / 2 <= keptTo_) return true;
  const off_t wanted = st.st_size + kAhead;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(wanted) > limit.rlim_cur)
    return Refused(EFBIG, why);
  if (settable_) {
    // Blocks past the end, the file's size unchanged: a reader, or a
    // program killed now, sees the file as it is.
    if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, st.st_size, kAhead) == 0) {
      keptTo_ = wanted;
      return true;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) return Refused(errno, why);
    settable_ = false;
  }
  struct statvfs disk{};
  if (fstatvfs(fd_, &disk) == 0 && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize <
                                       static_cast<unsigned long long>(kAhead))
    return Refused(ENOSPC, why);
  keptTo_ = wanted;
  return true;
}

void RoomAhead::Release() {
  if (!settable_ || keptTo_ == 0) return;
  struct stat st{};
  // Cutting the file to its own size gives back the blocks past its end.
  if (fstat(fd_, &st) == 0 && ftruncate(fd_, st.st_size) == 0) keptTo_ = 0;
}
