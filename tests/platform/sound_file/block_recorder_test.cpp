// The recorder on files made here: the blocks in the order they came, a new
// file at each rate change (on a free name), the queue dropping its oldest
// blocks when the writer is held up, names refused, and a file that opens
// while it is still being written. Its edges (a hard stop, a full disk, a
// failed close) are in recording_edges_test.cpp.
#include <sndfile.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "block_recorder.h"
#include "held_step.h"
#include "recorded_files.h"
#include "sound_file_writer.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;
using namespace recorded;

class BlockRecorderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Made()); }
  std::string In(const std::string& name) const { return folder.In(name); }
  TempFolder folder{"recorder"};
};

TEST_F(BlockRecorderTest, EveryBlockInTheOrderItCameInEachKind) {
  for (const char* name : {"a.wav", "a.flac", "a.aiff", "a.w64", "a.caf", "A.WAV"}) {
    SCOPED_TRACE(name);
    std::string error;
    std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In(name), 8000, error);
    ASSERT_TRUE(recorder) << error;
    for (std::uint64_t n = 0; n < 40; ++n) recorder->Take(CountingBlock(n).data(), 8000);
    const BlockRecorder::Status end = recorder->Finish();
    EXPECT_EQ(end.error, "");
    EXPECT_EQ(end.frames, 40 * kBlock);
    EXPECT_EQ(end.droppedBlocks, 0u);
    EXPECT_EQ(end.files, std::vector<std::string>{In(name)});
    const ReadBack back = Read(In(name));
    EXPECT_EQ(back.rate, 8000);
    ASSERT_NO_FATAL_FAILURE(ExpectBlocks(back.samples, 0, 40));
  }
  // Vorbis is lossy: its length only.
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("a.ogg"), 48000, error);
  ASSERT_TRUE(recorder) << error;
  for (std::uint64_t n = 0; n < 40; ++n) recorder->Take(CountingBlock(n).data(), 48000);
  EXPECT_EQ(recorder->Finish().frames, 40 * kBlock);
  EXPECT_EQ(Read(In("a.ogg")).samples.size(), 40 * kBlock);
}

TEST_F(BlockRecorderTest, ARateChangeGoesOnInANewFileOnAFreeName) {
  ASSERT_TRUE(std::ofstream(In("take-3.flac")) << "not ours");
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("take.flac"), 8000, error);
  ASSERT_TRUE(recorder) << error;
  std::uint64_t n = 0;
  for (; n < 10; ++n) recorder->Take(CountingBlock(n).data(), 8000);
  for (; n < 15; ++n) recorder->Take(CountingBlock(n).data(), 16000);
  for (; n < 18; ++n) recorder->Take(CountingBlock(n).data(), 8000);
  const BlockRecorder::Status end = recorder->Finish();
  EXPECT_EQ(end.error, "");
  EXPECT_EQ(end.frames, 18 * kBlock);
  ASSERT_EQ(end.files, (std::vector<std::string>{In("take.flac"), In("take-2.flac"), In("take-4.flac")}));
  const std::pair<int, std::uint64_t> expected[] = {{8000, 10}, {16000, 5}, {8000, 3}};
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(end.files[i]);
    const ReadBack back = Read(end.files[i]);
    EXPECT_EQ(back.rate, expected[i].first);
    ASSERT_NO_FATAL_FAILURE(ExpectBlocks(back.samples, first, expected[i].second));
    first += expected[i].second;
  }
  std::ifstream other(In("take-3.flac"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "not ours");
}

// A file that would pass what its header can say (4 GiB for WAV and AIFF,
// a few blocks here) goes on in the next, as at a rate change.
TEST_F(BlockRecorderTest, AFileAtItsLimitGoesOnInTheNext) {
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("long.wav"), 8000, error, {}, 10 * kBlock);
  ASSERT_TRUE(recorder) << error;
  for (std::uint64_t n = 0; n < 25; ++n) recorder->Take(CountingBlock(n).data(), 8000);
  const BlockRecorder::Status end = recorder->Finish();
  EXPECT_EQ(end.frames, 25 * kBlock);
  ASSERT_EQ(end.files, (std::vector<std::string>{In("long.wav"), In("long-2.wav"), In("long-3.wav")}));
  for (std::uint64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(end.files[i]);
    ASSERT_NO_FATAL_FAILURE(ExpectBlocks(Read(end.files[i]).samples, 10 * i, i < 2 ? 10 : 5));
  }
  // The kinds' own limits: under 4 GiB of samples where the header says
  // its size in 32 bits.
  for (const char* name : {"x.wav", "x.aiff", "x.flac", "x.w64", "x.caf"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(In(name), 48000, error);
    ASSERT_TRUE(writer) << error;
    const bool thirtyTwoBits = std::string(name) == "x.wav" || std::string(name) == "x.aiff";
    if (thirtyTwoBits) {
      EXPECT_LT(writer->FrameLimit() * 2, 1ull << 32);
      EXPECT_GT(writer->FrameLimit() * 2, (1ull << 32) - (4u << 20));
    } else {
      EXPECT_EQ(writer->FrameLimit(), UINT64_MAX);
    }
  }
}

// The writer held before its first batch, as a stalled disk would hold it.
using HeldWriter = HeldStep;

// The queue keeps the newest blocks it has room for, and counts what it
// dropped.
TEST_F(BlockRecorderTest, AFullQueueDropsItsOldestBlocksAndCountsThem) {
  HeldWriter held;
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("slow.wav"), 48000, error, held.Hook());
  ASSERT_TRUE(recorder) << error;
  const std::size_t capacity = recorder->Capacity();
  EXPECT_GE(capacity * kBlock, 10u * 48000);
  recorder->Take(CountingBlock(0).data(), 48000);
  ASSERT_TRUE(held.WaitEntered());
  // The writer holds block 0; the queue fills, then drops 100 blocks.
  for (std::uint64_t n = 1; n <= capacity + 100; ++n) recorder->Take(CountingBlock(n).data(), 48000);
  EXPECT_EQ(recorder->Now().droppedBlocks, 100u);
  held.Release();
  const BlockRecorder::Status end = recorder->Finish();
  EXPECT_EQ(end.droppedBlocks, 100u);
  EXPECT_EQ(end.frames, (capacity + 1) * kBlock);
  const ReadBack back = Read(In("slow.wav"));
  ASSERT_EQ(back.samples.size(), (capacity + 1) * kBlock);
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks({back.samples.begin(), back.samples.begin() + kBlock}, 0, 1));
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks({back.samples.begin() + kBlock, back.samples.end()}, 101, capacity));
}

// A rate change upwards while the disk is behind: the queue grows to ten
// seconds of the new rate and keeps what it held, in order.
TEST_F(BlockRecorderTest, AHigherRateGrowsTheQueueToTenSecondsOfIt) {
  HeldWriter held;
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("rise.wav"), 8000, error, held.Hook());
  ASSERT_TRUE(recorder) << error;
  recorder->Take(CountingBlock(0).data(), 8000);
  ASSERT_TRUE(held.WaitEntered());
  // Wrapped round the ring before the rise, so that its order is put to the test.
  const std::size_t before = recorder->Capacity();
  std::uint64_t n = 1;
  for (; n <= before + 50; ++n) recorder->Take(CountingBlock(n).data(), 8000);
  const std::uint64_t firstKept = n - before;
  recorder->Take(CountingBlock(n++).data(), 192000);
  const std::size_t grown = recorder->Capacity();
  EXPECT_GE(grown * kBlock, 10u * 192000);
  // Filled to the brim again: nothing more dropped.
  const std::uint64_t ofTheHigherRate = grown - before;
  for (std::uint64_t i = 1; i < ofTheHigherRate; ++i, ++n) recorder->Take(CountingBlock(n).data(), 192000);
  EXPECT_EQ(recorder->Now().droppedBlocks, 50u);
  held.Release();
  const BlockRecorder::Status end = recorder->Finish();
  ASSERT_EQ(end.files.size(), 2u);
  const ReadBack first = Read(end.files[0]), second = Read(end.files[1]);
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks({first.samples.begin(), first.samples.begin() + kBlock}, 0, 1));
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks({first.samples.begin() + kBlock, first.samples.end()}, firstKept, before));
  EXPECT_EQ(second.rate, 192000);
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks(second.samples, firstKept + before, ofTheHigherRate));
}

// A folder removed under the recording: the writing stops with why within
// a second or so, rather than going on into a file no one can open.
TEST_F(BlockRecorderTest, AFolderRemovedUnderTheRecordingStopsTheWriting) {
  fs::create_directory(In("takes"));
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("takes/gone.flac"), 8000, error);
  ASSERT_TRUE(recorder) << error;
  recorder->Take(CountingBlock(0).data(), 8000);
  fs::remove_all(In("takes"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::uint64_t n = 1; recorder->Now().error.empty() && std::chrono::steady_clock::now() < deadline; ++n) {
    recorder->Take(CountingBlock(n).data(), 8000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(recorder->Finish().error, In("takes/gone.flac") + ": is gone: it was removed, or its folder was");
}

TEST_F(BlockRecorderTest, ANameTakenOrOfNoKindIsRefusedAndNothingChanges) {
  ASSERT_TRUE(std::ofstream(In("there.wav")) << "the file before");
  fs::create_directory(In("folder.flac"));
  const struct {
    const char* name;
    const char* cause;
  } cases[] = {
      {"there.wav", "there.wav: cannot be recorded to: File exists"},
      {"folder.flac", "folder.flac: cannot be recorded to: File exists"},
      {"song.mp3", "song.mp3: names no kind of sound file to record (.flac, .wav, .ogg"},
      {"noextension", "noextension: names no kind of sound file to record"},
      {"missing/take.wav", "missing/take.wav: cannot be recorded to: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(BlockRecorder::Start(In(c.name), 8000, error), nullptr);
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
  std::ifstream there(In("there.wav"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(there), {}), "the file before");
  EXPECT_FALSE(fs::exists(In("song.mp3")));
}

TEST(RecordingNames, KindsByExtensionAndTheNumberedNames) {
  EXPECT_EQ(RecordingFormatFor("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(RecordingFormatFor("/x.y/a.Ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(RecordingFormatFor("a.aif"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  EXPECT_EQ(RecordingFormatFor("/x.wav/a"), std::nullopt);
  EXPECT_EQ(RecordingFormatFor("/x/.wav"), std::nullopt);
  EXPECT_EQ(NumberedRecordingName("/m/ormelin 2026-12-31 14-05-09.flac", 2), "/m/ormelin 2026-12-31 14-05-09-2.flac");
  EXPECT_EQ(NumberedRecordingName("/a.b/take.wav", 13), "/a.b/take-13.wav");
}

// While it is written, the file opens with every block up to the last
// second's sync.
TEST_F(BlockRecorderTest, TheFileOpensWhileItIsBeingWritten) {
  std::string error;
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(In("live.wav"), 8000, error);
  ASSERT_TRUE(recorder) << error;
  for (std::uint64_t n = 0; n < 30; ++n) recorder->Take(CountingBlock(n).data(), 8000);
  std::vector<std::int16_t> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((seen = Read(In("live.wav")).samples).size() < 30 * kBlock && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks(seen, 0, 30));
  recorder->Finish();
}
}  // namespace
