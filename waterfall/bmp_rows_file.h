// A 24-bit BMP file written a batch of rows at a time, the kind the window's
// export writes (BITMAPINFOHEADER, rows bottom-up, each padded to four
// bytes), so that every viewer opens it; made as an ImageFile, put over
// the target only by Commit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "image_file.h"
#include "image_rows.h"

class BmpRowsFile final : public ImageRows {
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
  BmpRowsFile(BmpRowsFile&&) noexcept = default;
  BmpRowsFile& operator=(BmpRowsFile&&) = delete;

  // In the file's order: blue, green, red; the lowest row of a run first.
  RowLayout Layout() const override { return {true, true, Stride(width_)}; }
  bool WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error) override;
  bool CanShrink() const override { return true; }
  bool ShrinkTo(std::uint32_t height, std::string& error) override;
  // Writes the headers.
  bool Finish(std::string& error) override;
  bool Flush(std::string& error) override { return file_.Flush(error); }
  bool Commit(std::string& error) override { return file_.Commit(error); }
  bool Unnamed() const override { return file_.Unnamed(); }

 private:
  BmpRowsFile(ImageFile file, std::uint32_t width, std::uint32_t height);

  ImageFile file_;
  std::uint32_t width_ = 0, height_ = 0;
};
