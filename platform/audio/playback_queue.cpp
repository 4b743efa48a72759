/*
 * Passes recorded samples from one thread to the output callback through a ring of slots, and
 * passes times back the other way. Put fills a slot and publishes it by raising put_; Play empties
 * slots and hands them back by raising taken_, so each counter has a single writer. Flush only
 * raises a count that Play compares with the one stored in each slot. Play ends by publishing its
 * timing under a sequence count, from which HeardAt, LastCallback and NextCallback work out their
 * answers through Read.
 */
#include "playback_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
std::int64_t Ns(PlaybackQueue::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

// Two limits apply: slots not yet freed by the callback, and blocks put since the last flush. With
// 8 blocks put and none taken the queue is full; after a flush flushedAt_ is 8, so 8 more fit at
// once. The acquire pairs with Play's release of taken_, so a slot is refilled only after its
// samples were copied out.
bool PlaybackQueue::HasRoom() const {
  const std::uint64_t put = put_.load(std::memory_order_relaxed), taken = taken_.load(std::memory_order_acquire);
  return put - taken < kSlots && put - std::max(taken, flushedAt_) < kBlocks;
}

bool PlaybackQueue::Put(const std::int16_t* samples) {
  if (!HasRoom()) return false;
  const std::uint64_t put = put_.load(std::memory_order_relaxed);
  Slot& slot = slots_[put % kSlots];
  std::memcpy(slot.samples.data(), samples, sizeof slot.samples);
  slot.place = nextPlace_;
  slot.flushes = flushes_.load(std::memory_order_relaxed);
  // The release makes the slot's contents visible before the new count; raising put_ earlier would
  // let the callback read a half-written block.
  put_.store(put + 1, std::memory_order_release);
  nextPlace_ += kBlock;
  return true;
}

void PlaybackQueue::Flush() {
  flushes_.fetch_add(1, std::memory_order_release);
  flushedAt_ = put_.load(std::memory_order_relaxed);
}

void PlaybackQueue::Play(std::int16_t* out, std::size_t frames, double streamNow, double dacTime,
                         Clock::time_point steadyNow) {
  const std::uint64_t flushes = flushes_.load(std::memory_order_acquire);
  const std::uint64_t put = put_.load(std::memory_order_acquire);
  std::uint64_t taken = taken_.load(std::memory_order_relaxed);
  // A frame begun before a flush is dropped: none mixes samples from
  // before and after a jump.
  if (flushes != sumFlushes_) sum_ = 0, summed_ = 0, sumFlushes_ = flushes;
  // Blocks put before a flush are passed over, paused or not, so that
  // their room comes free.
  auto passStale = [&] {
    while (taken < put && slots_[taken % kSlots].flushes < flushes) ++taken, offset_ = 0;
  };
  passStale();
  std::size_t done = 0, firstAt = 0;
  std::uint64_t first = 0, end = 0;
  bool played = false;
  if (!paused_.load(std::memory_order_relaxed)) {
    while (done < frames && taken < put) {
      const Slot& slot = slots_[taken % kSlots];
      if (!played) played = true, first = slot.place + offset_, firstAt = done;
      if (step_ == 1) {
        const std::size_t n = std::min(frames - done, kBlock - offset_);
        std::memcpy(out + done, slot.samples.data() + offset_, n * sizeof *out);
        done += n, offset_ += n;
      } else {
        // sum_ and summed_ outlive the block and the call. With step_ 3, a block of 1024 gives 341
        // frames and leaves one sample, which the next block completes.
        for (; done < frames && offset_ < kBlock; ++offset_) {
          sum_ += slot.samples[offset_];
          // The cast keeps the division signed; with an unsigned step_ a negative sum would turn
          // into a huge positive number.
          if (++summed_ == step_) out[done++] = static_cast<std::int16_t>(sum_ / static_cast<std::int32_t>(step_)), sum_ = 0, summed_ = 0;
        }
      }
      end = slot.place + offset_;
      if (offset_ == kBlock) {
        offset_ = 0, ++taken;
        passStale();
      }
    }
  }
  // Paused or out of blocks, the rest of the buffer is silence.
  std::fill(out + done, out + frames, std::int16_t{0});
  taken_.store(taken, std::memory_order_release);

  const std::uint64_t sequence = timing_.sequence.load(std::memory_order_relaxed);
  timing_.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  timing_.callbackNs.store(Ns(steadyNow), std::memory_order_relaxed);
  timing_.bufferNs.store(static_cast<std::int64_t>(frames) * step_ * 1'000'000'000 / rate_, std::memory_order_relaxed);
  if (played) {
    // When the buffer's first sample reaches the output, placed on the
    // steady clock; the block's first sample played comes firstAt later.
    const double ahead = dacTime - streamNow + static_cast<double>(firstAt) * step_ / rate_;
    // With dacTime 20 ms after streamNow, the first sample is heard 20 ms after steadyNow.
    timing_.firstHeardNs.store(Ns(steadyNow) + std::llround(ahead * 1e9), std::memory_order_relaxed);
    timing_.firstPlace.store(first, std::memory_order_relaxed);
    timing_.endPlace.store(end, std::memory_order_relaxed);
    timing_.flushes.store(flushes, std::memory_order_relaxed);
  } else if (timing_.flushes.load(std::memory_order_relaxed) != flushes) {
    // Nothing of what came after the flush has played yet.
    timing_.firstPlace.store(0, std::memory_order_relaxed);
    // An end of 0 makes HeardAt answer nothing for any place, although the flush counts now match.
    timing_.endPlace.store(0, std::memory_order_relaxed);
    timing_.flushes.store(flushes, std::memory_order_relaxed);
  }
  timing_.sequence.store(sequence + 2, std::memory_order_release);
}

// Copies again if the callback was writing or wrote meanwhile; the callback itself never waits for
// a reader.
PlaybackQueue::Seen PlaybackQueue::Read() const {
  Seen seen;
  std::uint64_t after;
  do {
    seen.sequence = timing_.sequence.load(std::memory_order_acquire);
    seen.flushes = timing_.flushes.load(std::memory_order_relaxed);
    seen.firstPlace = timing_.firstPlace.load(std::memory_order_relaxed);
    seen.endPlace = timing_.endPlace.load(std::memory_order_relaxed);
    seen.firstHeardNs = timing_.firstHeardNs.load(std::memory_order_relaxed);
    seen.callbackNs = timing_.callbackNs.load(std::memory_order_relaxed);
    seen.bufferNs = timing_.bufferNs.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    after = timing_.sequence.load(std::memory_order_relaxed);
  } while ((seen.sequence & 1) != 0 || seen.sequence != after);
  return seen;
}

std::optional<PlaybackQueue::Clock::time_point> PlaybackQueue::HeardAt(std::uint64_t place) const {
  const Seen seen = Read();
  // Only a sample already played into a buffer has a time at the output. An
  // earlier one is placed back from it: after a gap (an underflow), that
  // is later than it was heard, never earlier.
  if (seen.flushes != flushes_.load(std::memory_order_relaxed) || place >= seen.endPlace) return std::nullopt;
  // Signed, as place may lie before firstPlace: at rate 48000, place 1023 against 2048 gives
  // -1025, about 21.4 ms earlier.
  const auto offset = static_cast<std::int64_t>(place) - static_cast<std::int64_t>(seen.firstPlace);
  return Clock::time_point(std::chrono::nanoseconds(seen.firstHeardNs + offset * 1'000'000'000 / rate_));
}

std::optional<PlaybackQueue::Clock::time_point> PlaybackQueue::LastCallback() const {
  const Seen seen = Read();
  // Play raises the sequence by 2 each run, paused or not, so 0 means it has not finished a run
  // yet.
  if (seen.sequence == 0) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(seen.callbackNs));
}

std::optional<PlaybackQueue::Clock::time_point> PlaybackQueue::NextCallback() const {
  const Seen seen = Read();
  if (seen.sequence == 0) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(seen.callbackNs + seen.bufferNs));
}
