// A recording as the wave-input device, on a clock of the test's own: the
// due times of the blocks and that they do not drift, a late wake-up giving
// what is due in order, the part block, the end, the loop with no gap, and
// the file's rate as the only format.
#include <numeric>

#include "file_device_fixture.h"

namespace {
using namespace file_device;

TEST(BlockSchedule, BlockNIsDueAtNTimes1024OverTheRateFromTheStartWithNoDrift) {
  const Clock::time_point start{std::chrono::seconds(1000)};
  for (std::uint32_t rate : {48000u, 44100u, 32075u, 6000u, 1u, 768000u}) {
    SCOPED_TRACE(rate);
    const BlockSchedule schedule(start, rate);
    EXPECT_EQ(schedule.Due(0), start);
    // Ten minutes and more: exact to the nanosecond below (rounded down),
    // however far from the start.
    for (std::uint64_t n : {1ull, 2ull, 3ull, 28125ull, 1'000'000ull, 10'000'000ull}) {
      const long double exact = static_cast<long double>(n) * 1024.0L * 1e9L / rate;
      if (exact > 1e18L) continue;  // past the clock's range (centuries)
      const long double got = static_cast<long double>((schedule.Due(n) - start).count());
      EXPECT_LE(got, exact) << n;
      EXPECT_GT(got, exact - 1.0L) << n;
    }
    // Which blocks are due, at and around each due time.
    for (std::uint64_t n : {0ull, 1ull, 7ull, 28124ull}) {
      EXPECT_EQ(schedule.DueBy(schedule.Due(n)), n + 1) << n;
      EXPECT_EQ(schedule.DueBy(schedule.Due(n + 1) - nanoseconds(1)), n + 1) << n;
    }
    EXPECT_EQ(schedule.DueBy(start - nanoseconds(1)), 0u);
  }
  // Whole seconds where 1024 blocks' samples make them: no rounding at all.
  EXPECT_EQ(BlockSchedule(start, 48000).Due(28125) - start, std::chrono::seconds(600));
  EXPECT_EQ(BlockSchedule(start, 44100).Due(44100) - start, std::chrono::seconds(1024));
}

TEST_F(FileWaveInTest, BlocksComeAtTheFilesPaceAndALateWakeUpGivesWhatIsDueInOrder) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(10 * 1024, 8000), 8000, false));
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  const BlockSchedule schedule(now, 8000);
  ASSERT_NO_FATAL_FAILURE(WaitFor(1));  // block 0 is due at the start
  EXPECT_EQ(given_[0].header, &headers[0]);
  EXPECT_EQ(given_[0].samples, Counting(0, 1024));
  EXPECT_EQ(headers[0].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);

  // Block 1 waits for its time, a header handed over or not.
  HandOver(1);
  EXPECT_EQ(device->NextDue(), schedule.Due(1));
  now = schedule.Due(1) - nanoseconds(1);
  Settle();
  EXPECT_EQ(given_.size(), 1u);
  now = schedule.Due(1);
  ASSERT_NO_FATAL_FAILURE(WaitFor(2));
  EXPECT_EQ(given_[1].samples, Counting(1024, 1024));

  // Woken late, four blocks after their time: each header handed over is
  // filled at once with the next, in order, until what is due is given.
  now = schedule.Due(5) + std::chrono::milliseconds(3);
  for (int i = 0; i < 4; ++i) {
    HandOver(i % 2);
    ASSERT_NO_FATAL_FAILURE(WaitFor(3 + i));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(given_[2 + i].samples, Counting((2 + i) * 1024, 1024)) << i;
  HandOver(0);
  Settle();
  EXPECT_EQ(given_.size(), 6u);  // block 6 is not due yet
  EXPECT_EQ(device->NextDue(), schedule.Due(6));
}

TEST_F(FileWaveInTest, ThePartBlockIsPaddedWithSilenceAndTheEndComesWhenTheNextBlockWouldHave) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(2 * 1024 + 300, 6000), 6000, false));
  const BlockSchedule schedule(now, 6000);
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  for (int block = 0; block < 3; ++block) {
    now = schedule.Due(block);
    if (block > 0) HandOver(block % 2);
    ASSERT_NO_FATAL_FAILURE(WaitFor(block + 1));
  }
  std::vector<std::int16_t> part = Counting(2048, 300);
  part.resize(1024, 0);
  EXPECT_EQ(given_[2].samples, part);
  // The end, at block 3's time, with a header held or not.
  HandOver(1);
  now = schedule.Due(3) - nanoseconds(1);
  Settle();
  EXPECT_EQ(given_.size(), 3u);
  now = schedule.Due(3);
  ASSERT_NO_FATAL_FAILURE(WaitFor(4));
  EXPECT_EQ(given_[3].msg, MM_WIM_INPUTENDED);
  EXPECT_EQ(device->NextDue(), std::nullopt);
  // Nothing after it; the header held comes back empty at the reset.
  now += std::chrono::seconds(10);
  Settle();
  EXPECT_EQ(given_.size(), 4u);
  ASSERT_EQ(device->Reset(handle), MMSYSERR_NOERROR);
  QCoreApplication::processEvents();
  ASSERT_EQ(given_.size(), 5u);
  EXPECT_EQ(given_[4].header, &headers[1]);
  EXPECT_TRUE(given_[4].samples.empty());
}

TEST_F(FileWaveInTest, LoopingStartsAgainFromTheFirstSampleWithNoGapAndNeverEnds) {
  ASSERT_NO_FATAL_FAILURE(Open(CountingWav(1536, 8000), 8000, true));
  const BlockSchedule schedule(now, 8000);
  HandOver(0);
  ASSERT_EQ(device->Start(handle), MMSYSERR_NOERROR);
  std::vector<std::int16_t> played;
  for (int block = 0; block < 7; ++block) {
    now = schedule.Due(block);
    if (block > 0) HandOver(block % 2);
    ASSERT_NO_FATAL_FAILURE(WaitFor(block + 1));
    ASSERT_EQ(given_.back().msg, MM_WIM_DATA);
    played.insert(played.end(), given_.back().samples.begin(), given_.back().samples.end());
  }
  ASSERT_EQ(played.size(), 7u * 1024);
  for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], static_cast<std::int16_t>(i % 1536)) << i;
}

TEST_F(FileWaveInTest, TheFilesRateIsTheOnlyFormat) {
  bytes = CountingWav(100, 22050);
  SoundFile::Opened opened = SoundFile::OpenBytes(bytes, "counting.wav");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SoundFile>>(opened));
  FileWaveInDriver fixed(std::move(std::get<std::unique_ptr<SoundFile>>(opened)), false);
  EXPECT_EQ(fixed.Rate(), 22050u);
  EXPECT_EQ(fixed.GetNumDevs(), 1u);
  const PCMWAVEFORMAT ours{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
  PCMWAVEFORMAT other = ours;
  other.nSamplesPerSec = 48000;
  EXPECT_EQ(fixed.Query(0, ours), MMSYSERR_NOERROR);
  EXPECT_EQ(fixed.Query(0, other), WAVERR_BADFORMAT);
  EXPECT_EQ(fixed.Query(1, ours), MMSYSERR_BADDEVICEID);
  HWAVEIN h = 0;
  EXPECT_EQ(fixed.Open(&h, 0, other, &window), WAVERR_BADFORMAT);
  ASSERT_EQ(fixed.Open(&h, 0, ours, &window), MMSYSERR_NOERROR);
  EXPECT_EQ(fixed.Close(h), MMSYSERR_NOERROR);
}
}  // namespace
