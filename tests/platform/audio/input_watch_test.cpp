// The PortAudio driver keeping the input, on the scripted stand-in of the
// library and the test's clock: a stream the library ends and one that
// goes quiet are told as lost (the first at once, the second after the
// quiet limit and not before), the input is opened again from the first
// round on and once a round after, a stream opened again is live, and the
// return is told once, before its first block.
#include "driver_fixture.h"

namespace {
constexpr long long kMs = 1'000'000;

class InputWatchTest : public DriverTest {
 protected:
  // Starts at rate and records the first blocks, each handed over before
  // the next comes, as on a machine with time to spare.
  void Record(DWORD r, int blocks = 2) {
    ASSERT_NO_FATAL_FAILURE(Start(r));
    for (int i = 1; i <= blocks; ++i) {
      ASSERT_TRUE(Input(1024));
      ASSERT_NO_FATAL_FAILURE(WaitForReceived(static_cast<std::size_t>(i)));
    }
  }
  // The library ends the stream; the driver looks at it at once: a round
  // is due within a millisecond once its wake-up has been handled.
  void EndStream() {
    stream->End();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const long long due = clock.NextDueInNs();
          return due >= 0 && due <= kMs;
        },
        10000))
        << "no round due at once after the stream ended; the next falls due in " << clock.NextDueInNs() / kMs
        << " ms";
    Pass(1);
  }
  // Moves the clock on a millisecond at a time until the stand-in has seen
  // opens calls to open a stream; how many milliseconds that took (-1:
  // not within limitMs).
  long long MsUntilOpens(int opens, long long limitMs) {
    for (long long ms = 0; ms <= limitMs; ++ms) {
      if (spa::Counts().open >= opens) return ms;
      Pass(1);
    }
    return -1;
  }
};

// Closing the device then (the window closed while the input is gone)
// makes no call on the stream that is closed already.
TEST_F(InputWatchTest, AStreamTheLibraryEndsIsToldLostAtOnceAndClosed) {
  ASSERT_NO_FATAL_FAILURE(Record(48000));
  ASSERT_NO_FATAL_FAILURE(EndStream());
  EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WIM_DATA, MM_WIM_DATA, MM_WIM_INPUTLOST}));
  EXPECT_TRUE(stream->Closed());
  const spa::CallCounts before = spa::Counts();
  handBack = false;
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  for (WAVEHDR& h : headers) ASSERT_EQ(waveInUnprepareHeader(handle, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  handle = 0;
  EXPECT_EQ(spa::Counts().abort, before.abort);
  EXPECT_EQ(spa::Counts().close, before.close);
}

// A stream that runs but brings nothing: lost after the quiet limit from
// its last input, or after the longer limit for a first input.
TEST_F(InputWatchTest, AQuietStreamIsToldLostAfterItsLimitAndNotBefore) {
  struct Case {
    const char* what;
    int blocks;
    long long limitMs;
  };
  for (const Case c : {Case{"after its input", 2, PortAudioDriver::QuietLimitNs(48000) / kMs},
                       Case{"before any input", 0, PortAudioDriver::kFirstInputLimit.count()}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Record(48000, c.blocks));
    Pass(c.limitMs - 1);
    EXPECT_EQ(Count(MM_WIM_INPUTLOST), 0) << "told lost before the limit";
    Pass(3);
    EXPECT_EQ(Count(MM_WIM_INPUTLOST), 1) << "not told lost just after the limit";
    EXPECT_TRUE(stream->Running()) << "a quiet stream may still be served again";
    ASSERT_NO_FATAL_FAILURE(Renew());
  }
}

// After a loss the first try to open the input comes at the first round,
// within the retry interval; refused, the tries go on once a round; the
// stream opened at last is taken as live: its blocks come after
// MM_WIM_INPUTBACK, with no second loss.
TEST_F(InputWatchTest, TheInputIsOpenedAgainFromTheFirstRoundOnAndTheNewStreamIsLive) {
  ASSERT_NO_FATAL_FAILURE(Record(48000));
  spa::Script refused;
  refused.open = paDeviceUnavailable;
  spa::SetScript(refused);
  ASSERT_NO_FATAL_FAILURE(EndStream());
  const long long interval = PortAudioDriver::kRetryInterval.count();
  const long long first = MsUntilOpens(2, interval);
  EXPECT_GE(first, 0) << "no try to open the input again within " << interval << " ms of the loss";
  for (int tries = 3; tries <= 6; ++tries) {
    Pass(interval - 1);
    EXPECT_EQ(spa::Counts().open, tries - 1) << "tried again too soon";
    Pass(1);
    EXPECT_EQ(spa::Counts().open, tries) << "not tried again a round later";
  }
  EXPECT_EQ(spa::Streams().size(), 1u);
  spa::SetScript({});
  Pass(interval);
  ASSERT_EQ(spa::Streams().size(), 2u);
  stream = spa::Newest();
  ASSERT_TRUE(stream->Running()) << "the stream opened again was not started";
  EXPECT_EQ(driver->CountsSoFar().reopened, 1u);
  for (std::size_t block = 3; block <= 5; ++block) {
    ASSERT_TRUE(Input(1024));
    ASSERT_NO_FATAL_FAILURE(WaitForReceived(block + 2));  // the loss, the return and the blocks
    Pass(10);
  }
  Pass(PortAudioDriver::QuietLimitNs(48000) / kMs / 2);
  EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WIM_DATA, MM_WIM_DATA, MM_WIM_INPUTLOST, MM_WIM_INPUTBACK,
                                           MM_WIM_DATA, MM_WIM_DATA, MM_WIM_DATA}));
  EXPECT_TRUE(stream->Running()) << "the stream opened again was taken as ended";
  EXPECT_EQ(received.back().samples, InputFrom(4 * 1024, 1024));
  // Closing the device touches no stream but the open one: the lost one was
  // closed once, when it was lost.
  const spa::CallCounts before = spa::Counts();
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  for (WAVEHDR& h : headers) waveInUnprepareHeader(handle, &h, sizeof h);
  ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  handle = 0;
  EXPECT_TRUE(stream->Closed());
  EXPECT_EQ(spa::Counts().close - before.close, 1);
  EXPECT_EQ(spa::Counts().abort - before.abort, 1);
}

// A stream gone quiet is told lost once, however many rounds find it
// quiet; its input coming back (the same stream served again, or a new one
// opened after it stayed silent) is told once, just before its first block.
TEST_F(InputWatchTest, AReturnIsToldBeforeItsFirstBlockAndTheLossOnlyOnce) {
  struct Case {
    const char* what;
    long long quietMs;  // from the last block to the input's return
    std::size_t streams;
  };
  for (const Case c : {Case{"the same stream served again", 1500, 1},
                       Case{"a new stream after the old stayed silent", 6000, 2}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Record(48000));
    for (long long ms = 0; ms < c.quietMs; ms += 100) Pass(100);
    ASSERT_EQ(spa::Streams().size(), c.streams);
    next += 48 * c.quietMs;  // the input went on meanwhile
    ASSERT_TRUE(Input(1024));
    ASSERT_NO_FATAL_FAILURE(WaitForReceived(5));
    EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WIM_DATA, MM_WIM_DATA, MM_WIM_INPUTLOST, MM_WIM_INPUTBACK,
                                             MM_WIM_DATA}));
    EXPECT_EQ(received.back().samples, InputFrom(next - 1024, 1024));
    ASSERT_NO_FATAL_FAILURE(Renew());
  }
}

// A callback that comes after a pause longer than the quiet limit starts a
// new run of input: the part block kept from before it is not shown as
// part of the new input.
TEST_F(InputWatchTest, InputKeptFromBeforeAPauseIsNotShownAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Start(48000));
  ASSERT_TRUE(Input(1024 + 476));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(1));
  Pass(PortAudioDriver::QuietLimitNs(48000) / kMs + 100);
  ASSERT_TRUE(Input(1024));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(4));
  EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WIM_DATA, MM_WIM_INPUTLOST, MM_WIM_INPUTBACK, MM_WIM_DATA}));
  EXPECT_EQ(received.back().samples, InputFrom(1500, 1024)) << "old input shown as new";
}

// A server that takes longer to open the input than the window waits for:
// the try is given up (the window is not held longer than the call limit),
// the stream that opens late is closed as soon as it is there, and the next
// round's stream fills the headers, on a buffer of its own: what the late
// one brought before it was closed is never shown.
TEST_F(InputWatchTest, AnOpenThatAnswersTooLateIsClosedAndTheNextRoundRecords) {
  ASSERT_NO_FATAL_FAILURE(Record(48000));
  spa::Script slow;
  slow.openTakes = PortAudioDriver::kCallLimit + std::chrono::milliseconds(300);
  slow.deliveredAtStart.assign(1024, 0x7777);
  spa::SetScript(slow);
  ASSERT_NO_FATAL_FAILURE(EndStream());
  ASSERT_GE(MsUntilOpens(2, PortAudioDriver::kRetryInterval.count()), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return spa::Streams().size() == 2 && spa::Newest()->Closed(); }, 10000))
      << "the stream that opened late was left open";
  spa::SetScript({});
  ASSERT_GE(MsUntilOpens(3, PortAudioDriver::kRetryInterval.count()), 0);
  ASSERT_EQ(spa::Streams().size(), 3u);
  stream = spa::Newest();
  ASSERT_TRUE(stream->Running());
  ASSERT_TRUE(Input(1024));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(5));
  EXPECT_EQ(Messages(), (std::vector<UINT>{MM_WIM_DATA, MM_WIM_DATA, MM_WIM_INPUTLOST, MM_WIM_INPUTBACK,
                                           MM_WIM_DATA}));
  EXPECT_EQ(received.back().samples, InputFrom(2048, 1024));
}
}  // namespace
