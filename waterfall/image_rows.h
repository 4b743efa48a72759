// An image file that the export fills with rows a batch at a time, from the
// top down, then puts in place: the BMP or the PNG writer. Each says how it
// wants a row's bytes laid out.
#pragma once

#include <cstdint>
#include <string>

struct RowLayout {
  bool bgr;       // blue, green, red (else red, green, blue)
  bool bottomUp;  // a batch's last row first
  std::uint32_t stride;  // bytes a row, padding included
};

class ImageRows {
 public:
  virtual ~ImageRows() = default;  // removes the file unless committed
  virtual RowLayout Layout() const = 0;
  // count whole rows from image row first (0 at the top) on, laid out as
  // Layout says; batches come in order, each after the one above it.
  virtual bool WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error) = 0;
  // Whether the image can keep only its top rows when fewer came than
  // planned (otherwise it is made again with the rows there are).
  virtual bool CanShrink() const = 0;
  virtual bool ShrinkTo(std::uint32_t height, std::string& error) = 0;
  // Completes the file: every row is there, and what encoded them is let
  // go (a page waits for the others with its file alone).
  virtual bool Finish(std::string& error) = 0;
  // Flushes the finished file to the disk, not yet in place.
  virtual bool Flush(std::string& error) = 0;
  // Flushes the finished file to the disk and renames it over the target.
  virtual bool Commit(std::string& error) = 0;
  // Whether the file is still unnamed until Commit (else it has a hidden
  // name beside the target, which only the file being made may have).
  virtual bool Unnamed() const = 0;
};
