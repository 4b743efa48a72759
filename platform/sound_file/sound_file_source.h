// Where libsndfile reads a sound from: an open file descriptor, or bytes in
// memory through its virtual I/O.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>

struct SoundFileSource {
  virtual ~SoundFileSource() = default;
  // libsndfile's handle, or null with sf_error(nullptr) telling why. The
  // source must outlive the handle.
  virtual SNDFILE* OpenWith(SF_INFO* info) = 0;

  // Takes the descriptor: libsndfile closes it with the handle (or at once,
  // when it refuses the file).
  static std::unique_ptr<SoundFileSource> OfDescriptor(int fd);
  static std::unique_ptr<SoundFileSource> OfBytes(std::span<const std::uint8_t> bytes);
};
