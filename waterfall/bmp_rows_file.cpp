#include "bmp_rows_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace {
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
  std::optional<ImageFile> file = ImageFile::Create(target, FileBytes(width, height), error);
  if (!file) return std::nullopt;
  return BmpRowsFile(std::move(*file), width, height);
}

BmpRowsFile::BmpRowsFile(ImageFile file, std::uint32_t width, std::uint32_t height)
    : file_(std::move(file)), width_(width), height_(height) {}

bool BmpRowsFile::WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes,
                            std::string& error) {
  const std::uint64_t stride = Stride(width_);
  // Bottom-up: image row y lies at row height - 1 - y of the file.
  const off_t at = static_cast<off_t>(kHeaderBytes + (static_cast<std::uint64_t>(height_) - first - count) * stride);
  if (WriteAll(file_.Fd(), bytes, static_cast<std::size_t>(count * stride), at)) return true;
  error = file_.Failed("cannot be written", errno);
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
    if (!ReadAll(file_.Fd(), chunk.data(), n, static_cast<off_t>(kHeaderBytes + gap + done)) ||
        !WriteAll(file_.Fd(), chunk.data(), n, static_cast<off_t>(kHeaderBytes + done))) {
      error = file_.Failed("cannot be written", errno);
      return false;
    }
    done += n;
  }
  if (ftruncate(file_.Fd(), static_cast<off_t>(FileBytes(width_, height))) != 0) {
    error = file_.Failed("cannot be written", errno);
    return false;
  }
  height_ = height;
  return true;
}

bool BmpRowsFile::Finish(std::string& error) {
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
  if (!WriteAll(file_.Fd(), header.data(), header.size(), 0)) {
    error = file_.Failed("cannot be written", errno);
    return false;
  }
  return true;
}
