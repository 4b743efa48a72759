// A recording heard: the file device on a scripted output stream (the test
// plays its buffers, saying when each reaches the output) and a clock of the
// test's own. Blocks are given to the window once their last sample has
// been heard, by the output's clock with its latency; a pause stops the
// sound and the blocks together; jumps near the start and the end and past
// them; the loop's join; the output lost and back.
#include <algorithm>

#include "block_schedule.h"
#include "file_device_fixture.h"
#include "playback_queue.h"

namespace {
using namespace file_device;
using std::chrono::milliseconds;

// An output the test plays by hand: each Play is one buffer of the stream's
// callback, with the latency the stream reports for it.
class ScriptedOutput : public SoundOutput {
 public:
  // A try that does not wait finds its stream by the next look.
  std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate, bool wait) override {
    ++opens;
    if (!answers) return nullptr;
    queue = std::make_shared<PlaybackQueue>(rate);
    if (wait) return queue;
    ready = true;
    return nullptr;
  }
  std::shared_ptr<PlaybackQueue> Opened() override { return std::exchange(ready, false) ? queue : nullptr; }
  void Close() override {
    ++closes;
    queue.reset();
  }
  // One buffer of frames, played at now, reaching the output latency later.
  std::vector<std::int16_t> Play(Clock::time_point now, std::size_t frames = 1024, double latency = 0.030) {
    std::vector<std::int16_t> out(frames, -1);
    if (queue) queue->Play(out.data(), frames, 1000.0, 1000.0 + latency, now);
    return out;
  }

  bool answers = true, ready = false;
  int opens = 0, closes = 0;
  std::shared_ptr<PlaybackQueue> queue;
};

class FilePlaybackTest : public FileWaveInTest {
 protected:
  // When the sample that a buffer played at playedAt holds at offset is
  // heard, as the queue works it out.
  static Clock::time_point Heard(Clock::time_point playedAt, std::size_t offset, std::uint32_t rate,
                                 double latency = 0.030) {
    return playedAt + nanoseconds(static_cast<std::int64_t>(latency * 1e9)) +
           nanoseconds(static_cast<std::int64_t>(offset) * 1'000'000'000 / rate);
  }
  // Hands over the header the window would, and waits for the next message.
  void Next() {
    HandOver(given_.size() % 2);
    ASSERT_NO_FATAL_FAILURE(WaitFor(given_.size() + 1));
  }
  ScriptedOutput output;
};

TEST_F(FilePlaybackTest, ABlockIsGivenOnceItsLastSampleHasReachedTheOutputNeverBefore) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(20 * 1024, 48000), 48000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(output.opens, 1);
  EXPECT_TRUE(device->Audible());
  // Nothing is shown before the output has played it.
  now += milliseconds(100);
  Settle();
  EXPECT_TRUE(given_.empty());

  const Clock::time_point played = now;
  EXPECT_EQ(output.Play(played), Counting(0, 1024));
  now = Heard(played, 1023, 48000) - nanoseconds(1);
  Settle();
  EXPECT_TRUE(given_.empty()) << "a block shown before its last sample is heard";
  now = Heard(played, 1023, 48000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));
  EXPECT_EQ(given_[0].samples, Counting(0, 1024));

  // Block 1 has not been played yet: however late it is, it waits for the
  // sound (within the output's watch).
  HandOver(1);
  now += milliseconds(400);
  Settle();
  EXPECT_EQ(given_.size(), 1u);
  // A buffer of 441 frames (a stream's own size), then the rest: block 1's
  // last sample is in the second.
  const Clock::time_point first = now;
  EXPECT_EQ(output.Play(first, 441), Counting(1024, 441));
  now += milliseconds(9);
  Settle();
  EXPECT_EQ(given_.size(), 1u);
  const Clock::time_point second = now;
  EXPECT_EQ(output.Play(second, 1024, 0.045), Counting(1024 + 441, 1024));
  now = Heard(second, 1023 - 441, 48000, 0.045);
  ASSERT_NO_FATAL_FAILURE(WaitFor(2));
  EXPECT_EQ(given_[1].samples, Counting(1024, 1024));
}

// The end of a recording heard comes when the block after its last would
// have been heard: not a block early, while the last one still sounds.
TEST_F(FilePlaybackTest, TheEndComesABlockAfterTheLastBlockIsHeardNotBefore) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(2 * 1024, 48000), 48000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  for (std::size_t b = 0; b < 2; ++b) {
    Settle();  // the reader's blocks into the output's queue
    const Clock::time_point played = now;
    ASSERT_EQ(output.Play(played), Counting(b * 1024, 1024));
    now = Heard(played, 1023, 48000);
    ASSERT_NO_FATAL_FAILURE(WaitFor(b + 1));
    HandOver((b + 1) % 2);
  }
  const Clock::time_point lastHeard = now;
  now = lastHeard + BlockSchedule::Span(1, 48000) - nanoseconds(1);
  Settle();
  EXPECT_EQ(given_.size(), 2u) << "the end came before the next block would have been heard";
  now = lastHeard + BlockSchedule::Span(1, 48000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(3));
  EXPECT_EQ(given_.back().msg, MM_WIM_INPUTENDED);
}

// A new stream that takes its first buffers at once and then stalls while
// the server links it (PulseAudio's, for over a second): the times those
// buffers were given are not kept, the blocks wait for the stream to go on,
// and its next buffer times them afresh. Nor is the output lost meanwhile.
TEST_F(FilePlaybackTest, AStreamThatStallsAfterItsFirstBuffersHoldsTheBlocksUntilItPlays) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(20 * 1024, 48000), 48000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  Settle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(output.Play(now, 1024, 0.042), Counting(i * 1024, 1024)) << i;
  now += milliseconds(200);
  Settle();
  now += milliseconds(1400);
  Settle();
  EXPECT_TRUE(given_.empty()) << "a block shown while the stream had not played it";
  EXPECT_EQ(output.closes, 0);
  const Clock::time_point resumed = now;
  EXPECT_EQ(output.Play(resumed, 1024, 0.042), Counting(3 * 1024, 1024));
  // Block 0 ends 2049 samples before this buffer's first reaches the output.
  now = Heard(resumed, 0, 48000, 0.042) - nanoseconds(2049LL * 1'000'000'000 / 48000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));
  EXPECT_EQ(given_[0].samples, Counting(0, 1024));
}

TEST_F(FilePlaybackTest, APauseStopsTheSoundAndTheBlocksTogetherAndResumesWithNoGap) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(20 * 1024, 8000), 8000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  Settle();
  output.Play(now);
  now = Heard(now, 1023, 8000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));

  device->SetPlaybackPaused(true);
  EXPECT_TRUE(device->PlaybackPaused());
  HandOver(1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(output.Play(now), std::vector<std::int16_t>(1024, 0)) << "sound while paused";
    now += milliseconds(128);
    Settle();
  }
  EXPECT_EQ(given_.size(), 1u) << "a block while paused";
  device->SetPlaybackPaused(false);
  const Clock::time_point played = now;
  EXPECT_EQ(output.Play(played), Counting(1024, 1024));
  now = Heard(played, 1023, 8000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(2));
  EXPECT_EQ(given_[1].samples, Counting(1024, 1024));
}

// Jumps on a recording at 1000 Hz, 30 s long (sample n is n): each jump's
// next buffer and next block start at the new place, clamped at the start
// and the end; past the end it ends, and a jump back plays it again.
TEST_F(FilePlaybackTest, AJumpIsHeardAndShownFromTheNewPlaceAtOnceWithinTheStartAndTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(30000, 1000), 1000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  Settle();
  output.Play(now);
  now = Heard(now, 1023, 1000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));
  EXPECT_EQ(device->Position(), 1024);

  struct Jump {
    std::int64_t to;
    std::int64_t from;  // where the sound and the next block start
  };
  const Jump jumps[] = {{1024 + 5000, 6024}, {6024 + 1024 - 60000, 0}, {20000, 20000}, {28975, 28975}};
  for (const Jump& jump : jumps) {
    SCOPED_TRACE(jump.to);
    device->Seek(jump.to);
    EXPECT_EQ(device->Position(), jump.from);
    HandOver(given_.size() % 2);
    Settle();
    const Clock::time_point played = now;
    std::vector<std::int16_t> want = Counting(static_cast<int>(jump.from), std::min<int>(1024, 30000 - jump.from));
    want.resize(1024, 0);
    ASSERT_EQ(output.Play(played), want);
    now = Heard(played, 1023, 1000);
    ASSERT_NO_FATAL_FAILURE(WaitFor(given_.size() + 1));
    EXPECT_EQ(given_.back().samples, want);
  }
  // Past the end: the recording ends, as at its end.
  device->Seek(device->Position() + 60000);
  EXPECT_EQ(device->Position(), 30000);
  output.Play(now);
  Settle();
  ASSERT_EQ(given_.back().msg, MM_WIM_INPUTENDED);
  // A jump back after the end plays it again.
  device->Seek(25000);
  QCoreApplication::processEvents();
  ASSERT_EQ(given_.back().msg, MM_WIM_INPUTBACK);
  const std::size_t before = given_.size();
  HandOver(given_.size() % 2);
  Settle();
  const Clock::time_point played = now;
  ASSERT_EQ(output.Play(played), Counting(25000, 1024));
  now = Heard(played, 1023, 1000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(before + 1));
  EXPECT_EQ(given_.back().samples, Counting(25000, 1024));
}

TEST_F(FilePlaybackTest, LoopingTheEndJoinsTheStartWithNoGapInTheSoundAndTheBlocksAndAJumpPastTheEndWraps) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(1536, 8000), 8000, true, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  Settle();
  std::vector<std::int16_t> heard, shown;
  for (int block = 0; block < 5; ++block) {
    const Clock::time_point played = now;
    const auto out = output.Play(played);
    heard.insert(heard.end(), out.begin(), out.end());
    now = Heard(played, 1023, 8000);
    if (block > 0) HandOver(block % 2);
    ASSERT_NO_FATAL_FAILURE(WaitFor(block + 1));
    shown.insert(shown.end(), given_.back().samples.begin(), given_.back().samples.end());
  }
  for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<std::int16_t>(i % 1536)) << i;
  EXPECT_EQ(shown, heard);
  device->Seek(1536 * 3 + 100);
  EXPECT_EQ(device->Position(), 100);
}

// The output stops calling back (its server went away): the blocks go on
// on the steady clock from the last one heard, none lost or twice; the
// output is tried once a second; when it answers, the sound goes on from
// the next block the views have not had.
TEST_F(FilePlaybackTest, AnOutputLostGoesOnSilentlyAndTheSoundComesBackWhenItAnswers) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(100 * 1024, 8000), 8000, false, &output));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  Settle();
  const Clock::time_point played = now;
  output.Play(played);
  now = Heard(played, 1023, 8000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));

  // Past a new stream's first 3 s, 600 ms without a callback is a loss.
  output.answers = false;
  now = played + milliseconds(2900);
  output.Play(now);
  now += milliseconds(599);
  Settle();
  EXPECT_EQ(output.closes, 0);
  now += milliseconds(2);
  Settle();
  EXPECT_EQ(output.closes, 1);
  EXPECT_FALSE(device->Audible());
  // Silently, a block every 128 ms, the next ones in order.
  int block = 1;
  for (; block < 20; ++block) {
    Next();
    ASSERT_EQ(given_.back().samples, Counting(block * 1024, 1024)) << block;
    now += milliseconds(128);
  }
  EXPECT_GE(output.opens, 2) << "not tried again";
  EXPECT_EQ(output.queue, nullptr);

  output.answers = true;
  now += std::chrono::seconds(1);
  Settle();
  ASSERT_TRUE(device->Audible());
  // The sound goes on with the next block the views have not had.
  const int next = static_cast<int>(given_.size());
  EXPECT_EQ(next, block);
  const Clock::time_point back = now;
  EXPECT_EQ(output.Play(back), Counting(next * 1024, 1024));
  now = Heard(back, 1023, 8000);
  Next();
  EXPECT_EQ(given_.back().samples, Counting(next * 1024, 1024));
}

TEST(PlaybackQueue, ASampleAfterAGapInTheSoundIsNeverTimedBeforeItIsHeard) {
  PlaybackQueue queue(1000);
  std::vector<std::int16_t> block(1024, 7), out(1024);
  ASSERT_TRUE(queue.Put(block.data()));
  const Clock::time_point start{std::chrono::seconds(10)};
  EXPECT_EQ(queue.HeardAt(0), std::nullopt) << "timed before it was played";
  queue.Play(out.data(), 512, 0, 0.1, start);
  EXPECT_EQ(queue.HeardAt(0), start + milliseconds(100));
  EXPECT_EQ(queue.HeardAt(511), start + milliseconds(100) + milliseconds(511));
  EXPECT_EQ(queue.HeardAt(512), std::nullopt) << "a sample not yet played has no time";
  // Paused for a buffer, then the rest: the later buffer times the earlier
  // samples later than they were, never earlier.
  queue.SetPaused(true);
  queue.Play(out.data(), 512, 0.512, 0.612, start + milliseconds(512));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 512, [](std::int16_t v) { return v == 0; }));
  queue.SetPaused(false);
  queue.Play(out.data(), 512, 1.024, 1.124, start + milliseconds(1024));
  EXPECT_EQ(queue.HeardAt(512), start + milliseconds(1124));
  EXPECT_GE(*queue.HeardAt(0), start + milliseconds(100));
  // After a flush nothing has a time until what comes after it is played.
  queue.Flush();
  EXPECT_EQ(queue.HeardAt(512), std::nullopt);
}

// Where the output refuses the recording's rate, it plays at a whole
// fraction of it: each frame the mean of the samples it stands for, across
// blocks and buffers, and the samples still timed at the recording's rate.
TEST(PlaybackQueue, AtAFractionOfTheRateEachFrameIsTheMeanOfItsSamples) {
  PlaybackQueue queue(768000, 2);
  std::vector<std::int16_t> block(1024);
  for (int i = 0; i < 1024; ++i) block[i] = static_cast<std::int16_t>(i * 2);
  ASSERT_TRUE(queue.Put(block.data()));
  ASSERT_TRUE(queue.Put(block.data()));
  const Clock::time_point start{std::chrono::seconds(10)};
  std::vector<std::int16_t> out(700);
  queue.Play(out.data(), 700, 0, 0.01, start);
  for (int f = 0; f < 512; ++f) ASSERT_EQ(out[f], 4 * f + 1) << f;
  for (int f = 512; f < 700; ++f) ASSERT_EQ(out[f], 4 * (f - 512) + 1) << f;
  // Sample 1024 (the second block's first) is frame 512: 1024 samples of
  // the recording's rate after the first.
  EXPECT_EQ(queue.HeardAt(1024), start + milliseconds(10) + nanoseconds(1024LL * 1'000'000'000 / 768000));
  EXPECT_EQ(queue.HeardAt(1400), std::nullopt);
}

// A jump at a fraction of the rate: the frame that the samples before it
// had begun is dropped, and the first frame after it is made of the new
// place's samples alone.
TEST(PlaybackQueue, AtAFractionOfTheRateAJumpStartsAFreshFrame) {
  PlaybackQueue queue(768000, 3);
  const std::vector<std::int16_t> before(1024, 3000), after(1024, -3000);
  ASSERT_TRUE(queue.Put(before.data()));
  const Clock::time_point start{std::chrono::seconds(10)};
  std::vector<std::int16_t> out(342);
  // 1024 samples make 341 frames and one sample over, which waits for more.
  queue.Play(out.data(), 342, 0, 0.01, start);
  ASSERT_EQ(out[340], 3000);
  queue.Flush();
  ASSERT_TRUE(queue.Put(after.data()));
  queue.Play(out.data(), 2, 0.01, 0.02, start + milliseconds(10));
  EXPECT_EQ(out[0], -3000) << "a frame mixed samples from before the jump";
  EXPECT_EQ(out[1], -3000);
}
}  // namespace
