// The recording heard: the file device's blocks go to the output's queue as
// they are read, and each is given back to the window once its last sample
// has reached the output, by the output's own clock. An output that stops
// calling back is lost: the blocks go on silently on the steady clock, and
// the output is opened again once a second.
#include <algorithm>

#include "file_wave_in.h"

namespace {
using std::chrono::milliseconds;
// An output that has not called back for this long is lost; a new one may
// take longer for its first buffer (the server links it first).
constexpr milliseconds kOutputQuiet{600};
constexpr milliseconds kFirstBuffer{3000};
// Waiting for the callback to play what was put (after a start or a jump),
// or for the end of a pause: how often the device looks again.
constexpr milliseconds kLookAgain{5};
constexpr milliseconds kLookAgainPaused{100};
constexpr milliseconds kAfterCallback{2};
constexpr milliseconds kCallbackSlack{10};

// A block's length, as the schedule counts it.
std::chrono::nanoseconds BlockTime(std::uint32_t rate) { return BlockSchedule::Span(1, rate); }
}  // namespace

void FileWaveInDriver::OpenOutput(BlockSchedule::Clock::time_point now, bool wait) {
  outputSince_ = now;
  TakeOutput(output_->Open(rate_, wait));
}

void FileWaveInDriver::TakeOutput(std::shared_ptr<PlaybackQueue> queue) {
  queue_ = std::move(queue);
  if (queue_) queue_->SetPaused(paused_);
}

bool FileWaveInDriver::WatchOutput(BlockSchedule::Clock::time_point now) {
  // A new stream may stall after its first buffers while the server links
  // it (PulseAudio: more than a second).
  if (now - outputSince_ < kFirstBuffer) return true;
  const auto last = queue_->LastCallback();
  if (!last) return false;
  // At a low rate a buffer takes longer than the limit: two and a half.
  const auto quiet = std::max<std::chrono::nanoseconds>(kOutputQuiet, BlockTime(rate_) * 5 / 2);
  return now - *last < quiet;
}

void FileWaveInDriver::LoseOutput(BlockSchedule::Clock::time_point now) {
  output_->Close();
  queue_.reset();
  outputSince_ = now;
  // The next block comes a block after the last one heard, or now.
  const auto next = lastHeard_ ? *lastHeard_ + BlockTime(rate_) : now;
  PaceFrom(std::max(now, next));
}

void FileWaveInDriver::PumpHeard(BlockSchedule::Clock::time_point now) {
  // What the reader has read goes to the output, as far as there is room.
  while (!endRead_ && pendingCount_ < kPending && queue_->HasRoom()) {
    const FileBlock* block = ring_->Front();
    if (block == nullptr) break;
    if (block->end) {
      ring_->Take();
      endRead_ = true;
      break;
    }
    Pending& pending = pending_[(pendingFirst_ + pendingCount_) % kPending];
    pending.samples = block->samples;
    pending.at = block->at;
    pending.place = queue_->NextPlace();
    queue_->Put(block->samples.data());
    ++pendingCount_;
    ring_->Take();
  }
  // What has been heard goes to the window, while the output is seen going
  // on: a stream that stalls after its buffers were timed (a new one the
  // server has not started yet) has not played them when they fell due, and
  // its next buffer times them afresh, later.
  while (pendingCount_ > 0 && outstandingCount_ > 0 && OutputGoingOn(now)) {
    const Pending& block = pending_[pendingFirst_];
    const auto heard = queue_->HeardAt(block.place + kSoundFileBlock - 1);
    if (!heard || *heard > now) break;
    lastHeard_ = *heard;
    Give(block.samples.data(), block.at);
    pendingFirst_ = (pendingFirst_ + 1) % kPending, --pendingCount_;
  }
  // The end comes when the next block would have been heard.
  // (At once after a jump to the end.)
  if (endRead_ && pendingCount_ == 0 && (!lastHeard_ || now >= *lastHeard_ + BlockTime(rate_))) return End();
  const auto next = NextHeard(now);
  timer_.start(next > now ? std::chrono::ceil<milliseconds>(next - now) : milliseconds(1));
}

bool FileWaveInDriver::OutputGoingOn(BlockSchedule::Clock::time_point now) const {
  const auto last = queue_->LastCallback(), next = queue_->NextCallback();
  // Callbacks may come two at a time: three buffers' time and a little more.
  return last && next && now - *last <= (*next - *last) * 3 + kCallbackSlack;
}

BlockSchedule::Clock::time_point FileWaveInDriver::NextHeard(BlockSchedule::Clock::time_point now) const {
  // Never later than the output's watch needs.
  auto next = now + kOutputQuiet / 2;
  if (pendingCount_ > 0 && outstandingCount_ > 0) {
    const auto heard = queue_->HeardAt(pending_[pendingFirst_].place + kSoundFileBlock - 1);
    if (heard && OutputGoingOn(now)) {
      next = std::min(next, *heard);
    } else if (paused_) {
      next = std::min(next, now + kLookAgainPaused);
    } else {
      // Not played yet: its time is known once the next buffer has been,
      // and it is not heard before a block after the one before it; the
      // device looks then, instead of every few ms.
      auto at = now + kLookAgain;
      if (const auto callback = queue_->NextCallback()) at = std::max(at, *callback + kAfterCallback);
      if (lastHeard_) at = std::max(at, *lastHeard_ + BlockTime(rate_));
      next = std::min(next, at);
    }
  } else if (endRead_ && pendingCount_ == 0) {
    next = std::min(next, lastHeard_.value_or(now) + BlockTime(rate_));
  } else if (pendingCount_ == 0 && !paused_) {
    next = std::min(next, now + kLookAgain);  // the reader is behind
  }
  return next;
}
