// The sound-file reader over any bytes, through libsndfile's virtual I/O:
// it opens them or names what is wrong in one line, and what it hands out
// keeps to its blocks: at most 1024 samples each, the rest silence, no more
// in all than the length it reported.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SoundFile::Opened opened = SoundFile::OpenBytes(std::span(data, size), "fuzz input");
  if (const auto* error = std::get_if<SoundFileError>(&opened)) {
    if (error->Message().find('\n') != std::string::npos) std::abort();
    return 0;
  }
  SoundFile& sound = *std::get<std::unique_ptr<SoundFile>>(opened);
  if (sound.Rate() == 0 || sound.Rate() > kHighestUsableRate || sound.Frames() <= 0) std::abort();
  const std::int64_t frames = sound.Frames();
  std::array<std::int16_t, kSoundFileBlock> block;
  std::int64_t total = 0;
  for (int n; (n = sound.ReadBlock(block)) > 0;) {
    if (n > kSoundFileBlock) std::abort();
    for (int i = n; i < kSoundFileBlock; ++i)
      if (block[i] != 0) std::abort();
    total += n;
    if (total > frames) std::abort();
  }
  return 0;
}
