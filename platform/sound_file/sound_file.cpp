#include "sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>

#include "mono16.h"
#include "sound_file_source.h"

namespace {
// libsndfile refuses a header whose rate or channel count is not positive
// with this error, before any file is opened.
constexpr int kIncompleteInfoError = 24;

SoundFileError Error(SoundFileProblem problem, const std::string& file, std::string detail = {}) {
  return {problem, file, std::move(detail)};
}

// The lines in which libsndfile notes that the container or its data chunk
// claims more bytes than the file holds ("data : 16000 (should be 7956)");
// it reads only what is there. Lines of other fields are no sign of a cut.
std::string CutOffNote(SNDFILE* file) {
  std::array<char, 16384> log{};
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  static constexpr std::array<std::string_view, 7> kSizes = {"RIFF", "riff", "RF64", "FORM",
                                                             "data", "SSND", "Data Size"};
  std::istringstream lines(log.data());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(should be") == std::string::npos) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view label(line.data(), colon);
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    for (std::string_view size : kSizes)
      if (label == size) return line.substr(line.find_first_not_of(' '));
  }
  return {};
}
}  // namespace

SoundFile::Opened SoundFile::Open(const std::string& path) {
  // Opened first and looked at after, so that what is checked is what is
  // read; without blocking, so that a pipe with no writer does not hang.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st{};
    if (error == ENOENT) return Error(SoundFileProblem::NotFound, path);
    if (error == EISDIR || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return Error(SoundFileProblem::Folder, path);
    return Error(SoundFileProblem::Unreadable, path, std::strerror(error));
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return Error(SoundFileProblem::Unreadable, path, std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Error(S_ISDIR(st.st_mode) ? SoundFileProblem::Folder : SoundFileProblem::NotRegular, path);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return OpenSource(SoundFileSource::OfDescriptor(fd), path);
}

SoundFile::Opened SoundFile::OpenBytes(std::span<const std::uint8_t> bytes, const std::string& label) {
  return OpenSource(SoundFileSource::OfBytes(bytes), label);
}

SoundFile::Opened SoundFile::OpenSource(std::unique_ptr<SoundFileSource> source, const std::string& label) {
  SF_INFO info{};
  SNDFILE* file = source->OpenWith(&info);
  if (!file) {
    const int code = sf_error(nullptr);
    if (code == kIncompleteInfoError) return Error(SoundFileProblem::UnusableRate, label);
    return Error(SoundFileProblem::NotSoundFile, label, sf_strerror(nullptr));
  }
  std::unique_ptr<SoundFile> sound(new SoundFile);
  sound->source_ = std::move(source);
  sound->file_ = file;
  sound->channels_ = info.channels;
  sound->format_ = info.format;
  if (info.samplerate <= 0 || static_cast<std::uint64_t>(info.samplerate) > kHighestUsableRate)
    return Error(SoundFileProblem::UnusableRate, label, std::to_string(info.samplerate));
  sound->rate_ = static_cast<std::uint32_t>(info.samplerate);
  sound->frameBuffer_.resize(static_cast<std::size_t>(kSoundFileBlock) * static_cast<std::size_t>(info.channels));

  if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
    // The header gives no length (an Ogg stream cut short, say): counted.
    std::int64_t counted = 0;
    for (sf_count_t n; (n = sf_readf_double(file, sound->frameBuffer_.data(), kSoundFileBlock)) > 0;) counted += n;
    sound->frames_ = counted;
    if (counted > 0 && !sound->Rewind())
      return Error(SoundFileProblem::NotSoundFile, label, "cannot go back to its start after counting its frames");
  } else {
    sound->frames_ = info.frames;
    if (const std::string note = CutOffNote(file); !note.empty()) {
      sound->endedEarly_ = true;
      sound->endedEarlyReason_ = "its data ends before its header says (libsndfile: " + note + ")";
    }
  }
  if (sound->frames_ == 0) return Error(SoundFileProblem::NoSamples, label);
  return sound;
}

SoundFile::~SoundFile() {
  if (file_) sf_close(file_);
}

std::string SoundFile::FormatName() const {
  SF_FORMAT_INFO major{}, sub{};
  major.format = format_ & SF_FORMAT_TYPEMASK;
  sub.format = format_ & SF_FORMAT_SUBMASK;
  std::string name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name) name = major.name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name) name += std::string(", ") + sub.name;
  return name;
}

int SoundFile::ReadBlock(std::span<std::int16_t, kSoundFileBlock> block) {
  int got = 0;
  // A short read need not be the end (a decoder may hand out less); the end
  // is a read that gives nothing.
  while (got < kSoundFileBlock && read_ < frames_) {
    const sf_count_t want = std::min<std::int64_t>(kSoundFileBlock - got, frames_ - read_);
    // Mono 16-bit samples are already what the mix would make of them:
    // read as they are, without the trip through doubles.
    const bool asTheyAre = channels_ == 1 && (format_ & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    const sf_count_t n = asTheyAre ? sf_readf_short(file_, block.data() + got, want)
                                   : sf_readf_double(file_, frameBuffer_.data(), want);
    if (n <= 0) {
      if (!endedEarly_) {
        endedEarly_ = true;
        const int code = sf_error(file_);
        endedEarlyReason_ = "its data ends after " + std::to_string(read_) + " of the " + std::to_string(frames_) +
                            " frames its header gives" +
                            (code != SF_ERR_NO_ERROR ? std::string(" (libsndfile: ") + sf_strerror(file_) + ")" : "");
      }
      frames_ = read_;
      break;
    }
    if (!asTheyAre) MixToMono16(frameBuffer_.data(), channels_, static_cast<int>(n), block.data() + got);
    got += static_cast<int>(n);
    read_ += n;
  }
  std::fill(block.begin() + got, block.end(), std::int16_t{0});
  return got;
}

bool SoundFile::Rewind() { return Seek(0); }

bool SoundFile::Seek(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, frames_);
  if (sf_seek(file_, frame, SEEK_SET) != frame) return false;
  read_ = frame;
  return true;
}
