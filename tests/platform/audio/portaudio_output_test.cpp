// The sound output on the scripted PortAudio: a stream whose close could
// not start, because the worker was still busy with the open that had just
// ended, is kept where its callback can reach it and closed on a later call.
#include <gtest/gtest.h>

#include <vector>

#include "held_step.h"
#include "playback_queue.h"
#include "portaudio_output.h"
#include "scripted_portaudio.h"
#include "wait_until.h"

namespace {
namespace spa = scripted_portaudio;

// The worker held at the end of an open.
using HeldOpen = HeldStep;

TEST(PortAudioOutputTest, AStreamWhoseCloseCouldNotStartIsKeptAndClosedLater) {
  spa::Reset();
  HeldOpen held;
  {
    PortAudioOutput output(held.Hook());
    EXPECT_EQ(output.Open(48000, false), nullptr);
    ASSERT_EVENTUALLY(held.Entered(), 10000);
    // Opened, with the worker still busy.
    ASSERT_NE(output.Opened(), nullptr);
    const std::shared_ptr<spa::Stream> stream = spa::Newest();
    ASSERT_TRUE(stream && stream->output && stream->Running());
    output.Close();
    held.Release();
    // Its callback still reaches what it plays from, until it is closed.
    std::vector<std::int16_t> played;
    EXPECT_TRUE(stream->Play(played));
    EXPECT_FALSE(stream->Closed());
    ASSERT_EVENTUALLY((output.Close(), stream->Closed()), 10000);
  }
  EXPECT_EQ(spa::Counts().initialised, 0);
  spa::Reset();
}

// A host that gives no time for a buffer (the scripted library gives none):
// its samples are heard the stream's reported latency after now (50 ms
// here), never at once, which would show each block before it is heard.
TEST(PortAudioOutputTest, ABufferWithNoTimeIsHeardTheStreamsLatencyLater) {
  spa::Reset();
  {
    PortAudioOutput output;
    const std::shared_ptr<PlaybackQueue> queue = output.Open(8000, true);
    ASSERT_NE(queue, nullptr);
    const std::vector<std::int16_t> block(1024, 5);
    ASSERT_TRUE(queue->Put(block.data()));
    const std::shared_ptr<spa::Stream> stream = spa::Newest();
    ASSERT_TRUE(stream);
    std::vector<std::int16_t> played;
    const auto before = PlaybackQueue::Clock::now();
    ASSERT_TRUE(stream->Play(played));
    const auto after = PlaybackQueue::Clock::now();
    EXPECT_EQ(played, block);
    const auto heard = queue->HeardAt(0);
    ASSERT_TRUE(heard);
    EXPECT_GE(*heard, before + std::chrono::milliseconds(50));
    EXPECT_LE(*heard, after + std::chrono::milliseconds(50));
  }
  spa::Reset();
}
}  // namespace
