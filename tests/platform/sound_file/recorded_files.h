// What the recorder's tests feed it and read back: blocks whose samples say
// where they came from, and a file read as a reader sees it.
#pragma once

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_recorder.h"

namespace recorded {
constexpr std::size_t kBlock = BlockRecorder::kBlock;

// Block n counts on from where block n - 1 ended (sample k of the
// recording is k mod 65536), so every sample says where it came from.
inline std::vector<std::int16_t> CountingBlock(std::uint64_t n) {
  std::vector<std::int16_t> block(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) block[i] = static_cast<std::int16_t>((n * kBlock + i) & 0xFFFF);
  return block;
}

struct ReadBack {
  bool opened = false;
  int rate = 0;
  std::int64_t headerFrames = 0;  // the length the file says it has
  std::vector<std::int16_t> samples;
  std::string error;  // what the decoder met, if anything
};
inline ReadBack Read(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ReadBack back;
  if (!file) {
    back.error = sf_strerror(nullptr);
    return back;
  }
  back.opened = true;
  back.rate = info.samplerate;
  back.headerFrames = info.frames;
  std::int16_t chunk[4096];
  for (sf_count_t got; (got = sf_readf_short(file, chunk, 4096)) > 0;) back.samples.insert(back.samples.end(), chunk, chunk + got);
  if (sf_error(file) != SF_ERR_NO_ERROR) back.error = sf_strerror(file);
  sf_close(file);
  return back;
}

// Checks that samples are blocks first, first + 1, ... of the counting input.
inline void ExpectBlocks(const std::vector<std::int16_t>& samples, std::uint64_t first, std::uint64_t count) {
  ASSERT_EQ(samples.size(), count * kBlock);
  for (std::uint64_t b = 0; b < count; ++b) {
    const std::vector<std::int16_t> block = CountingBlock(first + b);
    for (std::size_t i = 0; i < kBlock; ++i)
      ASSERT_EQ(samples[b * kBlock + i], block[i]) << "block " << b << ", sample " << i;
  }
}
}  // namespace recorded
