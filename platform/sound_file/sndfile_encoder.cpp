#include <fcntl.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "sound_encoder.h"

namespace {
constexpr std::uint32_t kShortFramesBelow = 16384;

// The system's cause where there is one, else libsndfile's.
std::string Cause(SNDFILE* file) { return errno ? std::strerror(errno) : sf_strerror(file); }

class SndfileEncoder final : public SoundEncoder {
 public:
  explicit SndfileEncoder(SNDFILE* file) : file_(file) {}
  ~SndfileEncoder() override {
    if (file_) sf_close(file_);
  }

  bool Write(const std::int16_t* samples, std::size_t count, std::string& why) override {
    errno = 0;
    if (sf_writef_short(file_, samples, static_cast<sf_count_t>(count)) == static_cast<sf_count_t>(count)) return true;
    why = Cause(file_);
    return false;
  }

  bool Flush(std::string& why) override {
    errno = 0;
    // The length in the header of the kinds that say it; FLAC's header
    // goes out here before its first frame, so that a file killed before
    // any sample still opens, as a file of none.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (sf_error(file_) == SF_ERR_NO_ERROR) return true;
    why = Cause(file_);
    return false;
  }

  bool Finish(std::string& why) override {
    errno = 0;
    const int result = sf_close(file_);
    file_ = nullptr;
    if (result == 0) return true;
    why = errno ? std::strerror(errno) : sf_error_number(result);
    return false;
  }

 private:
  SNDFILE* file_;
};
}  // namespace

std::unique_ptr<SoundEncoder> MakeSndfileEncoder(int fd, int format, std::uint32_t rate, std::string& why) {
  // libsndfile closes the descriptor it is given, even when it refuses the
  // format: it gets a copy of its own (closed on exec, as fd is), and fd
  // stays ours to close once.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = format;
  errno = 0;
  SNDFILE* file = sf_open_fd(own, SFM_WRITE, &info, SF_TRUE);
  if (!file) {
    why = sf_strerror(nullptr);
    return nullptr;
  }
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && rate < kShortFramesBelow) {
    // FLAC holds a frame's samples until it is full: 4096 at its default
    // level, 1152 at level 2. Where 4096 samples are more than a quarter
    // of a second, the shorter frames keep what a crash loses under one.
    double level = 2.0 / 8;
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
  return std::make_unique<SndfileEncoder>(file);
}
