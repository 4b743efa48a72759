#include "block_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBatch = 64;  // blocks taken from the queue at a time
constexpr auto kSyncEvery = std::chrono::seconds(1);
// The writer looks at the queue this often rather than being woken for
// every block (47 times a second at 48000): a few wake-ups a second.
constexpr auto kLookEvery = std::chrono::milliseconds(250);

std::size_t TenSecondsOfBlocks(std::uint32_t rate) {
  const std::uint64_t samples = 10ull * std::max<std::uint32_t>(rate, 48000);
  return static_cast<std::size_t>((samples + BlockRecorder::kBlock - 1) / BlockRecorder::kBlock);
}

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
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
  recorder->synced_ = std::chrono::steady_clock::now();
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
      writer_->Sync();
      synced_ = std::chrono::steady_clock::now();
      if (std::string error; !writer_->StillThere(error)) {
        failed_ = true;
        std::lock_guard lock(mutex_);
        status_.error = error;
      }
    }
  }
  writer_.reset();  // closed: the header in full
}

void BlockRecorder::WriteOne(const Slot& slot) {
  if (failed_) return;
  std::string error;
  const std::uint64_t limit = framesPerFile_ ? framesPerFile_ : writer_->FrameLimit();
  if (slot.rate != writer_->Rate() || writer_->Frames() + kBlock > limit) {
    // A file never mixes rates, nor grows past what its header can say:
    // the next one, on a name that is free.
    writer_.reset();
    std::string next;
    do next = NumberedRecordingName(path_, nextNumber_++);
    while (Exists(next));
    writer_ = SoundFileWriter::Create(next, slot.rate, error);
    std::lock_guard lock(mutex_);
    if (!writer_) {
      failed_ = true;
      status_.error = error;
      return;
    }
    status_.file = next;
    status_.fileFrames = 0;
    status_.files.push_back(next);
  }
  const std::uint64_t before = writer_->Frames();
  const bool written = writer_->Write(slot.samples, kBlock, error);
  std::lock_guard lock(mutex_);
  status_.fileFrames = writer_->Frames();
  status_.frames += writer_->Frames() - before;
  status_.seconds += static_cast<double>(writer_->Frames() - before) / writer_->Rate();
  if (!written) {
    failed_ = true;
    status_.error = error;
  }
}
