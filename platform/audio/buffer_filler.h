// What the audio callback receives, kept until the user-interface thread
// puts it into the buffers handed over: a ring of bytes with one writer (the
// callback) and one reader (the window's thread), which meet only in
// atomics, so the callback never locks, allocates or blocks.
//
// As a recording driver's own buffer does, it keeps the input that arrives
// while the program holds no buffer in the device, and the next buffer
// handed over is filled from it at once. A server that delivers its
// callbacks two at a time (PulseAudio's ALSA plugin does) then loses
// nothing. What it keeps beyond the buffer being filled is bounded by one
// block or one callback, whichever is larger: when the program falls behind
// by more (a stalled window, a machine under load), the oldest input goes,
// counted in samples, so that the newest input stays close. Should the ring
// itself fill (a window stalled for longer than it holds), the input that
// finds no room goes too, and so does everything before it: old sound is
// never shown as live.
//
// A buffer is filled from one run of input only: when the input stops for
// longer than the gap limit, or a new stream takes over (Restart), what was
// kept from before goes, and the next buffer is filled from the new input's
// start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Counts for measuring: blocks filled, sample frames dropped (behind by
// more than the bound, or kept from before the end of a run), sample frames
// received, and streams opened again after their input was lost.
struct CaptureCounts {
  std::atomic<unsigned long long> filled{0};
  std::atomic<unsigned long long> droppedFrames{0};
  std::atomic<unsigned long long> receivedFrames{0};
  std::atomic<unsigned long long> reopened{0};
};

class BufferFiller {
 public:
  // blockBytes: one block of the program's; callbackBytes: what one
  // callback brings; gapLimitNs: a pause in the input longer than this ends
  // a run of input.
  BufferFiller(CaptureCounts& counts, std::size_t blockBytes, std::size_t callbackBytes, long long gapLimitNs);

  // Callback side: input of frames 16-bit frames (nullptr: none) at nowNs.
  // True when another block's worth has come in since the last true: the
  // reader is to be woken.
  bool Receive(const char* input, std::size_t frames, long long nowNs);

  // Reader side. Fills out with the oldest bytes kept of the current run,
  // when that many are there, and counts a block filled; false, with
  // nothing taken, while they are not. Kept input beyond bytes and the bound
  // is dropped first, oldest first.
  bool Fill(char* out, std::size_t bytes);

  // Reader side, only while the callback does not run: up to bytes of what
  // the current run has kept (a part block); how many were taken.
  std::size_t TakePart(char* out, std::size_t bytes);
  // Reader side, only while the callback does not run: forgets what is kept,
  // for a new stream.
  void Restart();

  // When input last arrived (steady clock, ns); -1 before the first. Either side.
  long long LastInputNs() const { return lastInputNs_.load(std::memory_order_relaxed); }

 private:
  // Reader side: forgets what came before the newest run's start, and
  // returns how many bytes of that run are kept.
  std::size_t DropEarlierRuns();
  // Callback side (or the reader's while it does not run): a new run of
  // input starts at position w, and the wake-ups count from there.
  void StartRunAt(std::uint64_t w);
  void Dropped(std::size_t bytes) { counts_.droppedFrames.fetch_add(bytes / 2, std::memory_order_relaxed); }
  void Copy(char* out, std::uint64_t from, std::size_t bytes) const;

  CaptureCounts& counts_;
  const std::size_t blockBytes_, bound_;
  const long long gapLimitNs_;
  std::vector<char> ring_;  // a power of two long, made on the reader's thread
  // Positions in bytes since the start, never wrapped: written so far (the
  // callback's), read or dropped so far (the reader's), and where the
  // newest run of input starts (the callback's).
  alignas(64) std::atomic<std::uint64_t> written_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
  alignas(64) std::atomic<std::uint64_t> runStart_{0};
  // The callback's own.
  std::uint64_t wokenAt_ = 0;  // written_ at the last wake-up
  std::atomic<long long> lastInputNs_{-1};
};
