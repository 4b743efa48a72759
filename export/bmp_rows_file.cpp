#include "bmp_rows_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The one temporary file being written, for the signal handler: a fixed
// buffer, since the handler may do nothing but unlink it.
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t pendingSet = 0;
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[kEndingSignals.size()];

extern "C" void RemovePendingAndEnd(int signal) {
  if (pendingSet) unlink(pendingPath);
  // Ends as the signal would have ended the program.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void WatchEndingSignals(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  pendingSet = 1;
  struct sigaction action{};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void StopWatching() {
  if (!pendingSet) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  pendingSet = 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the bytes go: an existing link's final target, as a replacing save
// resolves it (the link stays a link); otherwise the name as given.
std::string Resolved(const std::string& target) {
  char real[PATH_MAX];
  if (realpath(target.c_str(), real)) return real;
  return target;
}

void Put16(std::uint8_t* p, std::uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// Moves count bytes between memory and the file at offset at, a call at a
// time until all have gone (an end of file where bytes should be is an error).
template <typename Bytes, typename Call>
bool Whole(Call call, int fd, Bytes* bytes, std::size_t count, off_t at, int atEnd) {
  while (count > 0) {
    const ssize_t n = call(fd, bytes, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = atEnd;
      return false;
    }
    bytes += n, count -= static_cast<std::size_t>(n), at += n;
  }
  return true;
}
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, off_t at) {
  return Whole(pwrite, fd, bytes, count, at, ENOSPC);
}
bool ReadAll(int fd, std::uint8_t* bytes, std::size_t count, off_t at) { return Whole(pread, fd, bytes, count, at, EIO); }
}  // namespace

std::optional<BmpRowsFile> BmpRowsFile::Create(const std::string& target, std::uint32_t width, std::uint32_t height,
                                               std::string& error) {
  const std::string resolved = Resolved(target);
  struct stat st{};
  const bool exists = stat(resolved.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = target + ": is a folder";
    return std::nullopt;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    error = target + ": not a regular file; only a file can be replaced by the image";
    return std::nullopt;
  }
  if (exists && access(resolved.c_str(), W_OK) != 0) {
    error = target + ": cannot be replaced: " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string folder = FolderOf(resolved);
  const std::size_t slash = resolved.rfind('/');
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  std::string temporary = folder + "/." + name + ".XXXXXX";
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    struct stat folderStat{};
    if (why == ENOENT || why == ENOTDIR)
      error = target + ": cannot be written: its folder " + folder + " does not exist";
    else if (stat(folder.c_str(), &folderStat) == 0 && !S_ISDIR(folderStat.st_mode))
      error = target + ": cannot be written: " + folder + " is not a folder";
    else
      error = target + ": cannot be written in " + folder + ": " + std::strerror(why);
    return std::nullopt;
  }
  temporary.assign(pattern.data());
  WatchEndingSignals(temporary);
  BmpRowsFile file(fd, temporary, resolved, target, width, height);
  // The new file takes the old one's permissions, or the usual ones.
  mode_t mode = 0666;
  if (exists) mode = st.st_mode & 07777;
  else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  // The room taken at once, so that a full disk or a size limit shows
  // before the work rather than at its end. A file system that cannot
  // reserve just goes on.
  const off_t size = static_cast<off_t>(FileBytes(width, height));
  if (const int why = posix_fallocate(fd, 0, size); why != 0 && why != EOPNOTSUPP && why != EINVAL) {
    error = file.Failed("cannot be written", why);
    return std::nullopt;
  }
  return file;
}

BmpRowsFile::BmpRowsFile(int fd, std::string temporary, std::string target, std::string shown, std::uint32_t width,
                         std::uint32_t height)
    : fd_(fd),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      shown_(std::move(shown)),
      width_(width),
      height_(height) {}

BmpRowsFile::BmpRowsFile(BmpRowsFile&& other) noexcept
    : fd_(other.fd_),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      shown_(std::move(other.shown_)),
      width_(other.width_),
      height_(other.height_) {
  other.fd_ = -1;
  other.temporary_.clear();
}

BmpRowsFile::~BmpRowsFile() { Discard(); }

void BmpRowsFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    StopWatching();
  }
  temporary_.clear();
}

std::string BmpRowsFile::Failed(const std::string& what, int error) const {
  return shown_ + ": " + what + ": " + std::strerror(error);
}

bool BmpRowsFile::WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes,
                            std::string& error) {
  const std::uint64_t stride = Stride(width_);
  // Bottom-up: image row y lies at row height - 1 - y of the file.
  const off_t at = static_cast<off_t>(kHeaderBytes + (static_cast<std::uint64_t>(height_) - first - count) * stride);
  if (WriteAll(fd_, bytes, static_cast<std::size_t>(count * stride), at)) return true;
  error = Failed("cannot be written", errno);
  return false;
}

bool BmpRowsFile::ShrinkTo(std::uint32_t height, std::string& error) {
  if (height >= height_) return true;
  // The top rows lie at the file's end: moved forward over the rows that
  // never came, a chunk at a time.
  const std::uint64_t stride = Stride(width_);
  const std::uint64_t gap = (static_cast<std::uint64_t>(height_) - height) * stride;
  const std::uint64_t total = static_cast<std::uint64_t>(height) * stride;
  std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(total, 1 << 20));
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - done));
    if (!ReadAll(fd_, chunk.data(), n, static_cast<off_t>(kHeaderBytes + gap + done)) ||
        !WriteAll(fd_, chunk.data(), n, static_cast<off_t>(kHeaderBytes + done))) {
      error = Failed("cannot be written", errno);
      return false;
    }
    done += n;
  }
  if (ftruncate(fd_, static_cast<off_t>(FileBytes(width_, height))) != 0) {
    error = Failed("cannot be written", errno);
    return false;
  }
  height_ = height;
  return true;
}

bool BmpRowsFile::Commit(std::string& error) {
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(Stride(width_) * static_cast<std::uint64_t>(height_));
  std::array<std::uint8_t, kHeaderBytes> header{};
  header[0] = 'B', header[1] = 'M';
  Put32(&header[2], static_cast<std::uint32_t>(FileBytes(width_, height_)));
  Put32(&header[10], kHeaderBytes);  // where the rows begin
  Put32(&header[14], 40);            // BITMAPINFOHEADER
  Put32(&header[18], width_);
  Put32(&header[22], height_);  // positive: bottom-up
  Put16(&header[26], 1);        // planes
  Put16(&header[28], 24);       // bits a pixel
  Put32(&header[30], 0);        // no compression
  Put32(&header[34], imageBytes);
  Put32(&header[38], 3780);  // 96 dots an inch, the design's
  Put32(&header[42], 3780);
  if (!WriteAll(fd_, header.data(), header.size(), 0)) {
    error = Failed("cannot be written", errno);
    return false;
  }
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = Failed("cannot be written", errno);
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = Failed("cannot be written", errno);
    return false;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = Failed("cannot be put in place", errno);
    return false;
  }
  temporary_.clear();
  StopWatching();
  return true;
}
