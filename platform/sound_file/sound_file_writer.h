// A sound file written a block at a time: mono 16-bit samples at one rate,
// in the kind its name's extension names. It never replaces a file: the
// name must be free. Kept valid on the disk as it grows: Sync brings the
// header up to date, puts out what the encoder can and flushes, so that a
// program killed, or a machine that loses power, leaves a file that opens
// with what was synced. A full disk stops it while there is room to end
// the file whole (see room_ahead.h), and every failure, the last flush's
// and the close's too, is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SoundEncoder;
// libsndfile's format for the kind a path's extension names (.flac, .wav,
// .ogg, .aiff or .aif, .w64, .caf; any case); nothing for another.
std::optional<int> RecordingFormatFor(const std::string& path);
// The extensions RecordingFormatFor takes, for messages.
extern const char* const kRecordingKinds;
// The highest rate a kind holds (FLAC's frames say at most 655350 Hz).
std::uint32_t HighestRecordingRate(int format);
// Whether the kind path's extension names can hold rate.
bool RecordingKindHolds(const std::string& path, std::uint32_t rate);
// path with "-n" before its extension (n from 2): the file after a rate
// change.
std::string NumberedRecordingName(const std::string& path, int n);

class SoundFileWriter {
 public:
  // A new file at path (refused when something is there, or the kind or
  // rate cannot be written); nullptr with error set to one line, and
  // nameTaken, when given, set to whether the cause was a name taken.
  static std::unique_ptr<SoundFileWriter> Create(const std::string& path, std::uint32_t rate, std::string& error,
                                                 bool* nameTaken = nullptr);
  ~SoundFileWriter();  // Close, where it has not been called
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // The samples written in full; false with error set once the disk is
  // full or a write failed (then nothing more is written).
  bool Write(const std::int16_t* samples, std::size_t count, std::string& error);
  // The header brought up to date and what the encoder can put out handed
  // to the system (a killed program loses nothing of it), and, with toDisk,
  // flushed to the disk too (nor does a power cut).
  bool Sync(std::string& error, bool toDisk = true);
  // The file ended, its header written in full, flushed to the disk and
  // closed; false with error set when any of it failed (a network file
  // system, a quota), since the end of the sound may then be lost. A
  // file that was given no sample is removed, as it holds nothing.
  bool Close(std::string& error);
  // False, with error set, once the file is no longer on the disk under
  // any name (removed, alone or with its folder): what is written after
  // would be lost. A file moved elsewhere is still there.
  bool StillThere(std::string& error) const;
  // The frames written: after a Close that followed a failure, those a
  // reader of the file gets.
  std::uint64_t Frames() const { return frames_; }
  // The frames a file of this kind can hold: WAV and AIFF say their size in
  // 32 bits, so they end short of 4 GiB; the other kinds have no limit.
  std::uint64_t FrameLimit() const { return frameLimit_; }
  std::uint32_t Rate() const { return rate_; }
  const std::string& Path() const { return path_; }

 private:
  SoundFileWriter();
  bool Fail(const std::string& what, const std::string& why, std::string& error);
  bool RemoveIfStillOurs();
  std::uint64_t ReadableFrames() const;  // what a reader of the file gets

  std::unique_ptr<SoundEncoder> encoder_;
  std::unique_ptr<class RoomAhead> room_;
  int fd_ = -1;  // ours: the encoder writes through it and never closes it
  std::string path_;
  std::uint32_t rate_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t frameLimit_ = UINT64_MAX;
  bool failed_ = false;
  bool recount_ = false;  // a write failed part way
};
