// The PortAudio driver's hand-over of the input, on the scripted stand-in
// of the library: what it asks of the server, how a callback's frames
// become blocks (every sample once, in order, whatever the callbacks'
// sizes and bursts), the headers' flags, and the answers of its calls when
// the library refuses.
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "driver_fixture.h"

namespace {

TEST_F(DriverTest, AsksForOneBlockAPeriodAndGivesEverySampleOnceInOrderWhateverTheCallbacks) {
  struct Case {
    unsigned long frames;  // a callback's
    int burst;             // callbacks in a row before the window's thread runs
  };
  for (DWORD r : {48000u, 6000u}) {
    for (const Case c : {Case{1024, 1}, Case{1024, 2}, Case{441, 1}, Case{441, 2}, Case{2048, 1}, Case{100, 3}}) {
      SCOPED_TRACE(testing::Message() << r << " Hz, " << c.burst << " callbacks of " << c.frames << " frames at a time");
      ASSERT_NO_FATAL_FAILURE(Start(r));
      EXPECT_EQ(stream->framesPerBuffer, 1024u);
      EXPECT_EQ(stream->rate, r);
      EXPECT_EQ(stream->input.channelCount, 1);
      EXPECT_EQ(stream->input.sampleFormat, paInt16);
      const PortAudioDriver::Counts before = driver->CountsSoFar();
      constexpr int kBlocks = 12;
      while (next < kBlocks * 1024) {
        for (int i = 0; i < c.burst; ++i) ASSERT_TRUE(Input(c.frames));
        ASSERT_NO_FATAL_FAILURE(WaitForReceived(static_cast<std::size_t>(next / 1024)));
      }
      ASSERT_EQ(received.size(), static_cast<std::size_t>(next / 1024));
      for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        const Received& block = received[i];
        ASSERT_EQ(block.msg, MM_WIM_DATA);
        EXPECT_EQ(block.header, static_cast<int>(i % 2)) << "the headers come back in the order they went";
        EXPECT_EQ(block.bytes, 2048u);
        EXPECT_EQ(block.flags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
        ASSERT_EQ(block.samples, InputFrom(static_cast<long long>(i) * 1024, 1024)) << "block " << i;
      }
      EXPECT_EQ(driver->CountsSoFar().droppedFrames, before.droppedFrames) << "input was dropped";
      ASSERT_NO_FATAL_FAILURE(Renew());
    }
  }
}

// The window holds no header for a while (it is busy): the input goes on
// being kept, and a header handed over then is filled from it at once, in
// the call, and can be handed over again once it is back.
TEST_F(DriverTest, AHeaderHandedOverWhileInputIsKeptIsFilledAtOnce) {
  handBack = false;
  ASSERT_NO_FATAL_FAILURE(Start(48000));
  ASSERT_TRUE(Input(2048));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(2));
  ASSERT_TRUE(Input(1024));  // nowhere to go yet
  for (WAVEHDR& h : headers) {
    EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(waveInUnprepareHeader(handle, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(handle, &h, sizeof h), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInPrepareHeader(handle, &h, sizeof h), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInAddBuffer(handle, &headers[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  QCoreApplication::sendPostedEvents();  // what the call posted, and nothing that waits for a wake-up
  ASSERT_EQ(received.size(), 3u) << "the header was not filled in the call";
  EXPECT_EQ(received[2].header, 1);
  EXPECT_EQ(received[2].samples, InputFrom(2048, 1024));
  // Back, it is handed over again; one still in the device is refused.
  ASSERT_EQ(waveInAddBuffer(handle, &headers[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(headers[1].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE);
  EXPECT_EQ(waveInAddBuffer(handle, &headers[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_TRUE(Input(1024));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(4));
  EXPECT_EQ(received[3].samples, InputFrom(3072, 1024));
}

// The program starts the device again after every block: that changes
// nothing, and the blocks go on.
TEST_F(DriverTest, StartingARunningStreamChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(48000));
  for (int block = 1; block <= 4; ++block) {
    ASSERT_TRUE(Input(1024));
    ASSERT_NO_FATAL_FAILURE(WaitForReceived(static_cast<std::size_t>(block)));
    EXPECT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(spa::Counts().start, 1);
  EXPECT_EQ(stream->Starts(), 1);
  EXPECT_TRUE(stream->Running());
  EXPECT_EQ(received.back().samples, InputFrom(3072, 1024));
}

// Stopping gives back every header held, in order: the first with the part
// block that came (nothing recorded is lost), the rest empty. Closing then
// ends the stream, and the handle is gone.
TEST_F(DriverTest, AResetGivesBackWhatIsHeldAndACloseEndsTheStream) {
  handBack = false;
  ASSERT_NO_FATAL_FAILURE(Start(48000));
  ASSERT_TRUE(Input(1024 + 300));
  ASSERT_NO_FATAL_FAILURE(WaitForReceived(1));
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  EXPECT_FALSE(stream->Running());
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].header, 1);
  EXPECT_EQ(received[1].bytes, 600u);
  EXPECT_EQ(received[1].samples, InputFrom(1024, 300));
  EXPECT_EQ(received[1].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  for (WAVEHDR& h : headers) ASSERT_EQ(waveInUnprepareHeader(handle, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  EXPECT_TRUE(stream->Closed());
  EXPECT_EQ(waveInStart(handle), MMSYSERR_INVALHANDLE);
  handle = 0;
}

// What the library refuses reaches the program as the device's answer,
// and a failed start leaves PortAudio to be started afresh, so that a
// server that has come back since is found.
TEST_F(DriverTest, TheLibrarysRefusalsAreTheDevicesAnswers) {
  const PCMWAVEFORMAT format{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16};
  auto open = [&] {
    HWAVEIN h = 0;
    const MMRESULT r =
        waveInOpen(&h, 0, &format, reinterpret_cast<DWORD_PTR>(window.Handle()), 0, CALLBACK_WINDOW);
    if (r == MMSYSERR_NOERROR) handle = h;
    return r;
  };
  struct Case {
    const char* what;
    spa::Script script;
    UINT devices;
    MMRESULT query, opened;
  };
  spa::Script noServer, noInput, noDefault, unsupported, refused;
  noServer.initialise = paUnanticipatedHostError;
  noInput.inputs = 0;
  noDefault.defaultInput = false;  // the first input is taken
  unsupported.formatSupported = false;
  refused.open = paDeviceUnavailable;
  for (const Case& c : {Case{"no server", noServer, 0, MMSYSERR_NODRIVER, MMSYSERR_NODRIVER},
                        Case{"no input", noInput, 0, MMSYSERR_BADDEVICEID, MMSYSERR_BADDEVICEID},
                        Case{"no default input", noDefault, 1, MMSYSERR_NOERROR, MMSYSERR_NOERROR},
                        Case{"format not supported", unsupported, 1, WAVERR_BADFORMAT, MMSYSERR_NOERROR},
                        Case{"open refused", refused, 1, MMSYSERR_NOERROR, MMSYSERR_ERROR}}) {
    SCOPED_TRACE(c.what);
    spa::SetScript(c.script);
    EXPECT_EQ(waveInGetNumDevs(), c.devices);
    EXPECT_EQ(waveInOpen(nullptr, 0, &format, 0, 0, WAVE_FORMAT_QUERY), c.query);
    EXPECT_EQ(open(), c.opened);
    if (handle) {
      EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
      handle = 0;
    }
  }
  // A start the library refuses.
  spa::Script failingStart;
  failingStart.start = paUnanticipatedHostError;
  spa::SetScript(failingStart);
  ASSERT_EQ(open(), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(handle), MMSYSERR_ERROR);
  EXPECT_FALSE(spa::Newest()->Running());
  EXPECT_EQ(clock.NextDueInNs(), -1) << "a stream that did not start is watched";
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  handle = 0;
}

// PortAudio lists the devices when it starts: the driver starts it afresh
// while it has found no input, and only then, and ends it at the last.
TEST_F(DriverTest, PortAudioIsStartedAfreshUntilAnInputIsFoundAndEndedAtTheLast) {
  spa::Script script;
  script.inputs = 0;
  spa::SetScript(script);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(spa::Counts().initialise, 2);
  script.inputs = 2;  // a device plugged in
  spa::SetScript(script);
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  script.inputs = 1;  // unplugged again: not seen until PortAudio starts afresh, which it need not
  spa::SetScript(script);
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  const spa::CallCounts counts = spa::Counts();
  EXPECT_EQ(counts.initialise, 3);
  EXPECT_EQ(counts.terminate, 2);
  EXPECT_EQ(counts.initialised, 1);
  driver.reset();
  EXPECT_EQ(spa::Counts().initialised, 0);
  EXPECT_EQ(spa::Counts().terminate, 3);
}

// A start of the library that overruns the call limit (a sound server not
// answering, a lock in /dev/shm that a dead JACK client holds) finds no
// device, as the boxes say; standard error names the likely causes, once
// for each time it stalls.
TEST_F(DriverTest, AStartThatStallsIsNamedOnStandardErrorOnce) {
  spa::Script script;
  script.initialiseTakes = PortAudioDriver::kCallLimit + std::chrono::milliseconds(300);
  spa::SetScript(script);
  std::ostringstream said;
  std::streambuf* const before = std::cerr.rdbuf(said.rdbuf());
  const UINT stalled = waveInGetNumDevs(), busy = waveInGetNumDevs();
  std::cerr.rdbuf(before);
  EXPECT_EQ(stalled, 0u);
  EXPECT_EQ(busy, 0u);
  EXPECT_EQ(said.str(), "ormelin: the sound system did not start within " +
                            std::to_string(PortAudioDriver::kCallLimit.count()) +
                            " ms: the sound server is not answering, or a JACK client ended while it held JACK's "
                            "lock (/dev/shm/jack_db-" + std::to_string(getuid()) + ")\n");
  // Once it answers again, the devices are found and nothing more is said.
  spa::SetScript({});
  std::cerr.rdbuf(said.rdbuf());
  said.str("");
  bool found = false;
  for (int i = 0; i < 100 && !found; ++i) {
    found = waveInGetNumDevs() == 1u;
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cerr.rdbuf(before);
  EXPECT_TRUE(found);
  EXPECT_EQ(said.str(), "");
}

}  // namespace
