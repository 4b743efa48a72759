// How the input reaches the buffers handed over: every frame received is in
// a buffer while the program keeps up, however the callbacks come; the
// oldest goes once it falls behind by more than the bound; a buffer holds
// one run of input.
#include "buffer_filler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace {
constexpr std::size_t kBlockFrames = 1024;
constexpr long long kGapLimit = 600'000'000;

class FillerTest : public testing::Test {
 protected:
  void Make(std::size_t callbackFrames) {
    counts.droppedFrames = counts.filled = counts.receivedFrames = 0;
    filler.emplace(counts, kBlockFrames * 2, callbackFrames * 2, kGapLimit);
  }
  // frames samples numbered on from the last, arriving at time ns; whether
  // the reader is to be woken.
  bool Receive(std::size_t frames, long long ns) {
    std::vector<std::int16_t> samples(frames);
    std::iota(samples.begin(), samples.end(), sample);
    sample += static_cast<std::int16_t>(frames);
    return filler->Receive(reinterpret_cast<const char*>(samples.data()), frames, ns);
  }
  // As the window does: the header held is filled, goes back, and the next
  // one handed over is filled at once from what is kept, until nothing is
  // left for a whole one. Every block filled, in turn.
  std::vector<std::vector<std::int16_t>> Deliver() {
    std::vector<std::vector<std::int16_t>> blocks;
    std::vector<std::int16_t> header(kBlockFrames);
    while (filler->Fill(reinterpret_cast<char*>(header.data()), header.size() * 2)) blocks.push_back(header);
    return blocks;
  }
  static std::vector<std::int16_t> Run(int from, int count) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(from));
    return v;
  }
  unsigned long long Dropped() const { return counts.droppedFrames.load(); }

  CaptureCounts counts;
  std::optional<BufferFiller> filler;
  std::int16_t sample = 0;
};

// Callbacks that come one, two or four at a time (PulseAudio's ALSA plugin
// hands them over in pairs), of 256, 1024 and 4096 frames, with the window
// answering after each group: nothing falls between the buffers, and the
// window is woken once a block's worth.
TEST_F(FillerTest, EveryFrameReachesABlockWhileTheWindowKeepsUp) {
  struct Case {
    std::size_t frames, group;
  };
  for (const Case c : {Case{256, 1}, Case{256, 2}, Case{256, 4}, Case{1024, 1}, Case{1024, 2}, Case{4096, 1}}) {
    SCOPED_TRACE(testing::Message() << c.group << " x " << c.frames);
    Make(c.frames);
    sample = 0;
    long long now = 0;
    int wakes = 0, blockEnds = 0;
    std::vector<std::int16_t> recorded;
    for (int g = 0; g < 64; ++g) {
      for (std::size_t i = 0; i < c.group; ++i) {
        const std::size_t before = static_cast<std::size_t>(static_cast<std::uint16_t>(sample));
        blockEnds += (before + c.frames) / kBlockFrames != before / kBlockFrames;  // a callback that ends a block
        wakes += Receive(c.frames, now + static_cast<long long>(i) * 1000);
      }
      for (const auto& block : Deliver()) recorded.insert(recorded.end(), block.begin(), block.end());
      now += 50'000'000;
    }
    const std::size_t total = 64 * c.group * c.frames;
    EXPECT_EQ(Dropped(), 0u);
    EXPECT_EQ(counts.filled.load(), total / kBlockFrames);
    EXPECT_EQ(wakes, blockEnds);
    ASSERT_EQ(recorded.size(), total / kBlockFrames * kBlockFrames);
    EXPECT_EQ(recorded, Run(0, static_cast<int>(recorded.size())));
  }
}

// Four callbacks of a block at once (more than the window keeps up with):
// of what is kept beyond the buffer being filled, the bound stays, the
// oldest goes, counted; so the blocks stay close to the newest input.
TEST_F(FillerTest, BehindByMoreThanTheBoundTheOldestGoes) {
  Make(kBlockFrames);
  long long now = 0;
  for (int g = 0; g < 10; ++g) {
    const int start = sample;
    for (int i = 0; i < 4; ++i) Receive(kBlockFrames, now + i * 1000);
    const auto blocks = Deliver();
    ASSERT_EQ(blocks.size(), 2u);  // the one being filled and one block kept
    EXPECT_EQ(blocks[0], Run(start + 2 * 1024, 1024));
    EXPECT_EQ(blocks[1], Run(start + 3 * 1024, 1024));
    EXPECT_EQ(Dropped(), (g + 1) * 2048u);
    now += 50'000'000;
  }
  EXPECT_EQ(counts.receivedFrames.load(), counts.filled * kBlockFrames + Dropped());
}

// A window that does not come for longer than the driver's buffer holds:
// nothing it kept from before reaches a block afterwards, only new input.
TEST_F(FillerTest, AfterAStallOnlyNewInputReachesABlock) {
  Make(kBlockFrames);
  long long now = 0;
  for (int i = 0; i < 200; ++i, now += 1'000'000) Receive(kBlockFrames, now);  // 200 blocks, none taken
  EXPECT_TRUE(Deliver().empty()) << "old input reached a block";
  const int fresh = sample;
  Receive(kBlockFrames, now);
  const auto blocks = Deliver();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], Run(fresh, 1024));
  EXPECT_EQ(counts.receivedFrames.load(), counts.filled * kBlockFrames + Dropped());
}

// Input that stops for longer than the limit ends the run: the part block
// and what is kept go, and the next buffer is filled from the new input's
// start; so it is after a restart for a new stream. A shorter pause keeps
// the part block.
TEST_F(FillerTest, ABufferHoldsOneRunOfInput) {
  Make(256);
  Receive(256, 1'000);
  Receive(256, 1'000 + kGapLimit);  // a pause just within the limit
  Receive(1024, 2'000 + 2 * kGapLimit);  // longer: the 512 before it go
  auto blocks = Deliver();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], Run(512, 1024));
  EXPECT_EQ(Dropped(), 512u);

  Receive(1024 + 300, 3'000 + 2 * kGapLimit);  // a block kept and a part block
  filler->Restart();
  EXPECT_EQ(Dropped(), 512u + 1324u);
  EXPECT_EQ(filler->LastInputNs(), -1);
  EXPECT_TRUE(Deliver().empty());
  sample = 100;
  Receive(1024, 1'000'000'000'000);
  blocks = Deliver();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], Run(100, 1024));
  EXPECT_EQ(counts.receivedFrames.load(), counts.filled * kBlockFrames + Dropped());
}

// When the device is stopped, the buffer held takes the part block it has.
TEST_F(FillerTest, APartBlockGoesBackWithTheBufferHeldAtAStop) {
  Make(256);
  Receive(256, 1'000);
  Receive(256, 2'000);
  std::vector<std::int16_t> header(kBlockFrames, -1);
  EXPECT_FALSE(filler->Fill(reinterpret_cast<char*>(header.data()), header.size() * 2));
  ASSERT_EQ(filler->TakePart(reinterpret_cast<char*>(header.data()), header.size() * 2), 1024u);
  header.resize(512);
  EXPECT_EQ(header, Run(0, 512));
  EXPECT_EQ(Dropped(), 0u);
}
}  // namespace
