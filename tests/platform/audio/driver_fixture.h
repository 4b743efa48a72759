// The PortAudio driver on the scripted stand-in of the library and a clock
// of the test's own, driven through the wave-input functions as the
// program drives it, with what reaches its window recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <array>
#include <memory>
#include <vector>

#include "form.h"
#include "portaudio_driver.h"
#include "scripted_portaudio.h"
#include "step_clock.h"
#include "wave_in.h"

namespace spa = scripted_portaudio;

// The input the tests play: sample n is n, modulo 65536, so that every
// stretch of it says where in the input it comes from.
inline std::int16_t CountingSample(long long n) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(n)); }

class DriverTest : public testing::Test {
 protected:
  // One message as the window received it, with the header's state then.
  struct Received {
    UINT msg;
    int header = -1;  // 0 or 1 for a block
    DWORD bytes = 0, flags = 0;
    std::vector<std::int16_t> samples;
  };

  void SetUp() override {
    spa::Reset();
    driver = std::make_unique<PortAudioDriver>(clock);
    previous = SetWaveInDriver(driver.get());
    for (UINT msg : {MM_WIM_DATA, MM_WIM_INPUTLOST, MM_WIM_INPUTBACK})
      window.SetMessageHandler(msg, [this, msg](TMessage& m) { Receive(msg, m); });
    for (std::size_t i = 0; i < headers.size(); ++i)
      headers[i] = WAVEHDR{reinterpret_cast<char*>(buffers[i].data()), 2048, 0, 0, 0, 0, nullptr, 0};
  }

  void TearDown() override {
    if (handle) {
      handBack = false;
      waveInReset(handle);
      for (WAVEHDR& h : headers) waveInUnprepareHeader(handle, &h, sizeof h);
      EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    }
    QCoreApplication::sendPostedEvents();  // what the reset gave back
    SetWaveInDriver(previous);
    driver.reset();
    EXPECT_EQ(spa::Counts().initialised, 0) << "PortAudio was left initialised";
  }

  // Closes what is open and starts again with a new driver, for the next
  // case of a table.
  void Renew() {
    TearDown();
    handle = 0;
    next = 0;
    handBack = true;
    received.clear();
    SetUp();
  }

  // Opens device 0 at rate and starts it with both headers handed over, as
  // the program starts capture.
  void Start(DWORD r) {
    rate = r;
    ASSERT_GE(waveInGetNumDevs(), 1u);
    const PCMWAVEFORMAT format{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16};
    ASSERT_EQ(waveInOpen(&handle, 0, &format, reinterpret_cast<DWORD_PTR>(window.Handle()), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers) ASSERT_EQ(waveInPrepareHeader(handle, &h, sizeof h), MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers) ASSERT_EQ(waveInAddBuffer(handle, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    stream = spa::Newest();
    ASSERT_TRUE(stream && stream->Running()) << "no stream running after the start";
  }

  // The next frames of the input in one callback of the newest stream, the
  // clock moved on by their time first. False when the stream does not run.
  bool Input(unsigned long frames) {
    clock.Advance(static_cast<long long>(frames) * 1'000'000'000LL / rate);
    std::vector<std::int16_t> samples(frames);
    for (auto& s : samples) s = CountingSample(next++);
    return spa::Newest()->Deliver(samples);
  }
  // The input's samples from first, count of them.
  static std::vector<std::int16_t> InputFrom(long long first, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = CountingSample(first + static_cast<long long>(i));
    return samples;
  }

  // Waits until count messages have come (a state: the driver's wake-up
  // runs in the event loop).
  void WaitForReceived(std::size_t count) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= count; }, 10000))
        << received.size() << " of " << count << " messages came";
  }
  // Moves the clock on by ms, the watch's rounds on the way made, and
  // delivers what they posted.
  void Pass(long long ms) {
    clock.AdvanceMs(ms);
    QCoreApplication::sendPostedEvents();
  }

  std::vector<UINT> Messages() const {
    std::vector<UINT> msgs;
    for (const Received& r : received) msgs.push_back(r.msg);
    return msgs;
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const Received& r : received) n += r.msg == msg;
    return n;
  }

  StepClock clock;
  TForm window;
  std::unique_ptr<PortAudioDriver> driver;
  WaveInDriver* previous = nullptr;
  HWAVEIN handle = 0;
  DWORD rate = 48000;
  std::array<std::array<std::int16_t, 1024>, 2> buffers{};
  std::array<WAVEHDR, 2> headers{};
  std::shared_ptr<spa::Stream> stream;
  long long next = 0;        // the next sample of the input
  bool handBack = true;      // each block's header is handed over again, as the program does
  std::vector<Received> received;

 private:
  void Receive(UINT msg, TMessage& m) {
    Received r{msg, -1, 0, 0, {}};
    if (msg == MM_WIM_DATA) {
      auto* header = reinterpret_cast<WAVEHDR*>(m.LParam);
      r.header = static_cast<int>(header - headers.data());
      r.bytes = header->dwBytesRecorded;
      r.flags = header->dwFlags;
      const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
      r.samples.assign(data, data + header->dwBytesRecorded / 2);
      received.push_back(std::move(r));
      if (handBack && handle) {
        EXPECT_EQ(waveInAddBuffer(handle, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      }
      return;
    }
    received.push_back(std::move(r));
  }
};
