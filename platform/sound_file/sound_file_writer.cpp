#include "sound_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

const char* const kRecordingKinds = ".flac, .wav, .ogg, .aiff, .aif, .w64 or .caf";

namespace {
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Room under 4 GiB for the header and its chunks, which libsndfile writes
// before the samples; 2 bytes a frame (mono 16-bit).
constexpr std::uint64_t kThirtyTwoBitFileFrames = (0xFFFFFFFFull - (1u << 20)) / 2;
}  // namespace

std::optional<int> RecordingFormatFor(const std::string& path) {
  static constexpr std::array<std::pair<std::string_view, int>, 7> kKinds = {{
      {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {".aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
  }};
  const std::string extension = ExtensionOf(path);
  for (const auto& [name, format] : kKinds)
    if (extension == name) return format;
  return std::nullopt;
}

std::string NumberedRecordingName(const std::string& path, int n) {
  const std::string extension = ExtensionOf(path);
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "-" + std::to_string(n) + path.substr(path.size() - extension.size());
}

std::unique_ptr<SoundFileWriter> SoundFileWriter::Create(const std::string& path, std::uint32_t rate,
                                                         std::string& error) {
  const std::optional<int> format = RecordingFormatFor(path);
  if (!format) {
    error = path + ": names no kind of sound file to record (" + kRecordingKinds + ")";
    return nullptr;
  }
  // Made here, only if nothing is there: libsndfile's own open would
  // replace a file.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": cannot be recorded to: " + std::strerror(errno);
    return nullptr;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = *format;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file) {
    error = path + ": cannot be recorded to at " + std::to_string(rate) + " Hz: " + sf_strerror(nullptr);
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
  writer->file_ = file;
  writer->fd_ = fd;
  // The containers whose header says how much data follows; FLAC and Ogg
  // write theirs as they go (and Ogg's is broken by a rewrite).
  const int container = *format & SF_FORMAT_TYPEMASK;
  writer->rewritesHeader_ = container != SF_FORMAT_FLAC && container != SF_FORMAT_OGG;
  if (container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF)
    writer->frameLimit_ = kThirtyTwoBitFileFrames;
  writer->path_ = path;
  writer->rate_ = rate;
  // A file that ends now still opens: its header says what it holds.
  writer->Sync();
  return writer;
}

SoundFileWriter::~SoundFileWriter() {
  if (file_) sf_close(file_);
}

bool SoundFileWriter::Write(const std::int16_t* samples, std::size_t count, std::string& error) {
  errno = 0;
  const sf_count_t written = sf_writef_short(file_, samples, static_cast<sf_count_t>(count));
  if (written > 0) frames_ += static_cast<std::uint64_t>(written);
  if (written == static_cast<sf_count_t>(count)) return true;
  const int why = errno;
  error = path_ + ": cannot be written: " + (why ? std::strerror(why) : sf_strerror(file_));
  return false;
}

void SoundFileWriter::Sync() {
  if (rewritesHeader_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  sf_write_sync(file_);
}

bool SoundFileWriter::StillThere(std::string& error) const {
  struct stat st{};
  if (fstat(fd_, &st) != 0 || st.st_nlink > 0) return true;
  error = path_ + ": is gone: it was removed, or its folder was";
  return false;
}
