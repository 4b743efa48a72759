/*
 * Plays a recording as if it were a live input: a reader thread fills a ring of blocks from the
 * file, and Pump, on the timer's thread, copies them into the headers the program hands over and
 * posts each one back. With an output queue the blocks go at the pace at which they are heard;
 * without one a schedule on the steady clock decides. The file belongs to the reader while that
 * runs, so whatever moves the file position stops the reader first. Open, Start, AddBuffer, Reset
 * and Close follow the order of a recording device's calls.
 */
#include "file_wave_in.h"

#include <algorithm>
#include <cstring>

#include "messages.h"

FileWaveInDriver::FileWaveInDriver(std::unique_ptr<SoundFile> file, bool loop, Clock now, SoundOutput* output)
    : file_(std::move(file)),
      loop_(loop),
      rate_(file_->Rate()),
      now_(std::move(now)),
      frames_(file_->Frames()),
      output_(output) {
  timer_.setSingleShot(true);
  // Qt's default timer type may be off by 5 percent, about 6 ms on a 128 ms block (8000 Hz).
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // What this posts is handled as the wake-up ends, as the live device's.
    DeliverPostedAtEnd deliver;
    Pump();
  });
}

FileWaveInDriver::~FileWaveInDriver() {
  // The thread uses this object's members, and destroying a std::thread that is still joinable
  // ends the program.
  StopReader();
  if (output_ && queue_) output_->Close();
  // Taking the driver out tells which one was installed; if it was another, it is put back.
  WaveInDriver* installed = SetWaveInDriver(nullptr);
  if (installed != this) SetWaveInDriver(installed);
}

MMRESULT FileWaveInDriver::Query(UINT device, const PCMWAVEFORMAT& format) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  // Nothing is converted: only mono 16-bit PCM at the file's own rate is accepted.
  const bool ours = format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 && format.wBitsPerSample == 16 &&
                    format.nSamplesPerSec == rate_;
  return ours ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT FileWaveInDriver::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) {
  if (const MMRESULT answer = Query(device, format); answer != MMSYSERR_NOERROR) return answer;
  if (handle_ != 0) return MMSYSERR_ALLOCATED;
  // Must come before StartReader, since from then on the reader thread moves the file position
  // without a lock.
  if (!file_->Rewind()) return MMSYSERR_ERROR;
  handle_ = nextHandle_++;
  *handle = handle_;
  window_ = window;
  outstandingCount_ = 0;
  schedule_.reset();
  given_ = 0;
  started_ = running_ = ended_ = paused_ = false;
  position_ = 0;
  pendingCount_ = 0;
  endRead_ = false;
  lastHeard_.reset();
  StartReader();
  return MMSYSERR_NOERROR;
}

void FileWaveInDriver::StartReader() {
  ring_ = std::make_unique<BlockRing<kAhead>>();
  reader_ = std::thread([this] { Read(); });
}

// Runs on the reader thread until it is stopped or has put an end block. Looping a file of 1500
// frames, the second block takes the last 476 frames and the first 548 of the next pass, so the
// third block starts at frame 548.
void FileWaveInDriver::Read() {
  // Looping, what a read from the file gave beyond the block begins the next.
  std::array<std::int16_t, kSoundFileBlock> more;
  int carried = 0, carriedFrom = 0;
  std::int64_t moreAt = 0;
  for (;;) {
    FileBlock* slot = ring_->Slot();
    if (slot == nullptr) {
      if (!ring_->WaitForRoom()) return;
      continue;
    }
    // While the ring has room WaitForRoom is not called, so the stop mark has to be looked for
    // here too.
    if (ring_->Stopped()) return;
    int got = 0;
    if (!loop_) {
      slot->at = file_->Position();
      got = file_->ReadBlock(slot->samples);
    } else {
      bool emptyPass = false;  // a whole pass gave nothing: nothing to loop
      while (got < kSoundFileBlock) {
        if (carried == 0) {
          moreAt = file_->Position();
          carried = file_->ReadBlock(more);
          carriedFrom = 0;
          if (carried == 0) {
            // The first empty read is just the end of the file and leads to a rewind; a second one
            // with no samples between them means there is nothing to loop, and without this the
            // loop would spin for good.
            if (emptyPass || !file_->Rewind()) break;
            emptyPass = true;
            continue;
          }
          emptyPass = false;
        }
        if (got == 0) slot->at = moreAt + carriedFrom;
        const int take = std::min(carried, kSoundFileBlock - got);
        std::copy_n(more.begin() + carriedFrom, take, slot->samples.begin() + got);
        got += take, carriedFrom += take, carried -= take;
      }
      std::fill(slot->samples.begin() + got, slot->samples.end(), std::int16_t{0});
    }
    slot->end = got == 0;
    ring_->Put();
    if (slot->end) return;
  }
}

// The mark comes before the join: a reader asleep on a full ring would otherwise never return.
// Does nothing when no reader was started.
void FileWaveInDriver::StopReader() {
  if (ring_) ring_->Stop();
  if (reader_.joinable()) reader_.join();
}

MMRESULT FileWaveInDriver::Prepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  return MarkPrepared(header);
}

MMRESULT FileWaveInDriver::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  // Checked before the header is marked, so that a header refused for lack of space keeps its
  // flags.
  if (outstandingCount_ == kQueueSize) return MMSYSERR_NOMEM;
  if (const MMRESULT refused = MarkHandedOver(header); refused != MMSYSERR_NOERROR) return refused;
  outstanding_[outstandingCount_++] = header;
  // A block already due fills it at once.
  if (running_) Pump();
  return MMSYSERR_NOERROR;
}

MMRESULT FileWaveInDriver::Start(HWAVEIN handle) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  if (running_) return MMSYSERR_NOERROR;
  running_ = true;
  // Stays set through Reset, so a later Start goes on without opening the output again.
  if (!started_) {
    started_ = true;
    const auto now = now_();
    // The first open is waited for (the call limit at most), so that the
    // sound is heard from the first sample.
    if (output_) OpenOutput(now, true);
    if (!queue_) PaceFrom(now);
  }
  Pump();
  return MMSYSERR_NOERROR;
}

// Start and count change together, since the next block falls due at Due(given_). At 8000 Hz the
// blocks then come at from, from + 128 ms, from + 256 ms.
void FileWaveInDriver::PaceFrom(BlockSchedule::Clock::time_point from) {
  schedule_.emplace(from, rate_);
  given_ = 0;
}

// Needs at least one outstanding header. The oldest goes first, and its flags and length are set
// before the message that lets the window use it.
void FileWaveInDriver::GiveBack(DWORD bytes) {
  WAVEHDR* header = outstanding_[0];
  header->dwBytesRecorded = bytes;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  std::copy(outstanding_.begin() + 1, outstanding_.begin() + outstandingCount_, outstanding_.begin());
  --outstandingCount_;
  PostMessage(window_.data(), MM_WIM_DATA, handle_, reinterpret_cast<LPARAM>(header));
}

void FileWaveInDriver::Give(const std::int16_t* samples, std::int64_t at) {
  WAVEHDR* header = outstanding_[0];
  const DWORD bytes = std::min<DWORD>(header->dwBufferLength, kSoundFileBlock * sizeof *samples);
  std::memcpy(header->lpData, samples, bytes);
  const std::int64_t after = at + kSoundFileBlock;
  // With 1500 frames, a block from 1024 ends at 2048: position 548 when looping, 1500 when not.
  position_ = after <= frames_ ? after : loop_ && frames_ > 0 ? after % frames_ : frames_;
  GiveBack(bytes);
}

// Headers still outstanding stay with the device. Pump does nothing more until Seek clears ended_.
void FileWaveInDriver::End() {
  ended_ = true;
  ++given_;
  position_ = frames_;
  timer_.stop();
  PostMessage(window_.data(), MM_WIM_INPUTENDED, handle_, 0);
}

void FileWaveInDriver::Pump() {
  if (!running_ || ended_ || !started_) return;
  const auto now = now_();
  if (output_) {
    if (queue_ && !WatchOutput(now)) {
      // Empties queue_ and starts the schedule, so this same call goes on below on the steady
      // clock.
      LoseOutput(now);
    } else if (!queue_ && !paused_ && pendingCount_ == 0) {
      // Tried again once a second, once what the lost output held is shown;
      // a try that has found one is taken up.
      if (auto opened = output_->Opened()) TakeOutput(std::move(opened));
      else if (now - outputSince_ >= std::chrono::seconds(1)) OpenOutput(now, false);
    }
  }
  if (queue_) return PumpHeard(now);
  if (paused_) return timer_.stop();
  const std::uint64_t due = schedule_->DueBy(now);
  // A late timer is made up for here: with 3 given and 5 due, two blocks go at once.
  while (given_ < due) {
    // What a lost output held comes first.
    if (pendingCount_ > 0) {
      if (outstandingCount_ == 0) break;
      const Pending& block = pending_[pendingFirst_];
      Give(block.samples.data(), block.at);
      pendingFirst_ = (pendingFirst_ + 1) % kPending, --pendingCount_;
      ++given_;
      continue;
    }
    // PumpHeard has already taken the end block and the reader has returned, so the ring would
    // stay empty.
    if (endRead_) return End();
    const FileBlock* block = ring_->Front();
    if (block == nullptr) break;  // the reader is behind: the timer comes back soon
    // Looked for before the header check, because the end needs no header.
    if (block->end) {
      ring_->Take();
      return End();
    }
    if (outstandingCount_ == 0) break;  // the next block waits for a header
    Give(block->samples.data(), block->at);
    // Only after the copy: taking the block lets the reader overwrite its slot.
    ring_->Take();
    ++given_;
  }
  Arm();
}

// Empty whenever the schedule does not set the pace, as when a queue does.
std::optional<BlockSchedule::Clock::time_point> FileWaveInDriver::NextDue() const {
  if (!running_ || ended_ || !schedule_ || queue_ || paused_) return std::nullopt;
  return schedule_->Due(given_);
}

void FileWaveInDriver::Arm() {
  auto next = NextDue();
  // Without its output, the device tries it again once a second.
  if (output_ && !queue_ && running_ && !ended_ && !paused_) {
    const auto retry = outputSince_ + std::chrono::seconds(1);
    next = next ? std::min(*next, retry) : retry;
  }
  if (!next) return timer_.stop();
  const auto now = now_();
  // Due already (a block waiting for its header, or for the reader): soon.
  const auto wait = *next > now ? std::chrono::ceil<std::chrono::milliseconds>(*next - now) : std::chrono::milliseconds(1);
  // The wait is rounded up, 2.3 ms to 3, so that the timer does not fire just before the block is
  // due and find nothing to give.
  timer_.start(wait);
}

// Without a fresh start of the schedule, a 10 s pause at 8000 Hz would make some 78 blocks fall
// due at once.
void FileWaveInDriver::SetPlaybackPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (queue_) queue_->SetPaused(paused);
  // On the steady clock the blocks go on from now, where they stopped.
  if (!paused && !queue_ && started_) PaceFrom(now_());
  if (paused && !queue_) timer_.stop();
  Pump();
}

void FileWaveInDriver::Seek(std::int64_t frame) {
  if (handle_ == 0) return;
  if (frame < 0) frame = 0;
  // With 1500 frames, frame 1600 becomes 100 when looping and 1500, the end, when not.
  if (frame >= frames_) frame = loop_ && frames_ > 0 ? frame % frames_ : frames_;
  // The reader must be joined before the file position moves, and StartReader then makes a new
  // ring, without the old blocks or the stop mark.
  StopReader();
  file_->Seek(frame);
  StartReader();
  // What was read ahead, or put to the output and not yet heard, is of the
  // old place.
  pendingCount_ = 0;
  endRead_ = false;
  lastHeard_.reset();
  if (queue_) queue_->Flush();
  position_ = frame;
  if (started_ && !queue_) PaceFrom(now_());
  if (ended_) {
    // Cleared before Pump, which returns at once while it is set.
    ended_ = false;
    PostMessage(window_.data(), MM_WIM_INPUTBACK, handle_, 0);
  }
  Pump();
}

// Gives back every header with 0 bytes recorded, as Close requires. The reader and the output are
// left as they are.
MMRESULT FileWaveInDriver::Reset(HWAVEIN handle) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  running_ = false;
  timer_.stop();
  while (outstandingCount_ > 0) GiveBack(0);
  return MMSYSERR_NOERROR;
}

MMRESULT FileWaveInDriver::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  return MarkUnprepared(header);
}

MMRESULT FileWaveInDriver::Close(HWAVEIN handle) {
  if (!Ours(handle)) return MMSYSERR_INVALHANDLE;
  if (outstandingCount_ > 0) return WAVERR_STILLPLAYING;
  timer_.stop();
  // Joined before the ring goes, since the reader works in its slots.
  StopReader();
  ring_.reset();
  if (output_ && queue_) output_->Close();
  queue_.reset();
  handle_ = 0;
  running_ = false;
  return MMSYSERR_NOERROR;
}
