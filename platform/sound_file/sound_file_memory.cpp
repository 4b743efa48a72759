// The two sources: a descriptor, handed to libsndfile, and bytes in memory,
// read through libsndfile's virtual I/O.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sound_file_source.h"

namespace {
class DescriptorSource final : public SoundFileSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  ~DescriptorSource() override {
    if (fd_ >= 0) close(fd_);  // only when libsndfile never took it
  }
  SNDFILE* OpenWith(SF_INFO* info) override {
    SNDFILE* file = sf_open_fd(fd_, SFM_READ, info, SF_TRUE);
    // Taken either way: on success it is closed with the handle; on a
    // refusal libsndfile closes it itself.
    fd_ = -1;
    return file;
  }

 private:
  int fd_;
};

class BytesSource final : public SoundFileSource {
 public:
  explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  SNDFILE* OpenWith(SF_INFO* info) override {
    static SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    return sf_open_virtual(&io, SFM_READ, info, this);
  }

 private:
  static BytesSource& Of(void* user) { return *static_cast<BytesSource*>(user); }
  static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).bytes_.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    BytesSource& self = Of(user);
    const sf_count_t size = static_cast<sf_count_t>(self.bytes_.size());
    sf_count_t base = whence == SEEK_CUR ? self.at_ : whence == SEEK_END ? size : 0;
    // Anywhere from the start to the end; reading beyond the end gives nothing.
    if (offset > 0 && base > size - offset) return -1;
    const sf_count_t to = base + offset;
    if (to < 0 || to > size) return -1;
    self.at_ = to;
    return to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* user) {
    BytesSource& self = Of(user);
    if (count <= 0) return 0;
    const sf_count_t left = static_cast<sf_count_t>(self.bytes_.size()) - self.at_;
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(out, self.bytes_.data() + self.at_, static_cast<std::size_t>(n));
    self.at_ += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* user) { return Of(user).at_; }

  std::span<const std::uint8_t> bytes_;
  sf_count_t at_ = 0;
};
}  // namespace

std::unique_ptr<SoundFileSource> SoundFileSource::OfDescriptor(int fd) { return std::make_unique<DescriptorSource>(fd); }

std::unique_ptr<SoundFileSource> SoundFileSource::OfBytes(std::span<const std::uint8_t> bytes) {
  return std::make_unique<BytesSource>(bytes);
}
