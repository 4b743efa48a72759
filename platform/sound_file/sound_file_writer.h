// A sound file written a block at a time: mono 16-bit samples at one rate,
// in the kind its name's extension names. It never replaces a file: the
// name must be free. Kept valid on the disk as it grows: Sync brings the
// header up to date and flushes, so that a program killed, or a machine
// that loses power, leaves a file that opens with what was synced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sf_private_tag;  // libsndfile's SNDFILE

// libsndfile's format for the kind a path's extension names (.flac, .wav,
// .ogg, .aiff or .aif, .w64, .caf; any case); nothing for another.
std::optional<int> RecordingFormatFor(const std::string& path);
// The extensions RecordingFormatFor takes, for messages.
extern const char* const kRecordingKinds;
// path with "-n" before its extension (n from 2): the file after a rate
// change.
std::string NumberedRecordingName(const std::string& path, int n);

class SoundFileWriter {
 public:
  // A new file at path (refused when something is there, or the kind or
  // rate cannot be written); nullptr with error set to one line.
  static std::unique_ptr<SoundFileWriter> Create(const std::string& path, std::uint32_t rate, std::string& error);
  ~SoundFileWriter();  // closes it: the header written in full
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  bool Write(const std::int16_t* samples, std::size_t count, std::string& error);
  // The header brought up to date and the file flushed to the disk.
  void Sync();
  // False, with error set, once the file is no longer on the disk under
  // any name (removed, alone or with its folder): what is written after
  // would be lost. A file moved elsewhere is still there.
  bool StillThere(std::string& error) const;
  std::uint64_t Frames() const { return frames_; }
  // The frames a file of this kind can hold: WAV and AIFF say their size in
  // 32 bits, so they end short of 4 GiB; the other kinds have no limit.
  std::uint64_t FrameLimit() const { return frameLimit_; }
  std::uint32_t Rate() const { return rate_; }
  const std::string& Path() const { return path_; }

 private:
  SoundFileWriter() = default;
  sf_private_tag* file_ = nullptr;
  int fd_ = -1;  // libsndfile's, closed with it
  std::string path_;
  std::uint32_t rate_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t frameLimit_ = UINT64_MAX;
  bool rewritesHeader_ = false;
};
