#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "unfinished_file_watch.h"

namespace {
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the bytes go: a link's final target, as a shell's > finds it (the
// link stays a link, and a target that is not there yet is made), with the
// links of its folders resolved too; otherwise the name as given. Nothing
// when the links go round in a loop.
std::optional<std::string> Resolved(const std::string& target) {
  std::string path = target;
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) return std::nullopt;  // as the system's own limit
    std::array<char, PATH_MAX> link{};
    const ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
    if (n <= 0) break;
    const std::string next(link.data(), static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return std::string(real);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && realpath(FolderOf(path).c_str(), real))
    return std::string(real) + (std::string_view(real) == "/" ? "" : "/") + path.substr(slash + 1);
  return path;
}

// An unnamed file is given its name through /proc at the end: without
// /proc it could never be named, and a named one is made instead.
bool Linkable(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return access(link, F_OK) == 0;
}

std::string TooManyAtOnce() {
  return "more files are being made at once than can be watched (" + std::to_string(unfinished_file::kMostFiles) + ")";
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix(6, 'X');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

std::optional<ImageFile> ImageFile::Create(const std::string& target, std::uint64_t reserve, std::string& error) {
  const std::optional<std::string> followed = Resolved(target);
  if (!followed) {
    error = target + ": cannot be written: " + std::strerror(ELOOP);
    return std::nullopt;
  }
  const std::string& resolved = *followed;
  struct stat st{};
  const bool exists = stat(resolved.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = target + ": is a folder";
    return std::nullopt;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    error = target + ": not a regular file; only a file can be replaced";
    return std::nullopt;
  }
  if (exists && access(resolved.c_str(), W_OK) != 0) {
    error = target + ": cannot be replaced: " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string folder = FolderOf(resolved);
  const std::size_t slash = resolved.rfind('/');
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  // Unnamed until it is complete, where the file system allows it: then
  // nothing is left behind even by a SIGKILL or a power cut, and the watch
  // of the ending signals is needed only once it is named.
  std::string temporary;
  int place = -1;
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 && !Linkable(fd)) {
    close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A hidden name beside the target instead, removed on failure: watched
    // before the file exists, so that no signal finds it unwatched.
    if ((place = unfinished_file::Watch()) < 0) {
      error = target + ": cannot be written: " + TooManyAtOnce();
      return std::nullopt;
    }
    std::string pattern = folder + "/." + name + ".XXXXXX";
    fd = unfinished_file::MakeNamed(place, pattern.data());
    if (fd >= 0) temporary = pattern;
  }
  if (fd < 0) {
    const int why = errno;
    unfinished_file::StopWatching(place);
    struct stat folderStat{};
    if (why == ENOENT || why == ENOTDIR)
      error = target + ": cannot be written: its folder " + folder + " does not exist";
    else if (stat(folder.c_str(), &folderStat) == 0 && !S_ISDIR(folderStat.st_mode))
      error = target + ": cannot be written: " + folder + " is not a folder";
    else
      error = target + ": cannot be written in " + folder + ": " + std::strerror(why);
    return std::nullopt;
  }
  ImageFile file(fd, temporary, resolved, target);
  file.place_ = place;
  // The new file takes the old one's permissions, or the usual ones.
  mode_t mode = 0666;
  if (exists) mode = st.st_mode & 07777;
  else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  // A file system that cannot reserve just goes on.
  if (reserve > 0)
    if (const int why = posix_fallocate(fd, 0, static_cast<off_t>(reserve)); why != 0 && why != EOPNOTSUPP && why != EINVAL) {
      error = file.Failed("cannot be written", why);
      return std::nullopt;
    }
  return file;
}

ImageFile::ImageFile(int fd, std::string temporary, std::string target, std::string shown)
    : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)), shown_(std::move(shown)) {}

ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd_(other.fd_),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      shown_(std::move(other.shown_)),
      place_(other.place_),
      flushed_(other.flushed_) {
  other.fd_ = -1;
  other.temporary_.clear();
  other.place_ = -1;
}

ImageFile::~ImageFile() { Discard(); }

// The name goes first, while the watch can still tell the file by its open
// descriptor; the descriptor last.
void ImageFile::Discard() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unfinished_file::StopWatching(place_);
  place_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool ImageFile::NameBeside(std::string& error) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder = FolderOf(target_), name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (place_ < 0 && (place_ = unfinished_file::Watch()) < 0) {
    error = shown_ + ": cannot be put in place: " + TooManyAtOnce();
    return false;
  }
  unfinished_file::SetFile(place_, fd_);
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temporary = folder + "/." + name + "." + RandomSuffix();
    // Known before it exists: a signal on the way removes it.
    if (!unfinished_file::SetName(place_, temporary.c_str())) break;
    if (linkat(AT_FDCWD, link, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = temporary;
      return true;
    }
    if (errno != EEXIST) {
      unfinished_file::SetName(place_, nullptr);
      error = Failed("cannot be put in place", errno);
      return false;
    }
  }
  unfinished_file::SetName(place_, nullptr);
  error = Failed("cannot be put in place", ENAMETOOLONG);
  return false;
}

std::string ImageFile::Failed(const std::string& what, int error) const {
  return shown_ + ": " + what + ": " + std::strerror(error);
}

bool ImageFile::Flush(std::string& error) {
  if (flushed_) return true;
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = Failed("cannot be written", errno);
    return false;
  }
  // Closed before it replaces anything (a network file system may report a
  // failed write only then), but still known to the watch by a second
  // descriptor until it is in place.
  const int held = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (held < 0) {
    error = Failed("cannot be written", errno);
    return false;
  }
  if (place_ >= 0) unfinished_file::SetFile(place_, held);
  const int fd = fd_;
  fd_ = held;
  if (close(fd) != 0) {
    error = Failed("cannot be written", errno);
    return false;
  }
  flushed_ = true;
  return true;
}

bool ImageFile::Commit(std::string& error) {
  if (!Flush(error)) return false;
  if (temporary_.empty() && !NameBeside(error)) return false;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = Failed("cannot be put in place", errno);
    return false;
  }
  temporary_.clear();
  Discard();
  return true;
}
