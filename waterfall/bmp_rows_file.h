// A 24-bit BMP file written a batch of rows at a time, the kind the window's
// export writes (BITMAPINFOHEADER, rows bottom-up, each padded to four
// bytes), so that every viewer opens it. It is made as an unnamed file in
// the target's folder (a hidden temporary one where the file system makes
// no unnamed files) and put over the target only by Commit: until then,
// and whenever anything fails, the target is as it was and nothing of the
// new file is left (also when an ending signal interrupts the process).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

class BmpRowsFile {
 public:
  // The largest file the format's 32-bit sizes can describe.
  static constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;
  static constexpr std::uint32_t kHeaderBytes = 54;

  static std::uint32_t Stride(std::uint32_t width) { return (width * 3 + 3) & ~3u; }
  static std::uint64_t FileBytes(std::uint32_t width, std::uint64_t height) {
    return kHeaderBytes + static_cast<std::uint64_t>(Stride(width)) * height;
  }

  // Makes the temporary file for a width x height image that will replace
  // target. On failure returns nullopt with error set to one line.
  static std::optional<BmpRowsFile> Create(const std::string& target, std::uint32_t width, std::uint32_t height,
                                           std::string& error);
  BmpRowsFile(BmpRowsFile&& other) noexcept;
  BmpRowsFile& operator=(BmpRowsFile&&) = delete;
  ~BmpRowsFile();  // removes the temporary file unless committed

  // count whole rows from image row first (0 at the top) on, in the
  // file's order: the lowest row of the run first.
  bool WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error);
  // Keeps only the top height rows (fewer rows came than planned).
  bool ShrinkTo(std::uint32_t height, std::string& error);
  // Writes the headers, flushes the file to the disk and renames it over the
  // target.
  bool Commit(std::string& error);

 private:
  BmpRowsFile(int fd, std::string temporary, std::string target, std::string shown, std::uint32_t width,
              std::uint32_t height);
  std::string Failed(const std::string& what, int error) const;
  // Gives an unnamed file a hidden name beside the target.
  bool NameBeside(std::string& error);
  void Discard();

  int fd_ = -1;
  std::string temporary_, target_, shown_;  // shown_: the name as the user gave it
  std::uint32_t width_ = 0, height_ = 0;
  bool watching_ = false;  // the ending signals watched for this file
};
