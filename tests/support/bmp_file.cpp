/*
 * Loads a whole BMP file into memory, picks header fields out by byte offset, and computes pixel
 * addresses from them on demand. At checks nothing, so callers need ok to be true and the
 * coordinates to lie inside the image.
 */
#include "bmp_file.h"

#include <QString>
#include <cstring>
#include <fstream>
#include <iterator>

TColor Bmp::At(int x, int y) const {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives
  // 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + offset +
                  static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
  // The bytes of a pixel are stored blue, green, red.
  return RGB(p[2], p[1], p[0]);
}

Bmp ReadBmp(const std::string& path) {
  Bmp b;
  std::ifstream file(path, std::ios::binary);
  if (!file) return b;
  b.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // The fixed-offset reads below end by byte 38, so 54 bytes cover them all.
  if (b.data.size() < 54 || b.data[0] != 'B' || b.data[1] != 'M') return b;
  auto u32 = [&](int at) {
    std::uint32_t v;
    std::memcpy(&v, b.data.data() + at, 4);
    return v;
  };
  b.fileSize = u32(2);
  b.offset = u32(10);
  b.width = static_cast<std::int32_t>(u32(18));
  b.height = static_cast<std::int32_t>(u32(22));
  std::memcpy(&b.bits, b.data.data() + 28, 2);
  b.compression = u32(30);
  b.imageSize = u32(34);
  const std::size_t stride = (static_cast<std::size_t>(b.width) * 3 + 3) & ~std::size_t{3};
  b.ok = b.width > 0 && b.height > 0 && b.data.size() >= b.offset + stride * static_cast<std::size_t>(b.height);
  return b;
}

Bmp ReadBmp(const QString& path) { return ReadBmp(path.toStdString()); }
