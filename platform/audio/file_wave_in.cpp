/*
 * Plays a sound file through the wave-input calls as if it were being recorded. Open rewinds the
 * file and starts a reader thread that fills the ring; Pump copies each block that has fallen due
 * into the oldest header handed over and posts that header to the window. Start, AddBuffer and the
 * timer all lead to Pump, which sets the timer again through Arm. While the reader runs the file
 * is its alone, so StopReader must join it before the file or the ring is touched elsewhere.
 */
#include "file_wave_in.h"

#include <algorithm>
#include <cstring>

#include "messages.h"

FileWaveInDriver::FileWaveInDriver(std::unique_ptr<SoundFile> file, bool loop, Clock now)
    : file_(std::move(file)), loop_(loop), rate_(file_->Rate()), now_(std::move(now)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // What this posts is handled as the wake-up ends, as the live device's.
    DeliverPostedAtEnd deliver;
    Pump();
  });
}

FileWaveInDriver::~FileWaveInDriver() {
  StopReader();
  // Taking the installed driver out is the way to learn which it was; another one is put straight
  // back.
  WaveInDriver* installed = SetWaveInDriver(nullptr);
  if (installed != this) SetWaveInDriver(installed);
}

MMRESULT FileWaveInDriver::Query(UINT device, const PCMWAVEFORMAT& format) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  const bool ours = format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 && format.wBitsPerSample == 16 &&
                    format.nSamplesPerSec == rate_;
  return ours ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT FileWaveInDriver::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) {
  if (const MMRESULT answer = Query(device, format); answer != MMSYSERR_NOERROR) return answer;
  if (handle_ != 0) return MMSYSERR_ALLOCATED;
  // Must come before the reader starts, which from then on moves the file's position itself.
  if (!file_->Rewind()) return MMSYSERR_ERROR;
  handle_ = nextHandle_++;
  *handle = handle_;
  window_ = window;
  outstandingCount_ = 0;
  schedule_.reset();
  given_ = 0;
  running_ = ended_ = false;
  ring_ = std::make_unique<BlockRing<kAhead>>();
  reader_ = std::thread([this] { Read(); });
  return MMSYSERR_NOERROR;
}

void FileWaveInDriver::Read() {
  // Looping, what a read from the file gave beyond the block begins the next.
  std::array<std::int16_t, kSoundFileBlock> more;
  int carried = 0, carriedFrom = 0;
  for (;;) {
    FileBlock* slot = ring_->Slot();
    if (slot == nullptr) {
      if (!ring_->WaitForRoom()) return;
      continue;
    }
    if (ring_->Stopped()) return;
    int got = 0;
    if (!loop_) {
      got = file_->ReadBlock(slot->samples);
    } else {
      // Without this a file that rewinds but yields no samples would keep the loop turning for
      // ever.
      bool emptyPass = false;  // a whole pass gave nothing: nothing to loop
      while (got < kSoundFileBlock) {
        if (carried == 0) {
          carried = file_->ReadBlock(more);
          carriedFrom = 0;
          if (carried == 0) {
            if (emptyPass || !file_->Rewind()) break;
            emptyPass = true;
            continue;
          }
          emptyPass = false;
        }
        const int take = std::min(carried, kSoundFileBlock - got);
        std::copy_n(more.begin() + carriedFrom, take, slot->samples.begin() + got);
        got += take, carriedFrom += take, carried -= take;
      }
      // The slot is used again and again, so a tail left unfilled would replay old samples.
      std::fill(slot->samples.begin() + got, slot->samples.end(), std::int16_t{0});
    }
    slot->end = got == 0;
    ring_->Put();
    if (slot->end) return;
  }
}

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
  // Reset leaves the schedule and given_ alone, so a later Start goes on with the same time line,
  // and blocks that fell due meanwhile go out at once as headers allow.
  if (!schedule_) schedule_.emplace(now_(), rate_);
  Pump();
  return MMSYSERR_NOERROR;
}

// Needs at least one header outstanding; the others move up, so slot 0 stays the oldest.
void FileWaveInDriver::GiveBack(DWORD bytes) {
  WAVEHDR* header = outstanding_[0];
  header->dwBytesRecorded = bytes;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  std::copy(outstanding_.begin() + 1, outstanding_.begin() + outstandingCount_, outstanding_.begin());
  --outstandingCount_;
  PostMessage(window_.data(), MM_WIM_DATA, handle_, reinterpret_cast<LPARAM>(header));
}

void FileWaveInDriver::Pump() {
  if (!running_ || ended_ || !schedule_) return;
  const auto now = now_();
  const std::uint64_t due = schedule_->DueBy(now);
  // At 8000 samples a second a block lasts 128 ms: 300 ms after the start three are due (0, 128
  // and 256 ms), so with given_ at 1 two go out now.
  while (given_ < due) {
    const FileBlock* block = ring_->Front();
    if (block == nullptr) break;  // the reader is behind: the timer comes back soon
    if (block->end) {
      // The end mark takes a slot and a place in the schedule like any block.
      ring_->Take();
      ended_ = true;
      ++given_;
      timer_.stop();
      PostMessage(window_.data(), MM_WIM_INPUTENDED, handle_, 0);
      return;
    }
    if (outstandingCount_ == 0) break;  // the next block waits for a header
    WAVEHDR* header = outstanding_[0];
    const DWORD bytes = std::min<DWORD>(header->dwBufferLength, sizeof block->samples);
    std::memcpy(header->lpData, block->samples.data(), bytes);
    // Only after the copy, since the reader may overwrite the slot once it is taken.
    ring_->Take();
    ++given_;
    GiveBack(bytes);
  }
  Arm();
}

std::optional<BlockSchedule::Clock::time_point> FileWaveInDriver::NextDue() const {
  if (!running_ || ended_ || !schedule_) return std::nullopt;
  return schedule_->Due(given_);
}

void FileWaveInDriver::Arm() {
  const auto next = NextDue();
  if (!next) return timer_.stop();
  // Rounded up, so that the timer does not fire just before the block is due: 83.2 ms becomes 84.
  const auto now = now_();
  // Due already (a block waiting for its header, or for the reader): soon.
  const auto wait = *next > now ? std::chrono::ceil<std::chrono::milliseconds>(*next - now) : std::chrono::milliseconds(1);
  timer_.start(wait);
}

// Headers come back oldest first with no bytes recorded; the reader and the ring stay as they are.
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
  // The reader uses the ring until it is joined, so the ring goes only afterwards.
  StopReader();
  ring_.reset();
  handle_ = 0;
  running_ = false;
  return MMSYSERR_NOERROR;
}
