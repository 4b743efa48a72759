/*
 * Gathers text in memory and writes it at a running offset once 64 KiB or more is kept; Flush and
 * Commit send the remainder before the ImageFile is synced.
 */
#include "csv_file.h"

#include <unistd.h>

#include <cerrno>

namespace {
constexpr std::size_t kWriteAt = 64 * 1024;
}

std::unique_ptr<CsvFile> CsvFile::Create(const std::string& target, std::string& error) {
  std::optional<ImageFile> file = ImageFile::Create(target, 0, error);
  if (!file) return nullptr;
  return std::unique_ptr<CsvFile>(new CsvFile(std::move(*file)));
}

bool CsvFile::Append(std::string_view text, std::string& error) {
  kept_ += text;
  // True may mean only kept: a failed write can first show in a later call.
  return kept_.size() < kWriteAt || WriteKept(error);
}

bool CsvFile::WriteKept(std::string& error) {
  const char* bytes = kept_.data();
  std::size_t count = kept_.size();
  while (count > 0) {
    const ssize_t n = pwrite(file_.Fd(), bytes, count, written_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as a full disk.
      error = file_.Failed("cannot be written", n == 0 ? ENOSPC : errno);
      return false;
    }
    bytes += n, count -= static_cast<std::size_t>(n), written_ += n;
  }
  kept_.clear();
  return true;
}

bool CsvFile::Flush(std::string& error) { return WriteKept(error) && file_.Flush(error); }

// After an earlier Flush nothing is kept, so no bytes are written twice.
bool CsvFile::Commit(std::string& error) { return Flush(error) && file_.Commit(error); }
