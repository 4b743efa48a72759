#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "sound_encoder.h"

namespace {
// libsndfile's own default for Vorbis, so that the files are as before.
constexpr float kQuality = 0.4f;

class VorbisEncoder final : public SoundEncoder {
 public:
  explicit VorbisEncoder(int fd) : fd_(fd) {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~VorbisEncoder() override {
    if (streaming_) {
      ogg_stream_clear(&stream_);
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }

  bool Start(std::uint32_t rate, std::string& why) {
    if (vorbis_encode_init_vbr(&info_, 1, static_cast<long>(rate), kQuality) != 0) {
      why = "Ogg Vorbis cannot be made at " + std::to_string(rate) + " Hz";
      return false;
    }
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, static_cast<int>(std::random_device{}() & 0x7FFFFFFF));
    streaming_ = true;
    ogg_packet identity, comments, books;
    vorbis_analysis_headerout(&dsp_, &comment_, &identity, &comments, &books);
    ogg_stream_packetin(&stream_, &identity);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &books);
    // The headers on pages of their own, before any sound, as the format asks.
    return Pages(ogg_stream_flush, why);
  }

  bool Write(const std::int16_t* samples, std::size_t count, std::string& why) override {
    if (failed_) return Failed(why);
    float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) buffer[0][i] = samples[i] / 32768.0f;
    vorbis_analysis_wrote(&dsp_, static_cast<int>(count));
    return Encode(why);
  }

  // Every packet encoded goes out now, on a page cut short where need be:
  // the encoder still holds its look-ahead (under 2048 samples).
  bool Flush(std::string& why) override { return failed_ ? Failed(why) : Pages(ogg_stream_flush, why); }

  bool Finish(std::string& why) override {
    if (failed_) return Failed(why);
    vorbis_analysis_wrote(&dsp_, 0);  // the end of the stream
    return Encode(why) && Pages(ogg_stream_flush, why);
  }

 private:
  // The blocks the encoder can make, their packets into the stream and its
  // full pages out.
  bool Encode(std::string& why) {
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) ogg_stream_packetin(&stream_, &packet);
    }
    return Pages(ogg_stream_pageout, why);
  }

  bool Pages(int (*next)(ogg_stream_state*, ogg_page*), std::string& why) {
    ogg_page page;
    while (next(&stream_, &page) != 0)
      if (!Put(page.header, page.header_len) || !Put(page.body, page.body_len)) return Failed(why);
    return true;
  }

  bool Put(const unsigned char* bytes, long size) {
    while (size > 0) {
      const ssize_t written = write(fd_, bytes, static_cast<std::size_t>(size));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : ENOSPC;
        failed_ = true;
        return false;
      }
      bytes += written;
      size -= written;
    }
    return true;
  }

  bool Failed(std::string& why) const {
    why = std::strerror(error_);
    return false;
  }

  int fd_;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool streaming_ = false;
  bool failed_ = false;
  int error_ = 0;
};
}  // namespace

std::unique_ptr<SoundEncoder> MakeVorbisEncoder(int fd, std::uint32_t rate, std::string& why) {
  auto encoder = std::make_unique<VorbisEncoder>(fd);
  if (!encoder->Start(rate, why)) return nullptr;
  return encoder;
}
