// The period asked of the sound server for the stream: one block at every
// rate, so that the audio side wakes once a block; and how long a stream may
// stay silent before its input counts as lost, which grows at the rates
// where a block takes longer.
#include <gtest/gtest.h>

#include "portaudio_driver.h"

namespace {
TEST(StreamPeriod, OneBlockAtEveryRateAndTheQuietLimitCoversTwoAndAHalfPeriods) {
  struct Case {
    unsigned long rate;
    long long quietMs;
  };
  for (const Case c : {Case{6000, 600}, Case{8000, 600}, Case{11025, 600}, Case{22050, 600}, Case{48000, 600},
                       Case{96000, 600}, Case{192000, 600}, Case{4000, 640}, Case{1000, 2560}, Case{1, 2'560'000}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(PortAudioDriver::CallbackFrames(c.rate), 1024u);
    EXPECT_EQ(PortAudioDriver::QuietLimitNs(c.rate), c.quietMs * 1'000'000);
  }
}
}  // namespace
