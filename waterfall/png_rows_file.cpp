/*
 * Streams RGB rows through libpng into a file as they come. Create opens the file and writes the
 * PNG header, WriteRows takes the rows strictly in order, and Finish ends the stream and lets
 * libpng's state go, leaving the file for Flush and Commit. The callbacks share the Encoder with
 * these methods: a failed write leaves its errno there and a libpng error its message, and Failed
 * turns whichever is set into the caller's text.
 */
#include "png_rows_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

struct PngRowsFile::Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  int fd = -1;
  int writeError = 0;   // errno of the first write that failed
  char message[160]{};  // libpng's own error, if it gave one
};

namespace {
using Encoder = PngRowsFile::Encoder;

// The bytes go straight to the file; a failure is kept for the caller to
// report, and what follows it is not written.
void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* encoder = static_cast<Encoder*>(png_get_io_ptr(png));
  while (length > 0 && encoder->writeError == 0) {
    const ssize_t n = write(encoder->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is taken as a full disk; writeError has to be
      // nonzero to stop further writing.
      encoder->writeError = n == 0 ? ENOSPC : errno;
      return;
    }
    data += n, length -= static_cast<size_t>(n);
  }
}
void FlushNothing(png_structp) {}

// libpng's errors come back here (never printed), its warnings are dropped.
[[noreturn]] void Error(png_structp png, png_const_charp message) {
  auto* encoder = static_cast<Encoder*>(png_get_error_ptr(png));
  snprintf(encoder->message, sizeof encoder->message, "%s", message);
  // libpng's error handler must not return; the jump lands in the setjmp of the method that made
  // the call.
  png_longjmp(png, 1);
}
void Warning(png_structp, png_const_charp) {}
}  // namespace

std::unique_ptr<PngRowsFile> PngRowsFile::Create(const std::string& target, std::uint32_t width, std::uint32_t height,
                                                 std::string& error) {
  std::optional<ImageFile> file = ImageFile::Create(target, 0, error);
  if (!file) return nullptr;
  std::unique_ptr<PngRowsFile> image(new PngRowsFile(std::move(*file), width, height));
  Encoder& encoder = *image->encoder_;
  encoder.fd = image->file_.Fd();
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, Error, Warning);
  if (encoder.png) encoder.info = png_create_info_struct(encoder.png);
  if (!encoder.info) {
    error = image->file_.Failed("cannot be written", ENOMEM);
    return nullptr;
  }
  // A libpng error in the calls below lands here. image is set before this point and not changed
  // after it, so it still holds its value after the jump.
  if (setjmp(png_jmpbuf(encoder.png))) {
    image->Failed("cannot be written", error);
    return nullptr;
  }
  png_set_write_fn(encoder.png, &encoder, WriteBytes, FlushNothing);
  png_set_IHDR(encoder.png, encoder.info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(encoder.png, 1);
  png_set_filter(encoder.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // 96 dots an inch, as the BMP says.
  png_set_pHYs(encoder.png, encoder.info, 3780, 3780, PNG_RESOLUTION_METER);
  png_write_info(encoder.png, encoder.info);
  // WriteBytes returns normally after a failure, so a full disk causes no jump and has to be asked
  // for here.
  if (encoder.writeError) {
    image->Failed("cannot be written", error);
    return nullptr;
  }
  return image;
}

PngRowsFile::PngRowsFile(ImageFile file, std::uint32_t width, std::uint32_t height)
    : file_(std::move(file)), width_(width), height_(height), encoder_(std::make_unique<Encoder>()) {}

PngRowsFile::~PngRowsFile() {
  // A successful Finish has already nulled png; this frees what an abandoned image still holds.
  if (encoder_->png) png_destroy_write_struct(&encoder_->png, encoder_->info ? &encoder_->info : nullptr);
}

bool PngRowsFile::Failed(const char* what, std::string& error) {
  error = encoder_->writeError ? file_.Failed(what, encoder_->writeError)
                               : file_.Failed(what, EIO) + " (" + encoder_->message + ")";
  return false;
}

bool PngRowsFile::WriteRows(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error) {
  // written_ stays at most height_, so the difference cannot wrap: with 768 of 1000 rows written,
  // a batch of 256 is refused, since 232 remain.
  if (first != written_ || count > height_ - written_) {
    snprintf(encoder_->message, sizeof encoder_->message, "rows out of order");
    return Failed("cannot be written", error);
  }
  png_structp png = encoder_->png;
  // Set anew in each method that calls libpng: the jump point made in Create ended when Create
  // returned, and jumping to it would be undefined.
  if (setjmp(png_jmpbuf(png))) return Failed("cannot be written", error);
  const std::size_t stride = 3u * width_;
  for (std::uint32_t i = 0; i < count && encoder_->writeError == 0; ++i)
    png_write_row(png, const_cast<png_bytep>(bytes + i * stride));
  written_ += count;
  return encoder_->writeError == 0 || Failed("cannot be written", error);
}

bool PngRowsFile::Finish(std::string& error) {
  if (written_ != height_) {
    snprintf(encoder_->message, sizeof encoder_->message, "%u of %u rows", written_, height_);
    return Failed("cannot be written", error);
  }
  png_structp png = encoder_->png;
  if (setjmp(png_jmpbuf(png))) return Failed("cannot be written", error);
  png_write_end(png, nullptr);
  if (encoder_->writeError) return Failed("cannot be written", error);
  png_destroy_write_struct(&encoder_->png, &encoder_->info);
  return true;
}
