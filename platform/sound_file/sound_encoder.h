// What turns a recording's samples into the bytes of one kind of sound
// file, written straight to a descriptor that the caller keeps: libsndfile
// for the kinds it keeps valid as they grow, and libvorbis with libogg for
// Ogg Vorbis, whose pages libsndfile holds back (seconds of them on a
// quiet input) where a sync must put them out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SoundEncoder {
 public:
  virtual ~SoundEncoder() = default;
  // false with why set to the cause (the system's words where it has them)
  virtual bool Write(const std::int16_t* samples, std::size_t count, std::string& why) = 0;
  // Everything handed so far that the kind can put out without ending the
  // file, with its header brought up to date.
  virtual bool Flush(std::string& why) = 0;
  // The file ended and its header written in full; nothing is written after.
  virtual bool Finish(std::string& why) = 0;
};

// libsndfile's kind format (SF_FORMAT_...) on fd, which stays the caller's.
std::unique_ptr<SoundEncoder> MakeSndfileEncoder(int fd, int format, std::uint32_t rate, std::string& why);
// Ogg Vorbis on fd, which stays the caller's.
std::unique_ptr<SoundEncoder> MakeVorbisEncoder(int fd, std::uint32_t rate, std::string& why);
