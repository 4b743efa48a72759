#include "buffer_filler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// The ring holds many times the bound, so that only a window stalled for a
// good while fills it: 64 KiB at the least (32768 frames, 170 ms at 192000).
std::size_t RingBytes(std::size_t bound) { return std::bit_ceil(std::max<std::size_t>(std::size_t{1} << 16, 16 * bound)); }
}  // namespace

BufferFiller::BufferFiller(CaptureCounts& counts, std::size_t blockBytes, std::size_t callbackBytes,
                           long long gapLimitNs)
    : counts_(counts),
      blockBytes_(std::max<std::size_t>(2, blockBytes)),
      bound_(std::max(blockBytes_, callbackBytes)),
      gapLimitNs_(gapLimitNs),
      ring_(RingBytes(bound_)) {}

bool BufferFiller::Receive(const char* input, std::size_t frames, long long nowNs) {
  std::uint64_t w = written_.load(std::memory_order_relaxed);
  const long long last = lastInputNs_.load(std::memory_order_relaxed);
  lastInputNs_.store(nowNs, std::memory_order_relaxed);
  // A pause longer than the limit ends the run: what is kept from before it
  // goes (the reader drops it, and counts it).
  if (last >= 0 && nowNs - last > gapLimitNs_) StartRunAt(w);
  if (!input || frames == 0) return false;
  counts_.receivedFrames.fetch_add(frames, std::memory_order_relaxed);
  const std::size_t bytes = frames * 2;
  if (w - read_.load(std::memory_order_acquire) + bytes > ring_.size()) {
    // The reader has not come for longer than the ring holds: this input
    // finds no room, and what is kept before it is old by now.
    Dropped(bytes);
    StartRunAt(w);
    return false;
  }
  const std::size_t at = w & (ring_.size() - 1);
  const std::size_t first = std::min(bytes, ring_.size() - at);
  std::memcpy(ring_.data() + at, input, first);
  std::memcpy(ring_.data(), input + first, bytes - first);
  w += bytes;
  written_.store(w, std::memory_order_release);
  if (w - wokenAt_ < blockBytes_) return false;
  wokenAt_ += (w - wokenAt_) / blockBytes_ * blockBytes_;
  return true;
}

void BufferFiller::StartRunAt(std::uint64_t w) {
  runStart_.store(w, std::memory_order_release);
  wokenAt_ = w;
}

std::size_t BufferFiller::DropEarlierRuns() {
  // What is written first, then where its run starts: a run that starts
  // after what was seen is a later one, and everything seen is before it.
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  const std::uint64_t start = std::min(runStart_.load(std::memory_order_acquire), w);
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (r >= start) return static_cast<std::size_t>(w - r);
  Dropped(static_cast<std::size_t>(start - r));
  read_.store(start, std::memory_order_release);
  return static_cast<std::size_t>(w - start);
}

void BufferFiller::Copy(char* out, std::uint64_t from, std::size_t bytes) const {
  const std::size_t at = from & (ring_.size() - 1);
  const std::size_t first = std::min(bytes, ring_.size() - at);
  std::memcpy(out, ring_.data() + at, first);
  std::memcpy(out + first, ring_.data(), bytes - first);
}

bool BufferFiller::Fill(char* out, std::size_t bytes) {
  const std::size_t kept = DropEarlierRuns();
  if (bytes == 0 || kept < bytes) return false;
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  // Behind by more than the bound: the oldest goes, the newest stays close.
  if (kept > bytes + bound_) {
    const std::size_t old = (kept - bytes - bound_) & ~std::size_t{1};
    Dropped(old);
    r += old;
  }
  Copy(out, r, bytes);
  read_.store(r + bytes, std::memory_order_release);
  counts_.filled.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::size_t BufferFiller::TakePart(char* out, std::size_t bytes) {
  const std::size_t n = std::min(DropEarlierRuns(), bytes) & ~std::size_t{1};
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  Copy(out, r, n);
  read_.store(r + n, std::memory_order_release);
  return n;
}

void BufferFiller::Restart() {
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  Dropped(static_cast<std::size_t>(w - read_.load(std::memory_order_relaxed)));
  read_.store(w, std::memory_order_release);
  StartRunAt(w);
  lastInputNs_.store(-1, std::memory_order_relaxed);
}
