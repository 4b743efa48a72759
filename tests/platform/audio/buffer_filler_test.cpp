// How the callback fills the buffers handed over: every frame received is
// in a buffer, dropped between buffers (counted in samples from where the
// last full buffer ended), or still waiting; a buffer holds one run of input.
#include "buffer_filler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace {
constexpr long long kNsPerFrame = 1000;  // 1 MHz: one frame a microsecond
constexpr long long kGapLimit = 600'000'000;
constexpr DWORD kBufferBytes = 16;       // 8 frames a buffer

class FillerTest : public testing::Test {
 protected:
  FillerTest() { filler.emplace(counts, kNsPerFrame, kGapLimit); }
  // Hands over one buffer, as added at time ns.
  BufferFiller::Slot* Hand(long long ns) {
    BufferFiller::Slot* slot = filler->FreeSlot();
    slot->data.assign(kBufferBytes, '\0');
    slot->length = kBufferBytes;
    slot->addedAtNs = ns;
    slot->header = &headers[next++ % 8];
    filler->Hand(slot);
    return slot;
  }
  // frames samples numbered on from the last, arriving at time ns.
  bool Receive(std::size_t frames, long long ns) {
    std::vector<std::int16_t> samples(frames);
    std::iota(samples.begin(), samples.end(), sample);
    sample += static_cast<std::int16_t>(frames);
    return filler->Receive(reinterpret_cast<const char*>(samples.data()), frames, ns);
  }
  // The samples of the next full buffer.
  std::vector<std::int16_t> Filled() {
    BufferFiller::Slot* slot = nullptr;
    if (!filler->TakeFilled(slot)) return {};
    slot->header = nullptr;  // free again
    const auto* s = reinterpret_cast<const std::int16_t*>(slot->data.data());
    return {s, s + slot->length / 2};
  }
  static std::vector<std::int16_t> Run(int from, int count) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(from));
    return v;
  }
  unsigned long long Dropped() const { return counts.droppedFrames.load(); }

  CaptureCounts counts;
  std::optional<BufferFiller> filler;
  WAVEHDR headers[8]{};
  int next = 0;
  std::int16_t sample = 0;
};

TEST_F(FillerTest, InputBetweenBuffersIsDroppedInSamplesFromWhereTheFullOneEnded) {
  struct Case {
    long long addedAfterNs;  // the next buffer, after the full one went back
    int dropped;             // frames
    bool filled;             // the next buffer full at the next callback
  };
  // 1000 ns a frame: a buffer added 3 us after is 3 frames late; no more
  // than has arrived is dropped.
  for (const Case c : {Case{0, 0, true}, Case{3000, 3, true}, Case{3999, 3, true}, Case{8000, 8, true},
                       Case{9000, 9, false}, Case{20000, 16, false}}) {
    SCOPED_TRACE(c.addedAfterNs);
    counts.droppedFrames = counts.filled = counts.receivedFrames = 0;
    filler.emplace(counts, kNsPerFrame, kGapLimit);
    sample = 0;
    Hand(0);
    // Frames 0 to 13 by t = 14 us: one buffer full, 6 waiting.
    EXPECT_TRUE(Receive(14, 14'000));
    EXPECT_EQ(Filled(), Run(0, 8));
    Hand(14'000 + c.addedAfterNs);
    // Frames 14 to 23 by t = 24 us.
    EXPECT_EQ(Receive(10, 24'000), c.filled);
    EXPECT_EQ(Dropped(), static_cast<unsigned long long>(c.dropped));
    if (c.filled) EXPECT_EQ(Filled(), Run(8 + c.dropped, 8));
    EXPECT_EQ(counts.receivedFrames.load(), 24u);
  }
}

// Over many buffers, each handed over a while after the last came back,
// the backlog does not grow: every frame is filled, dropped or waiting.
TEST_F(FillerTest, EveryFrameIsAccountedForAndTheBacklogDoesNotGrow) {
  long long now = 0;
  Hand(now);
  for (int i = 0; i < 1000; ++i) {
    now += 5000;  // 5 frames a callback, 5 us apart
    if (Receive(5, now)) {
      ASSERT_EQ(Filled().size(), 8u);
      Hand(now + 2000);  // 2 frames' time later
    }
  }
  const unsigned long long waiting = counts.receivedFrames - counts.filled * 8 - counts.droppedFrames;
  EXPECT_EQ(counts.receivedFrames.load(), 5000u);
  EXPECT_LT(waiting, 8u + 5u);
  EXPECT_GT(counts.droppedFrames.load(), 0u);
}

// A server that delivers its callbacks in pairs, the second while no buffer
// is held (PulseAudio's ALSA plugin does): the second is input between
// buffers, not a backlog for the next one, so every buffer starts within
// one callback of the newest input however long it runs.
TEST_F(FillerTest, CallbacksInPairsLeaveNoBacklog) {
  long long now = 0;
  Hand(now);
  for (int pair = 0; pair < 500; ++pair) {
    now += 16'000;
    const bool first = Receive(8, now);   // fills the buffer held
    const bool second = Receive(8, now + 100);  // no buffer: the next comes 1 us later
    ASSERT_TRUE(first);
    ASSERT_FALSE(second);
    const std::vector<std::int16_t> block = Filled();
    ASSERT_EQ(block.size(), 8u);
    if (pair > 0) ASSERT_EQ(block.front(), sample - 16) << "pair " << pair << ": the block lags the input";
    Hand(now + 1'000);
  }
  EXPECT_EQ(counts.receivedFrames.load(), counts.filled * 8 + counts.droppedFrames + 8);  // 8 waiting
}

// Input that stops for longer than the limit ends the run: the part block is
// dropped and the held buffer is filled again from the new input's start;
// so it is after a restart for a new stream, with no gap counted from the
// old stream's last buffer.
TEST_F(FillerTest, ABufferHoldsOneRunOfInput) {
  Hand(0);
  Receive(5, 1'000);
  EXPECT_FALSE(Receive(5, 1'000 + kGapLimit + 1));  // 5 old ones dropped, 5 new ones in
  EXPECT_EQ(Dropped(), 5u);
  EXPECT_TRUE(Receive(3, 2'000 + kGapLimit + 1));
  EXPECT_EQ(Filled(), Run(5, 8));

  Hand(3'000 + kGapLimit);
  Receive(3, 4'000 + kGapLimit);  // part block
  filler->Restart();
  EXPECT_EQ(Dropped(), 8u);
  EXPECT_EQ(filler->LastInputNs(), -1);
  sample = 100;
  EXPECT_TRUE(Receive(8, 1'000'000'000'000));
  EXPECT_EQ(Filled(), Run(100, 8));
  // Nothing held at the restart: the next buffer counts no gap from the
  // old stream's last full one.
  filler->Restart();
  Hand(2'000'000'000'000);
  sample = 200;
  EXPECT_TRUE(Receive(8, 2'000'000'000'001));
  EXPECT_EQ(Filled(), Run(200, 8));
  EXPECT_EQ(Dropped(), 8u);
}

// A pause shorter than the limit is not a new run.
TEST_F(FillerTest, AShortPauseKeepsThePartBlock) {
  Hand(0);
  Receive(5, 1'000);
  EXPECT_TRUE(Receive(3, 1'000 + kGapLimit));
  EXPECT_EQ(Filled(), Run(0, 8));
  EXPECT_EQ(Dropped(), 0u);
}
}  // namespace
