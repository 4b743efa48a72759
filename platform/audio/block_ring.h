// Blocks read ahead from a recording on the reader's thread and taken on the
// user-interface thread: one writer, one reader, no locks. The taker never
// waits; the reader waits for room on the ring's counter (woken once half
// the ring is free), which also carries the mark that tells it to stop.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct FileBlock {
  std::array<std::int16_t, 1024> samples{};
  std::int64_t at = 0;  // the file's frame of its first sample
  bool end = false;     // no samples: the recording has ended here
};

template <std::size_t N>
class BlockRing {
 public:
  // The reader's side: the slot to fill, or null when the ring is full.
  FileBlock* Slot() {
    const std::uint64_t put = put_.load(std::memory_order_relaxed);
    return put - Count(taken_.load(std::memory_order_acquire)) < N ? &slots_[put % N] : nullptr;
  }
  void Put() { put_.fetch_add(1, std::memory_order_release); }
  // Waits until a block is taken or Stop is called; false once stopped.
  bool WaitForRoom() {
    const std::uint64_t seen = taken_.load(std::memory_order_acquire);
    if (seen & kStop) return false;
    if (Slot() == nullptr) taken_.wait(seen, std::memory_order_acquire);
    return (taken_.load(std::memory_order_acquire) & kStop) == 0;
  }
  bool Stopped() const { return (taken_.load(std::memory_order_acquire) & kStop) != 0; }

  // The taker's side: the oldest block, or null when none is ready.
  const FileBlock* Front() const {
    const std::uint64_t taken = Count(taken_.load(std::memory_order_relaxed));
    return put_.load(std::memory_order_acquire) > taken ? &slots_[taken % N] : nullptr;
  }
  // The reader is woken only once half the ring is free, and then fills it
  // again: one wake-up for several blocks.
  void Take() {
    const std::uint64_t taken = Count(taken_.fetch_add(1, std::memory_order_acq_rel)) + 1;
    if (put_.load(std::memory_order_acquire) - taken <= N / 2) taken_.notify_one();
  }
  // Tells the reader to stop, waking it if it waits.
  void Stop() {
    taken_.fetch_or(kStop, std::memory_order_release);
    taken_.notify_all();
  }

 private:
  static constexpr std::uint64_t kStop = std::uint64_t{1} << 63;
  static std::uint64_t Count(std::uint64_t taken) { return taken & ~kStop; }

  std::array<FileBlock, N> slots_;
  std::atomic<std::uint64_t> put_{0}, taken_{0};
};
