// A recording as the wave-input device: device 0 records the file's samples,
// 16-bit mono at the file's own rate, and gives the headers it holds back at
// the file's pace, block n at start + n * 1024 / rate on the steady clock
// (BlockSchedule), as a device recording the sound live would. A wake-up
// that comes late gives what is due at once, in order. A thread of its own
// reads ahead into a lock-free ring; the user-interface thread only takes
// from it. At the file's end MM_WIM_INPUTENDED comes when the next block
// would have been due; with looping the file starts again from its first
// sample, with no gap, and never ends.
//
// Given a sound output, the device plays the recording on it too, and then
// times the blocks by the output's clock instead: a block is given back
// once its last sample has reached the output (PlaybackQueue::HeardAt), so
// the views show what is heard. Without an output, or while the output is
// lost, the steady clock paces the blocks as above, and the output is tried
// again once a second. The playback can be paused and moved (jumps); the
// views go on from the new place at once.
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
#include "sound_output.h"
#include "wave_in.h"

class FileWaveInDriver final : public WaveInDriver {
 public:
  using Clock = std::function<BlockSchedule::Clock::time_point()>;

  FileWaveInDriver(std::unique_ptr<SoundFile> file, bool loop, Clock now = &BlockSchedule::Clock::now,
                   SoundOutput* output = nullptr);
  ~FileWaveInDriver() override;  // no longer the installed driver, if it was
  FileWaveInDriver(const FileWaveInDriver&) = delete;
  FileWaveInDriver& operator=(const FileWaveInDriver&) = delete;

  std::uint32_t Rate() const { return rate_; }
  // The recording's length, and the place reached: the frame after the
  // last block given back (the place jumps start from).
  std::int64_t Frames() const { return frames_; }
  std::int64_t Position() const { return position_; }
  // Whether the sound is heard (an output plays it) and whether the
  // playback is paused.
  bool Audible() const { return queue_ != nullptr; }
  bool PlaybackPaused() const { return paused_; }
  // When the last block given back was heard at the output (nothing before
  // one was, or while none is heard).
  std::optional<BlockSchedule::Clock::time_point> LastHeard() const { return queue_ ? lastHeard_ : std::nullopt; }

  // Pauses or resumes the playback: the sound and the blocks stop together.
  void SetPlaybackPaused(bool paused);
  // Goes to frame (within the start and the end; with looping, past the end
  // wraps round): what was read ahead and not yet heard is passed over, and
  // the blocks go on from there at once. After the end, the recording
  // plays again (MM_WIM_INPUTBACK).
  void Seek(std::int64_t frame);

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

  // Blocks put to the output and not yet heard, for the views.
  static constexpr std::size_t kPending = 64;
  struct Pending {
    std::array<std::int16_t, 1024> samples;
    std::int64_t at;
    std::uint64_t place;  // where it stands in the output's stream
  };

  void Read();  // the reader thread
  void StartReader();
  void StopReader();
  void Arm();
  void GiveBack(DWORD bytes);
  void Give(const std::int16_t* samples, std::int64_t at);
  void End();
  // The steady clock's pace from now: the next block is due at from.
  void PaceFrom(BlockSchedule::Clock::time_point from);

  // With an output (file_playback.cpp): its watch, filling its queue, the
  // blocks heard, and the output lost and tried again (without waiting for
  // it: the tries go on while the blocks do).
  void PumpHeard(BlockSchedule::Clock::time_point now);
  bool WatchOutput(BlockSchedule::Clock::time_point now);
  bool OutputGoingOn(BlockSchedule::Clock::time_point now) const;
  void OpenOutput(BlockSchedule::Clock::time_point now, bool wait);
  void TakeOutput(std::shared_ptr<PlaybackQueue> queue);
  void LoseOutput(BlockSchedule::Clock::time_point now);
  BlockSchedule::Clock::time_point NextHeard(BlockSchedule::Clock::time_point now) const;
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
  std::optional<BlockSchedule> schedule_;  // from the first start, or the last change of pace
  std::uint64_t given_ = 0;                // blocks given back (and the end) since
  bool started_ = false, running_ = false, ended_ = false, paused_ = false;
  const std::int64_t frames_;
  std::int64_t position_ = 0;
  QTimer timer_;

  SoundOutput* const output_;
  std::shared_ptr<PlaybackQueue> queue_;  // while the output plays
  std::array<Pending, kPending> pending_;
  std::size_t pendingFirst_ = 0, pendingCount_ = 0;
  bool endRead_ = false;  // the reader's end has been taken into pending
  std::optional<BlockSchedule::Clock::time_point> lastHeard_;  // the last block given back was heard then
  BlockSchedule::Clock::time_point outputSince_{};  // opened, or last tried

};
