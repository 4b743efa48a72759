// A sound file opened for reading: its samples as 16-bit mono at the file's
// own rate, handed out in blocks of 1024, streamed (the memory it takes does
// not grow with the file's length). Whatever libsndfile reads: WAV of any
// width, float and channel count, FLAC, Ogg Vorbis, AIFF and the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sound_file_error.h"

constexpr int kSoundFileBlock = 1024;
// Above this the analysis cannot place its furniture and grid.
constexpr std::uint32_t kHighestUsableRate = 768000;

struct SoundFileSource;  // where libsndfile reads from

class SoundFile {
 public:
  using Opened = std::variant<std::unique_ptr<SoundFile>, SoundFileError>;

  // A file by its path.
  static Opened Open(const std::string& path);
  // Bytes in memory, which must outlive the result (tests and the fuzz
  // target); label names them in errors.
  static Opened OpenBytes(std::span<const std::uint8_t> bytes, const std::string& label);

  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  std::uint32_t Rate() const { return rate_; }
  int Channels() const { return channels_; }
  // The length in frames that the file's header gives (counted by reading
  // it through where the header gives none).
  std::int64_t Frames() const { return frames_; }
  // libsndfile's names of the container and the encoding.
  std::string FormatName() const;

  // The next samples, up to 1024, into block; the rest of the block is set
  // to silence. Returns how many came from the file, 0 at its end.
  int ReadBlock(std::span<std::int16_t, kSoundFileBlock> block);
  // Back to the first sample.
  bool Rewind();
  // To the given frame (within 0 and the length); the next block starts
  // there.
  bool Seek(std::int64_t frame);
  // The frame the next block starts at.
  std::int64_t Position() const { return read_; }

  // Set once the data has ended before the length the header gives: a
  // recording cut off. Reading still hands out what is there.
  bool EndedEarly() const { return endedEarly_; }
  // What libsndfile said of it, for a warning.
  std::string EndedEarlyReason() const { return endedEarlyReason_; }

 private:
  SoundFile() = default;
  static Opened OpenSource(std::unique_ptr<SoundFileSource> source, const std::string& label);

  std::unique_ptr<SoundFileSource> source_;
  struct sf_private_tag* file_ = nullptr;
  std::uint32_t rate_ = 0;
  int channels_ = 0;
  int format_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t read_ = 0;  // frames handed out since the first sample
  bool endedEarly_ = false;
  std::string endedEarlyReason_;
  std::vector<double> frameBuffer_;  // one block of frames, every channel
};
