// The sound a recording plays, between the user-interface thread and the
// output stream's callback: one side puts blocks in, the other plays them
// out, no locks. Each block carries its place in the stream (the count of
// samples put before it since the start, whatever the file did in between:
// loops and jumps), so that the callback can say, with every buffer, when
// which sample reaches the output. The window's views are timed by that:
// a block is shown once its last sample has been heard.
//
// The output's clock: the callback is given the stream's time now
// (Pa_GetStreamTime's) and the time its buffer reaches the output
// (outputBufferDacTime), which counts the stream's latency in; the steady
// clock is read beside them, so that the difference is placed on it.
//
// A pause makes the callback play silence and take nothing; a flush (a
// jump) makes it pass over what was put before it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

class PlaybackQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBlock = 1024;
  static constexpr std::size_t kBlocks = 8;  // put ahead of the output
  // Room for as many again, so that what is put after a flush never waits
  // for the callback to pass over what was put before it.
  static constexpr std::size_t kSlots = 2 * kBlocks;

  // step: the recording's samples in each frame the output plays (more
  // than one where the output refuses the recording's rate: each frame is
  // then their mean, at rate / step).
  explicit PlaybackQueue(std::uint32_t rate, unsigned step = 1) : rate_(rate), step_(step) {}

  // The user-interface thread's side.
  bool HasRoom() const;
  // Puts a block; its first sample is the next place in the stream (the
  // first block's is 0). False when full.
  bool Put(const std::int16_t* samples);
  // The place the next block put will start at.
  std::uint64_t NextPlace() const { return nextPlace_; }
  // What was put and not yet played is passed over.
  void Flush();
  void SetPaused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }
  // When the sample at place reaches the output, on the steady clock, by
  // the output's latest buffer; nothing before the first buffer that plays
  // what came after the last flush.
  std::optional<Clock::time_point> HeardAt(std::uint64_t place) const;
  // When the callback last ran (none yet: nothing), and when its next run
  // is due, a buffer of the same size later.
  std::optional<Clock::time_point> LastCallback() const;
  std::optional<Clock::time_point> NextCallback() const;

  // The callback's side: fills out (frames samples), with the stream's
  // time now and the buffer's time at the output (seconds on the stream's
  // clock) and the steady clock now. No locks, no allocation.
  void Play(std::int16_t* out, std::size_t frames, double streamNow, double dacTime, Clock::time_point steadyNow);

 private:
  struct Slot {
    std::array<std::int16_t, kBlock> samples;
    std::uint64_t place;
    std::uint64_t flushes;  // the flushes made before it was put
  };
  // What the callback last said, read through a sequence count (odd while
  // it writes).
  struct Timing {
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::int64_t> firstHeardNs{0};  // steady time of first place's sample at the output
    std::atomic<std::uint64_t> firstPlace{0};
    std::atomic<std::uint64_t> endPlace{0};  // the place after the last sample played
    std::atomic<std::uint64_t> flushes{0};
    std::atomic<std::int64_t> callbackNs{0};
    std::atomic<std::int64_t> bufferNs{0};  // the last buffer's length
  };

  // What the callback last said, as one consistent copy.
  struct Seen {
    std::uint64_t sequence, flushes, firstPlace, endPlace;
    std::int64_t firstHeardNs, callbackNs, bufferNs;
  };
  Seen Read() const;

  const std::uint32_t rate_;
  const unsigned step_;
  std::int32_t sum_ = 0;  // the callback's: the frame being made of step_ samples
  unsigned summed_ = 0;
  std::uint64_t sumFlushes_ = 0;  // the flushes made before its first sample
  std::array<Slot, kSlots> slots_{};
  std::uint64_t flushedAt_ = 0;  // the user-interface thread's: put_ at the last flush
  std::atomic<std::uint64_t> put_{0}, taken_{0};  // slots, counted from the start
  std::atomic<std::uint64_t> flushes_{0};
  std::atomic<bool> paused_{false};
  std::uint64_t nextPlace_ = 0;  // the user-interface thread's
  std::size_t offset_ = 0;  // the callback's: where it is in the front slot
  Timing timing_;
};
