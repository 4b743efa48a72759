// The buffers the audio callback fills: the user-interface thread hands
// them over in order, the callback fills them from its input and hands each
// full one back. The two sides meet only in lock-free rings and atomics, so
// the callback never locks, allocates or blocks.
//
// A device records nothing while it holds no buffer: the input from the
// moment a full buffer went back to the moment the next one came is dropped,
// counted in samples from where the full buffer ended. Input does not come
// sample by sample but in callbacks, so this is what a device that did would
// have recorded. Input that arrives in further callbacks while no buffer is
// held (a server that delivers two callbacks back to back) is dropped too,
// so that no backlog builds up ahead of the newest input. A buffer is filled
// from one run of input only: when the input stops for longer than the gap
// limit, or a new stream takes over (Restart), what was part-filled and
// pending is dropped, and the held buffer is filled again from its start.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "pending_input.h"
#include "spsc_ring.h"
#include "wave_in.h"

// Counts for measuring: blocks filled, sample frames dropped (no buffer
// held, or a part block of input that stopped), sample frames received, and
// streams opened again after their input was lost.
struct CaptureCounts {
  std::atomic<unsigned long long> filled{0};
  std::atomic<unsigned long long> droppedFrames{0};
  std::atomic<unsigned long long> receivedFrames{0};
  std::atomic<unsigned long long> reopened{0};
};

class BufferFiller {
 public:
  static constexpr std::size_t kQueueSize = 8;

  // A buffer of the filler's that stands in for one header handed over.
  struct Slot {
    std::vector<char> data;  // sized on the user-interface thread
    DWORD length = 0;
    long long addedAtNs = 0;    // when the header was handed over (steady clock)
    WAVEHDR* header = nullptr;  // user-interface thread only; nullptr: free
  };

  // nsPerFrame: one sample frame's duration; gapLimitNs: a pause in the
  // input longer than this ends a run of input.
  BufferFiller(CaptureCounts& counts, long long nsPerFrame, long long gapLimitNs);

  // User-interface side.
  Slot* FreeSlot();          // nullptr when all are out
  void Hand(Slot* slot);     // after the ones handed before
  bool TakeFilled(Slot*& slot);

  // User-interface side, only while the callback does not run: the held
  // buffer with the bytes it has (nullptr when none), the ones queued after
  // it, and a fresh start for a new stream with the same buffers.
  Slot* TakeHeld(DWORD& bytes);
  bool TakeQueued(Slot*& slot);
  void Restart();

  // Callback side. True when a buffer was filled and handed back.
  bool Receive(const char* input, std::size_t frames, long long nowNs);

  // When input last arrived (steady clock, ns); -1 before the first. Either side.
  long long LastInputNs() const { return lastInputNs_.load(std::memory_order_relaxed); }

 private:
  void Dropped(std::size_t bytes);
  void DropRun();

  CaptureCounts& counts_;
  const long long nsPerFrame_;
  const long long gapLimitNs_;
  std::array<Slot, kQueueSize> spares_;
  SpscRing<Slot*, kQueueSize> toAudio_;  // user-interface thread -> callback
  SpscRing<Slot*, kQueueSize> toUi_;     // callback -> user-interface thread
  // Owned by the callback while the stream runs.
  Slot* held_ = nullptr;
  DWORD heldBytes_ = 0;
  PendingInput<16384> pending_;  // received, not yet in a buffer
  long long handedAtNs_ = -1;    // when the last full buffer went back; -1: none in this run
  std::size_t leftAtHand_ = 0;   // bytes of that callback's input after the buffer's end
  std::atomic<long long> lastInputNs_{-1};
};
