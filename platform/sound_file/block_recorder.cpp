#include "block_recorder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBatch = 64;  // blocks taken from the queue at a time
// A block waits for the writer's look, then for the flush after it, and
// the encoder holds back up to a frame (a FLAC frame, Vorbis's look-ahead,
// under 0.35 s at 6000): together under a second at 6000 and above, what a
// killed program can lose. The flush to the disk, what a power cut can
// lose, comes once a second: each costs the disk's journal a commit.
constexpr auto kSyncEvery = std::chrono::milliseconds(400);
constexpr auto kToDiskEvery = std::chrono::seconds(1);
// The writer looks at the queue this often rather than being woken for
// every block (47 times a second at 48000): a few wake-ups a second.
constexpr auto kLookEvery = std::chrono::milliseconds(200);

std::size_t TenSecondsOfBlocks(std::uint32_t rate) {
  const std::uint64_t samples = 10ull * std::max<std::uint32_t>(rate, 48000);
  return static_cast<std::size_t>((samples + BlockRecorder::kBlock - 1) / BlockRecorder::kBlock);
}
}  // namespace

std::unique_ptr<BlockRecorder> BlockRecorder::Start(const std::string& path, std::uint32_t rate, std::string& error,
                                                    std::function<void()> beforeWrite,
                                                    std::uint64_t framesPerFile) {
  std::unique_ptr<SoundFileWriter> writer = SoundFileWriter::Create(path, rate, error);
  if (!writer) return nullptr;
  std::unique_ptr<BlockRecorder> recorder(new BlockRecorder);
  recorder->path_ = path;
  recorder->beforeWrite_ = std::move(beforeWrite);
  recorder->framesPerFile_ = framesPerFile;
  recorder->slots_.resize(TenSecondsOfBlocks(rate));
  recorder->sizedFor_ = std::max<std::uint32_t>(rate, 48000);
  recorder->status_.file = path;
  recorder->status_.files = {path};
  recorder->writer_ = std::move(writer);
  recorder->synced_ = recorder->onDisk_ = std::chrono::steady_clock::now();
  recorder->thread_ = std::thread([r = recorder.get()] { r->Run(); });
  return recorder;
}

BlockRecorder::~BlockRecorder() { Finish(); }

void BlockRecorder::Take(const std::int16_t* block, std::uint32_t rate) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (rate > sizedFor_) GrowFor(rate);
    if (count_ == slots_.size()) {
      // The disk is behind by the whole queue: the oldest goes.
      ++status_.droppedBlocks;
      status_.droppedSeconds += static_cast<double>(kBlock) / slots_[head_].rate;
      head_ = (head_ + 1) % slots_.size();
      --count_;
    }
    Slot& slot = slots_[(head_ + count_) % slots_.size()];
    slot.rate = rate;
    std::memcpy(slot.samples, block, sizeof slot.samples);
    ++count_;
  }
}

void BlockRecorder::GrowFor(std::uint32_t rate) {
  // A rate change upwards: still ten seconds, at the new rate. The blocks
  // queued keep their order, the oldest first.
  std::vector<Slot> grown;
  try {
    grown.resize(TenSecondsOfBlocks(rate));
  } catch (const std::bad_alloc&) {
    return;  // the queue keeps its size, and drops sooner
  }
  for (std::size_t i = 0; i < count_; ++i) grown[i] = slots_[(head_ + i) % slots_.size()];
  slots_.swap(grown);
  head_ = 0;
  sizedFor_ = rate;
}

BlockRecorder::Status BlockRecorder::Now() const {
  std::lock_guard lock(mutex_);
  return status_;
}

BlockRecorder::Status BlockRecorder::Finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return Now();
}

void BlockRecorder::Run() {
  std::vector<Slot> batch;
  batch.reserve(kBatch);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (count_ < kBatch) wake_.wait_for(lock, kLookEvery, [this] { return stopping_; });
      if (count_ == 0 && stopping_) break;
      batch.clear();
      while (count_ > 0 && batch.size() < kBatch) {
        batch.push_back(slots_[head_]);
        head_ = (head_ + 1) % slots_.size();
        --count_;
      }
    }
    if (beforeWrite_ && !batch.empty()) beforeWrite_();
    for (const Slot& slot : batch) WriteOne(slot);
    if (writer_ && !failed_ && std::chrono::steady_clock::now() - synced_ >= kSyncEvery) {
      std::string error;
      const auto now = std::chrono::steady_clock::now();
      const bool toDisk = now - onDisk_ >= kToDiskEvery;
      if (!writer_->Sync(error, toDisk) || !writer_->StillThere(error)) Failed(error);
      synced_ = now;
      if (toDisk) onDisk_ = now;
    }
  }
  CloseFile();
}

void BlockRecorder::Failed(const std::string& error) {
  if (failed_) return;  // the first cause is the one that stopped it
  failed_ = true;
  std::lock_guard lock(mutex_);
  status_.error = error;
}

bool BlockRecorder::CloseFile() {
  if (!writer_) return true;
  const std::uint64_t before = writer_->Frames();
  std::string error;
  const bool closed = writer_->Close(error);
  const std::uint64_t after = writer_->Frames();
  const std::string path = writer_->Path();
  const std::uint32_t rate = writer_->Rate();
  writer_.reset();
  if (!closed) Failed(error);
  std::lock_guard lock(mutex_);
  // After a failure the count is what a reader of the file gets.
  status_.frames = status_.frames - before + after;
  status_.seconds -= static_cast<double>(before - after) / rate;
  status_.fileFrames = after;
  // A file that got no block is not kept.
  if (after == 0 && !status_.files.empty() && status_.files.back() == path) status_.files.pop_back();
  return closed;
}

void BlockRecorder::WriteOne(const Slot& slot) {
  if (failed_) return;
  std::string error;
  const std::uint64_t limit = framesPerFile_ ? framesPerFile_ : writer_->FrameLimit();
  if (slot.rate != writer_->Rate() || writer_->Frames() + kBlock > limit) {
    // A file never mixes rates, nor grows past what its header can say:
    // the next one, on a name that is free. A file that got no block (a
    // rate changed before the first) is not kept, and its name is taken
    // again at the new rate.
    const bool unused = writer_->Frames() == 0;
    const std::string closed = writer_->Path();
    if (!CloseFile()) return;
    std::string next = unused ? closed : NumberedRecordingName(path_, nextNumber_++);
    bool taken = false;
    // A name found taken, even one taken just now, is passed over.
    while (!(writer_ = SoundFileWriter::Create(next, slot.rate, error, &taken)) && taken)
      next = NumberedRecordingName(path_, nextNumber_++);
    if (!writer_) return Failed(error);
    std::lock_guard lock(mutex_);
    status_.file = next;
    status_.fileFrames = 0;
    status_.files.push_back(next);
  }
  const bool written = writer_->Write(slot.samples, kBlock, error);
  if (written) {
    std::lock_guard lock(mutex_);
    status_.fileFrames = writer_->Frames();
    status_.frames += kBlock;
    status_.seconds += static_cast<double>(kBlock) / writer_->Rate();
  } else {
    Failed(error);
  }
}
