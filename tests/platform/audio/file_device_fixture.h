// The file device's fixture: a counting recording in memory, the device on
// a clock of the test's own, the two headers the window keeps handing over,
// and every message the device posts, with its samples.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <vector>

#include "block_schedule.h"
#include "file_wave_in.h"
#include "form.h"
#include "messages.h"
#include "sound_file.h"
#include "wait_until.h"

namespace file_device {
using Clock = BlockSchedule::Clock;
using std::chrono::nanoseconds;

// Samples 0, 1, 2, ... (modulo 30000), mono 16-bit at rate, in memory.
inline std::vector<std::uint8_t> CountingWav(int frames, std::uint32_t rate) {
  std::vector<std::uint8_t> bytes;
  auto u16 = [&](unsigned v) { bytes.push_back(v & 0xFF), bytes.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::uint32_t data = 2u * frames;
  for (char c : std::string("RIFF")) bytes.push_back(c);
  u32(36 + data);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(c);
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  for (char c : std::string("data")) bytes.push_back(c);
  u32(data);
  for (int i = 0; i < frames; ++i) u16(static_cast<unsigned>(i % 30000));
  return bytes;
}

class FileWaveInTest : public testing::Test {
 protected:
  struct Given {
    UINT msg;
    WAVEHDR* header;
    std::vector<std::int16_t> samples;
  };

  void SetUp() override {
    for (UINT msg : {MM_WIM_DATA, MM_WIM_INPUTENDED, MM_WIM_INPUTBACK}) {
      window.SetMessageHandler(msg, [this, msg](TMessage& m) {
        auto* header = reinterpret_cast<WAVEHDR*>(m.LParam);
        Given given{msg, header, {}};
        if (header) {
          const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
          given.samples.assign(data, data + header->dwBytesRecorded / 2);
        }
        given_.push_back(std::move(given));
      });
    }
  }
  void TearDown() override {
    if (device && handle) {
      device->Reset(handle);
      device->Close(handle);
    }
    device.reset();
  }

  // Opens a device on the bytes (kept until the device has gone: its reader
  // reads them), its clock the test's.
  void Open(std::vector<std::uint8_t> wav, std::uint32_t rate, bool loop, SoundOutput* output = nullptr) {
    bytes = std::move(wav);
    SoundFile::Opened opened = SoundFile::OpenBytes(bytes, "counting.wav");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SoundFile>>(opened));
    device = std::make_unique<FileWaveInDriver>(std::move(std::get<std::unique_ptr<SoundFile>>(opened)), loop,
                                                [this] { return now; }, output);
    PCMWAVEFORMAT format{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16};
    ASSERT_EQ(device->Open(&handle, 0, format, &window), MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers) {
      h.lpData = reinterpret_cast<char*>(buffers[&h - headers].data());
      h.dwBufferLength = 2048;
      ASSERT_EQ(device->Prepare(handle, &h, sizeof h), MMSYSERR_NOERROR);
    }
  }
  // Hands over header i, as the window does after each block.
  void HandOver(int i) { ASSERT_EQ(device->AddBuffer(handle, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR); }
  // What the device has given so far, once its reader has caught up: the
  // device is woken (as its timer would) until count have come.
  void WaitFor(std::size_t count) {
    ASSERT_EVENTUALLY((device->Pump(), QCoreApplication::processEvents(), given_.size() >= count), 5000);
    EXPECT_EQ(given_.size(), count);
  }
  // Wakes the device and lets what it posted arrive; nothing more may come.
  void Settle() {
    // The reader has read ahead by then: give it the chance first.
    for (int i = 0; i < 50; ++i) {
      device->Pump();
      QCoreApplication::processEvents();
      QTest::qWait(1);
    }
  }

  TForm window;
  std::vector<std::uint8_t> bytes;
  Clock::time_point now{std::chrono::seconds(500)};
  std::unique_ptr<FileWaveInDriver> device;
  HWAVEIN handle = 0;
  WAVEHDR headers[2]{};
  std::array<std::int16_t, 1024> buffers[2]{};
  std::vector<Given> given_;
};

inline std::vector<std::int16_t> Counting(int from, int count) {
  std::vector<std::int16_t> v(count);
  for (int i = 0; i < count; ++i) v[i] = static_cast<std::int16_t>((from + i) % 30000);
  return v;
}

}  // namespace file_device
