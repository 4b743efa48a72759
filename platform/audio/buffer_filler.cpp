#include "buffer_filler.h"

#include <algorithm>

BufferFiller::BufferFiller(CaptureCounts& counts, long long nsPerFrame, long long gapLimitNs)
    : counts_(counts), nsPerFrame_(std::max<long long>(1, nsPerFrame)), gapLimitNs_(gapLimitNs) {}

BufferFiller::Slot* BufferFiller::FreeSlot() {
  auto spare = std::find_if(spares_.begin(), spares_.end(), [](const Slot& slot) { return slot.header == nullptr; });
  return spare == spares_.end() ? nullptr : &*spare;
}

void BufferFiller::Hand(Slot* slot) { toAudio_.Push(slot); }

bool BufferFiller::TakeFilled(Slot*& slot) { return toUi_.Pop(slot); }

BufferFiller::Slot* BufferFiller::TakeHeld(DWORD& bytes) {
  Slot* held = held_;
  bytes = held ? heldBytes_ : 0;
  held_ = nullptr;
  heldBytes_ = 0;
  return held;
}

bool BufferFiller::TakeQueued(Slot*& slot) { return toAudio_.Pop(slot); }

void BufferFiller::Restart() {
  DropRun();
  lastInputNs_.store(-1, std::memory_order_relaxed);
}

void BufferFiller::Dropped(std::size_t bytes) { counts_.droppedFrames.fetch_add(bytes / 2, std::memory_order_relaxed); }

// The end of a run of input: the part block and what waits are dropped, and
// the next full buffer starts a new run.
void BufferFiller::DropRun() {
  Dropped(heldBytes_ + pending_.Size());
  heldBytes_ = 0;
  pending_.Clear();
  handedAtNs_ = -1;
  leftAtHand_ = 0;
}

bool BufferFiller::Receive(const char* input, std::size_t frames, long long nowNs) {
  const long long last = lastInputNs_.load(std::memory_order_relaxed);
  if (last >= 0 && nowNs - last > gapLimitNs_) DropRun();
  lastInputNs_.store(nowNs, std::memory_order_relaxed);
  bool handed = false;
  std::size_t fresh = 0;  // bytes of this callback's input still waiting (at the queue's end)
  if (input) {
    counts_.receivedFrames.fetch_add(frames, std::memory_order_relaxed);
    Dropped(pending_.Append(input, frames * 2));
    fresh = std::min(frames * 2, pending_.Size());
  }
  bool handedHere = false;
  while (!pending_.Empty()) {
    if (held_ == nullptr) {
      if (!toAudio_.Pop(held_)) break;
      heldBytes_ = 0;
      if (handedAtNs_ >= 0 && held_->addedAtNs > handedAtNs_) {
        const long long gap = (held_->addedAtNs - handedAtNs_) / nsPerFrame_;
        Dropped(pending_.Drop(static_cast<std::size_t>(gap) * 2));
      }
      // What waits from before this callback is at most what the callback
      // that filled the last buffer brought after its end: input that came
      // in further callbacks while no buffer was held (a server that
      // delivers in bursts) would otherwise pile up ahead of the new input,
      // and every block after would be that much older.
      const std::size_t allowed = handedHere ? 0 : leftAtHand_;
      fresh = std::min(fresh, pending_.Size());
      const std::size_t older = pending_.Size() - fresh;
      if (older > allowed) Dropped(pending_.Drop(older - allowed));
    }
    heldBytes_ += static_cast<DWORD>(pending_.Take(held_->data.data() + heldBytes_, held_->length - heldBytes_));
    fresh = std::min(fresh, pending_.Size());
    if (heldBytes_ == held_->length) {
      toUi_.Push(held_);  // never full: at most kQueueSize slots are out
      counts_.filled.fetch_add(1, std::memory_order_relaxed);
      handedAtNs_ = nowNs;
      handedHere = handed = true;
      held_ = nullptr;
      heldBytes_ = 0;
      leftAtHand_ = fresh;
    }
  }
  return handed;
}
