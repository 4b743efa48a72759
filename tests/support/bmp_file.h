// A 24-bit bottom-up BMP file decoded by hand, to check what the exports
// write without trusting the writer.
#pragma once

#include <cstdint>
#include <string>

#include "colour.h"

class QString;

struct Bmp {
  bool ok = false;
  std::uint32_t fileSize = 0, offset = 0, imageSize = 0;
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint32_t compression = 99;
  std::string data;  // the whole file
  // The pixel at (x, y), y counted from the top.
  TColor At(int x, int y) const;
};

Bmp ReadBmp(const std::string& path);
Bmp ReadBmp(const QString& path);
