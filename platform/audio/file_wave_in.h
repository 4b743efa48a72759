// A recording as the wave-input device: device 0 records the file's samples,
// 16-bit mono at the file's own rate, and gives the headers it holds back at
// the file's pace, block n at start + n * 1024 / rate on the steady clock
// (BlockSchedule), as a device recording the sound live would. A wake-up
// that comes late gives what is due at once, in order. A thread of its own
// reads ahead into a lock-free ring; the user-interface thread only takes
// from it. At the file's end MM_WIM_INPUTENDED comes when the next block
// would have been due; with looping the file starts again from its first
// sample, with no gap, and never ends.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "block_ring.h"
#include "block_schedule.h"
#include "sound_file.h"
#include "wave_in.h"

class FileWaveInDriver final : public WaveInDriver {
 public:
  using Clock = std::function<BlockSchedule::Clock::time_point()>;

  FileWaveInDriver(std::unique_ptr<SoundFile> file, bool loop, Clock now = &BlockSchedule::Clock::now);
  ~FileWaveInDriver() override;  // no longer the installed driver, if it was
  FileWaveInDriver(const FileWaveInDriver&) = delete;
  FileWaveInDriver& operator=(const FileWaveInDriver&) = delete;

  std::uint32_t Rate() const { return rate_; }

  // Gives back what is due by now; then waits for the next due time. The
  // device's timer calls it; tests with their own clock may too.
  void Pump();
  // When the next block (or the end) falls due; nothing while no timer is
  // needed (not started, ended).
  std::optional<BlockSchedule::Clock::time_point> NextDue() const;

  UINT GetNumDevs() override { return 1; }
  MMRESULT Query(UINT device, const PCMWAVEFORMAT& format) override;
  MMRESULT Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) override;
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT Start(HWAVEIN handle) override;
  MMRESULT Reset(HWAVEIN handle) override;
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT Close(HWAVEIN handle) override;

 private:
  static constexpr std::size_t kAhead = 16;    // blocks read ahead
  static constexpr std::size_t kQueueSize = 8;  // headers the program may hand over at once

  void Read();  // the reader thread
  void StopReader();
  void Arm();
  void GiveBack(DWORD bytes);
  bool Ours(HWAVEIN handle) const { return handle != 0 && handle == handle_; }

  std::unique_ptr<SoundFile> file_;
  const bool loop_;
  const std::uint32_t rate_;
  Clock now_;
  std::unique_ptr<BlockRing<kAhead>> ring_;
  std::thread reader_;
  HWAVEIN handle_ = 0, nextHandle_ = 1;
  QPointer<QObject> window_;
  std::array<WAVEHDR*, kQueueSize> outstanding_{};
  std::size_t outstandingCount_ = 0;
  std::optional<BlockSchedule> schedule_;  // from the first start
  std::uint64_t given_ = 0;                // blocks given back (and the end)
  bool running_ = false, ended_ = false;
  QTimer timer_;
};
