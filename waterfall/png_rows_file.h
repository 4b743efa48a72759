// An 8-bit RGB PNG file written by libpng as the rows come, from the top
// down, so that memory stays bounded whatever the image's height; made as
// an ImageFile, put over the target only by Commit. Compressed for speed
// (zlib's fastest level, no row filter: a waterfall's noise defeats the
// filters, and the fastest level loses little against the default here).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "image_file.h"
#include "image_rows.h"

class PngRowsFile final : public ImageRows {
 public:
  // The tallest image the format allows.
  static constexpr std::uint32_t kTallest = 0x7FFFFFFF;

  static std::unique_ptr<PngRowsFile> Create(const std::string& target, std::uint32_t width, std::uint32_t height,
                                             std::string& error);
  ~PngRowsFile() override;

  RowLayout Layout() const override { return {false, false, 3 * width_}; }
  bool WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error) override;
  bool CanShrink() const override { return false; }
  bool ShrinkTo(std::uint32_t, std::string&) override { return false; }
  bool Finish(std::string& error) override;
  bool Flush(std::string& error) override { return file_.Flush(error); }
  bool Commit(std::string& error) override { return file_.Commit(error); }
  bool Unnamed() const override { return file_.Unnamed(); }

  struct Encoder;  // libpng's state, and what its callbacks report

 private:
  PngRowsFile(ImageFile file, std::uint32_t width, std::uint32_t height);
  bool Failed(const char* what, std::string& error);

  ImageFile file_;
  std::uint32_t width_, height_, written_ = 0;
  std::unique_ptr<Encoder> encoder_;
};
