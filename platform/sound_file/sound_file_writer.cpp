#include "sound_file_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "room_ahead.h"
#include "sound_encoder.h"

const char* const kRecordingKinds = ".flac, .wav, .ogg, .aiff, .aif, .w64 or .caf";

namespace {
struct Kind {
  std::string_view extension;
  int format;
  std::string_view name;  // for messages
};
constexpr std::array<Kind, 7> kKinds = {{
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC"},
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV"},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
    {".aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
    {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, "W64"},
    {".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "CAF"},
}};

std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// "FLAC holds at most 655350 Hz, not 705600 Hz: record to .wav, ..."
std::string RateRefusal(int format, std::uint32_t rate) {
  std::string kinds;
  for (const Kind& kind : kKinds)
    if (kind.extension != ".aif" && HighestRecordingRate(kind.format) >= rate)
      kinds += (kinds.empty() ? "" : ", ") + std::string(kind.extension);
  std::string_view name;
  for (const Kind& kind : kKinds)
    if (kind.format == format) name = kind.name;
  return std::string(name) + " holds at most " + std::to_string(HighestRecordingRate(format)) + " Hz, not " +
         std::to_string(rate) + " Hz: record to " + kinds;
}

// Room under 4 GiB for the header and its chunks, which libsndfile writes
// before the samples; 2 bytes a frame (mono 16-bit).
constexpr std::uint64_t kThirtyTwoBitFileFrames = (0xFFFFFFFFull - (1u << 20)) / 2;
}  // namespace

std::optional<int> RecordingFormatFor(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  for (const Kind& kind : kKinds)
    if (extension == kind.extension) return kind.format;
  return std::nullopt;
}

std::uint32_t HighestRecordingRate(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC: return 655350;
    case SF_FORMAT_OGG: return 200000;  // libvorbis's encoder refuses more
    default: return INT_MAX;            // libsndfile's rate is an int
  }
}

bool RecordingKindHolds(const std::string& path, std::uint32_t rate) {
  const std::optional<int> format = RecordingFormatFor(path);
  return format && rate <= HighestRecordingRate(*format);
}

std::string NumberedRecordingName(const std::string& path, int n) {
  const std::string extension = ExtensionOf(path);
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "-" + std::to_string(n) + path.substr(path.size() - extension.size());
}

SoundFileWriter::SoundFileWriter() = default;

std::unique_ptr<SoundFileWriter> SoundFileWriter::Create(const std::string& path, std::uint32_t rate,
                                                         std::string& error, bool* nameTaken) {
  if (nameTaken) *nameTaken = false;
  const std::optional<int> format = RecordingFormatFor(path);
  if (!format) {
    error = path + ": names no kind of sound file to record (" + kRecordingKinds + ")";
    return nullptr;
  }
  if (rate == 0 || rate > HighestRecordingRate(*format)) {
    error = path + ": cannot be recorded to: " + RateRefusal(*format, rate);
    return nullptr;
  }
  // Made here, only if nothing is there: libsndfile's own open would
  // replace a file.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (nameTaken) *nameTaken = errno == EEXIST;
    error = path + ": cannot be recorded to: " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
  writer->fd_ = fd;
  writer->path_ = path;
  writer->rate_ = rate;
  writer->room_ = std::make_unique<RoomAhead>(fd);
  std::string why;
  if (writer->room_->Keep(why)) {
    writer->encoder_ = (*format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ? MakeVorbisEncoder(fd, rate, why)
                                                                       : MakeSndfileEncoder(fd, *format, rate, why);
  }
  // A file that ends now still opens: its header says what it holds. (Its
  // cause alone in why: Sync would name the file again.)
  if (!writer->encoder_ || !writer->encoder_->Flush(why)) {
    error = path + ": cannot be recorded to at " + std::to_string(rate) + " Hz: " + why;
    writer->encoder_.reset();
    writer->RemoveIfStillOurs();
    close(fd);
    writer->fd_ = -1;
    return nullptr;
  }
  const int container = *format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF) writer->frameLimit_ = kThirtyTwoBitFileFrames;
  return writer;
}

SoundFileWriter::~SoundFileWriter() {
  std::string ignored;
  if (fd_ >= 0) Close(ignored);
}

bool SoundFileWriter::Fail(const std::string& what, const std::string& why, std::string& error) {
  failed_ = true;
  error = path_ + what + why;
  return false;
}

bool SoundFileWriter::Write(const std::int16_t* samples, std::size_t count, std::string& error) {
  if (failed_) return Fail(": cannot be written: ", "it failed before", error);
  std::string why;
  // A disk that is full stops the writing here, before the encoder takes
  // samples it could not put out whole: at most two bytes a sample of any
  // kind, and as much again for FLAC's frames that do not compress.
  if (!room_->Keep(why, 4 * count)) return Fail(": cannot be written: ", why, error);
  if (!encoder_->Write(samples, count, why)) {
    // Part of it may be on the disk: Close counts what a reader gets.
    recount_ = true;
    return Fail(": cannot be written: ", why, error);
  }
  frames_ += count;
  return true;
}

bool SoundFileWriter::Sync(std::string& error, bool toDisk) {
  std::string why;
  if (!encoder_->Flush(why)) return Fail(": cannot be written: ", why, error);
  if (toDisk && fsync(fd_) != 0 && errno != EINVAL) return Fail(": cannot be written: ", std::strerror(errno), error);
  return true;
}

bool SoundFileWriter::Close(std::string& error) {
  if (fd_ < 0) return true;
  const bool failedBefore = failed_;
  std::string why;
  bool ok = encoder_->Finish(why);
  encoder_.reset();
  room_->Release();
  if (ok && fsync(fd_) != 0 && errno != EINVAL) {
    ok = false;
    why = std::strerror(errno);
  }
  if (recount_ || !ok) frames_ = ReadableFrames();
  if (frames_ == 0 && !failedBefore) RemoveIfStillOurs();
  if (close(fd_) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  fd_ = -1;
  if (!ok && !failedBefore) return Fail(": cannot be written: ", why, error);
  return ok;
}

std::uint64_t SoundFileWriter::ReadableFrames() const {
  const int own = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (own < 0 || lseek(own, 0, SEEK_SET) != 0) {
    if (own >= 0) close(own);
    return frames_;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(own, SFM_READ, &info, SF_TRUE);  // closes own, whatever it finds
  if (!file) return 0;
  sf_count_t frames = info.frames;
  if (frames == SF_COUNT_MAX) {
    // A header that gives no length (a FLAC stream cut short): decoded.
    frames = 0;
    std::int16_t chunk[4096];
    for (sf_count_t got; (got = sf_readf_short(file, chunk, 4096)) > 0;) frames += got;
  }
  sf_close(file);
  return static_cast<std::uint64_t>(std::max<sf_count_t>(frames, 0));
}

bool SoundFileWriter::RemoveIfStillOurs() {
  // Only the file made here: not one put in its place meanwhile.
  struct stat ours{}, named{};
  if (fstat(fd_, &ours) != 0 || lstat(path_.c_str(), &named) != 0) return false;
  if (ours.st_dev != named.st_dev || ours.st_ino != named.st_ino) return false;
  return unlink(path_.c_str()) == 0;
}

bool SoundFileWriter::StillThere(std::string& error) const {
  struct stat st{};
  if (fstat(fd_, &st) != 0 || st.st_nlink > 0) return true;
  error = path_ + ": is gone: it was removed, or its folder was";
  return false;
}
