// The PortAudio driver: opening, starting, the buffers it is handed and the
// blocks it delivers. Its watch on the input (input_watch.cpp) is the same
// class, kept in a file of its own by job: the two call each other as
// methods of one object, which is the one circle between them.
#include "portaudio_driver.h"

#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "audio_quiet.h"
#include "messages.h"
#include "portaudio_calls.h"

namespace pa = portaudio_calls;

using pa::Answer;

PortAudioDriver::Core::Core(const DriverClock& clock, std::function<void()> onWake, std::size_t blockBytes,
                            long long gapLimitNs)
    : clock(clock), filler(pa::Counts(), blockBytes, blockBytes, gapLimitNs), wake(std::move(onWake)) {}

PortAudioDriver& PortAudioDriver::Instance() {
  static PortAudioDriver driver(SteadyDriverClock());
  return driver;
}

PortAudioDriver::PortAudioDriver(DriverClock& clock) : clock_(clock) { SilenceAudioLibraryNoise(); }

PortAudioDriver::~PortAudioDriver() {
  if (stream_ && stream_->core) Abandon();
  stream_.reset();
  // If PortAudio does not answer, what is left behind stays with the task
  // that would have closed it.
  auto left = std::make_shared<std::vector<std::shared_ptr<Core>>>(std::move(graveyard_));
  worker_.Run(
      [left] {
        pa::Terminate();
        left->clear();
      },
      kCallLimit);
}

PortAudioDriver::Counts PortAudioDriver::CountsSoFar() const {
  const CaptureCounts& c = pa::Counts();
  return {c.filled.load(std::memory_order_relaxed), c.droppedFrames.load(std::memory_order_relaxed),
          c.receivedFrames.load(std::memory_order_relaxed), c.reopened.load(std::memory_order_relaxed)};
}

UINT PortAudioDriver::GetNumDevs() {
  auto inputs = std::make_shared<UINT>(0);
  // PortAudio lists the devices when it is initialised. After a failure, and
  // while nothing is open, it is started afresh, so that a sound server or
  // device that has come back since is found. Not every time: each start
  // loads and unloads the sound system's plugins, and some of them leave a
  // little memory behind each time.
  const bool reopen = !stream_ && refresh_;
  // Terminating closes the streams left behind too.
  auto left = std::make_shared<std::vector<std::shared_ptr<Core>>>(graveyard_);
  const auto outcome = worker_.Run(
      [inputs, reopen, left] {
        if (reopen) {
          pa::Terminate();
          left->clear();
        }
        if (!pa::Initialise()) return;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
          if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) ++*inputs;
        }
      },
      kCallLimit);
  if (outcome != DeviceWorker::Outcome::Done) {
    refresh_ = true;
    // Said once each time it stalls: the boxes cannot name the cause.
    if (!startStalled_)
      std::cerr << "ormelin: the sound system did not start within " << kCallLimit.count()
                << " ms: the sound server is not answering, or a JACK client ended while it held JACK's lock "
                   "(/dev/shm/jack_db-"
                << getuid() << ")\n";
    startStalled_ = true;
    return 0;
  }
  startStalled_ = false;
  if (reopen) graveyard_.clear();
  refresh_ = *inputs == 0;
  return *inputs;
}

MMRESULT PortAudioDriver::Query(UINT device, const PCMWAVEFORMAT& format) {
  auto answer = std::make_shared<Answer>();
  const auto outcome = worker_.Run([answer, device, format] { answer->result = pa::Query(device, format); }, kCallLimit);
  const MMRESULT result = outcome == DeviceWorker::Outcome::Done ? answer->result : MMSYSERR_NODRIVER;
  if (result != MMSYSERR_NOERROR) refresh_ = true;
  return result;
}

std::shared_ptr<PortAudioDriver::Core> PortAudioDriver::NewCore(const PCMWAVEFORMAT& format) {
  // The format has been checked by now: the rate is not 0.
  // A block, and what a callback brings, are the same: see CallbackFrames.
  return std::make_shared<Core>(clock_, [this] { DeliverFilled(); }, CallbackFrames(format.nSamplesPerSec) * 2,
                                QuietLimitNs(format.nSamplesPerSec));
}

MMRESULT PortAudioDriver::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) {
  if (stream_) return MMSYSERR_ALLOCATED;
  auto core = NewCore(format);
  auto answer = std::make_shared<Answer>();
  const auto outcome = worker_.Run(
      [answer, core, device, format] {
        answer->result = pa::Open(&answer->pa, device, format, &Callback, &Finished, core.get(), false);
      },
      kCallLimit,
      [answer] {
        // Opened after the caller had given up: nobody will use it.
        if (answer->pa) Pa_CloseStream(answer->pa);
      });
  if (outcome != DeviceWorker::Outcome::Done) {
    core->wake.Detach();
    refresh_ = true;
    return MMSYSERR_NODRIVER;
  }
  if (answer->result != MMSYSERR_NOERROR) {
    refresh_ = true;
    return answer->result;
  }
  core->pa = answer->pa;
  stream_ = std::make_unique<Stream>();
  stream_->core = std::move(core);
  stream_->format = format;
  stream_->window = window;
  stream_->handle = nextHandle_++;
  if (nextHandle_ == 0) nextHandle_ = 1;
  *handle = stream_->handle;
  return MMSYSERR_NOERROR;
}

PortAudioDriver::Stream* PortAudioDriver::Find(HWAVEIN handle) {
  return stream_ && handle != 0 && stream_->handle == handle ? stream_.get() : nullptr;
}

MMRESULT PortAudioDriver::Prepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  return MarkPrepared(header);
}

MMRESULT PortAudioDriver::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!s->core) return MMSYSERR_NODRIVER;
  if (s->outstandingCount == kQueueSize) return MMSYSERR_NOMEM;
  if (const MMRESULT refused = MarkHandedOver(header); refused != MMSYSERR_NOERROR) return refused;
  s->outstanding[s->outstandingCount++] = header;
  // Filled at once from what came while no header was held.
  if (s->running) DeliverFilled();
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::Start(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!s->core) return MMSYSERR_NODRIVER;
  if (s->running) return MMSYSERR_NOERROR;
  auto ok = std::make_shared<bool>(false);
  // Marked running first: a start that overruns may still take effect, and
  // the reset must then stop the stream.
  s->running = true;
  const auto outcome = worker_.Run([ok, core = s->core] { *ok = Pa_StartStream(core->pa) == paNoError; }, kCallLimit);
  if (outcome != DeviceWorker::Outcome::Done) return MMSYSERR_NODRIVER;
  if (!*ok) {
    s->running = false;
    return MMSYSERR_ERROR;
  }
  s->input = Input::Live;
  s->sinceNs = clock_.NowNs();
  WatchAt(kFirstInputLimit);
  return MMSYSERR_NOERROR;
}

int PortAudioDriver::Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                              unsigned long, void* userData) {
  auto* core = static_cast<Core*>(userData);
  if (core->filler.Receive(static_cast<const char*>(input), frames, core->clock.NowNs())) core->wake.Signal();
  return paContinue;
}

// PortAudio's thread has ended, by an error or because the stream was
// stopped: the user-interface thread looks at it.
void PortAudioDriver::Finished(void* userData) {
  auto* core = static_cast<Core*>(userData);
  core->ended.store(true, std::memory_order_relaxed);
  core->wake.Signal();
}

// The oldest header handed over goes back with bytes recorded in it.
void PortAudioDriver::GiveBack(DWORD bytes) {
  WAVEHDR* header = stream_->outstanding[0];
  header->dwBytesRecorded = bytes;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  // Headers come back in the order they went out.
  std::copy(stream_->outstanding.begin() + 1, stream_->outstanding.begin() + stream_->outstandingCount,
            stream_->outstanding.begin());
  --stream_->outstandingCount;
  PostMessage(stream_->window.data(), MM_WIM_DATA, stream_->handle, reinterpret_cast<LPARAM>(header));
}

void PortAudioDriver::DeliverFilled() {
  if (!stream_ || !stream_->core) return;
  bool delivered = false;
  while (stream_->outstandingCount > 0) {
    WAVEHDR* header = stream_->outstanding[0];
    if (!stream_->core->filler.Fill(header->lpData, header->dwBufferLength)) break;
    if (stream_->loss.Delivered()) PostMessage(stream_->window.data(), MM_WIM_INPUTBACK, stream_->handle, 0);
    GiveBack(header->dwBufferLength);
    delivered = true;
  }
  // The watch looks at an ended stream at once (not from here: it may be
  // closing it).
  if (stream_->core->ended.load(std::memory_order_relaxed) && stream_->running) WatchAt(std::chrono::milliseconds(0));
  else if (delivered && stream_->running) WatchAfterBlock();
}

// Stops the callback. False when the sound system did not answer in time: the
// stream may then still run for a while.
bool PortAudioDriver::StopStream() {
  if (!stream_->running) return true;
  stream_->running = false;
  stream_->watch.reset();
  if (!stream_->core->pa) return true;
  return worker_.Run([core = stream_->core] { Pa_AbortStream(core->pa); }, kCallLimit) ==
         DeviceWorker::Outcome::Done;
}

// Leaves a stream that may still be running to be closed with PortAudio the
// next time it is terminated; until then its buffers stay where the callback
// can write them.
void PortAudioDriver::Abandon() {
  stream_->core->wake.Detach();
  graveyard_.push_back(std::move(stream_->core));
}

MMRESULT PortAudioDriver::Reset(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!s->core) return MMSYSERR_NOERROR;
  if (StopStream()) {
    // The callback no longer runs, and what it held belongs to this thread.
    DeliverFilled();
    if (s->outstandingCount > 0) {
      WAVEHDR* held = s->outstanding[0];
      GiveBack(static_cast<DWORD>(s->core->filler.TakePart(held->lpData, held->dwBufferLength)));
    }
    while (s->outstandingCount > 0) GiveBack(0);
    s->core->filler.Restart();
    return MMSYSERR_NOERROR;
  }
  // The stream would not stop: what it filled comes back as usual, every
  // other header comes back empty now.
  DeliverFilled();
  while (s->outstandingCount > 0) GiveBack(0);
  Abandon();
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  return MarkUnprepared(header);
}

MMRESULT PortAudioDriver::Close(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (s->outstandingCount > 0) return WAVERR_STILLPLAYING;
  s->watch.reset();
  if (s->core) {
    s->core->wake.Detach();
    if (s->core->pa) {
      const bool running = s->running;
      if (worker_.Run(
              [core = s->core, running] {
                if (running) Pa_AbortStream(core->pa);
                Pa_CloseStream(core->pa);
              },
              kCallLimit) != DeviceWorker::Outcome::Done)
        Abandon();
    }
  }
  stream_.reset();
  return MMSYSERR_NOERROR;
}
