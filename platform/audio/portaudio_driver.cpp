#include "portaudio_driver.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

#include "audio_quiet.h"
#include "messages.h"

namespace {
std::atomic<unsigned long long> filledBlocks{0};
std::atomic<unsigned long long> droppedFrames{0};
std::atomic<unsigned long long> receivedFrames{0};

long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Dropped(std::size_t bytes) { droppedFrames.fetch_add(bytes / 2, std::memory_order_relaxed); }

// PortAudio's own state; touched on the worker thread only.
bool initialised = false;

bool Initialise() {
  if (!initialised) {
    const QuietStandardError quiet;
    initialised = Pa_Initialize() == paNoError;
  }
  return initialised;
}

void Terminate() {
  if (initialised) Pa_Terminate();
  initialised = false;
}

int DefaultInput() {
  const PaDeviceIndex def = Pa_GetDefaultInputDevice();
  if (def != paNoDevice) return def;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) return i;
  }
  return paNoDevice;
}

bool FormatIsPcm16Mono(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.wBitsPerSample == 16 &&
         f.nBlockAlign == 2 && f.nSamplesPerSec > 0;
}

PaStreamParameters InputParameters(int device) {
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = 1;
  p.sampleFormat = paInt16;
  p.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}

// Where an open or a query stands, shared with its task.
struct Answer {
  MMRESULT result = MMSYSERR_NODRIVER;
  PaStream* pa = nullptr;
};

// The checks an open and a query share; NOERROR when the device may be tried.
MMRESULT CheckDevice(UINT device, const PCMWAVEFORMAT& format, int& input) {
  if (!Initialise()) return MMSYSERR_NODRIVER;
  if (device != 0) return MMSYSERR_BADDEVICEID;
  input = DefaultInput();
  if (input == paNoDevice) return MMSYSERR_BADDEVICEID;
  if (!FormatIsPcm16Mono(format)) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}
}  // namespace

PortAudioDriver& PortAudioDriver::Instance() {
  static PortAudioDriver driver;
  return driver;
}

PortAudioDriver::PortAudioDriver() { SilenceAudioLibraryNoise(); }

PortAudioDriver::~PortAudioDriver() {
  if (stream_ && stream_->core) Abandon();
  stream_.reset();
  // If PortAudio does not answer, what is left behind stays with the task
  // that would have closed it.
  auto left = std::make_shared<std::vector<std::shared_ptr<Core>>>(std::move(graveyard_));
  worker_.Run(
      [left] {
        Terminate();
        left->clear();
      },
      kCallLimit);
}

PortAudioDriver::Counts PortAudioDriver::CountsSoFar() const {
  return {filledBlocks.load(std::memory_order_relaxed), droppedFrames.load(std::memory_order_relaxed),
          receivedFrames.load(std::memory_order_relaxed)};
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
          Terminate();
          left->clear();
        }
        if (!Initialise()) return;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
          if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) ++*inputs;
        }
      },
      kCallLimit);
  if (outcome != DeviceWorker::Outcome::Done) {
    refresh_ = true;
    return 0;
  }
  if (reopen) graveyard_.clear();
  refresh_ = *inputs == 0;
  return *inputs;
}

MMRESULT PortAudioDriver::Query(UINT device, const PCMWAVEFORMAT& format) {
  auto answer = std::make_shared<Answer>();
  const auto outcome = worker_.Run(
      [answer, device, format] {
        int input = paNoDevice;
        answer->result = CheckDevice(device, format, input);
        if (answer->result != MMSYSERR_NOERROR) return;
        const PaStreamParameters params = InputParameters(input);
        answer->result = Pa_IsFormatSupported(&params, nullptr, format.nSamplesPerSec) == paFormatIsSupported
                             ? MMSYSERR_NOERROR
                             : WAVERR_BADFORMAT;
      },
      kCallLimit);
  const MMRESULT result = outcome == DeviceWorker::Outcome::Done ? answer->result : MMSYSERR_NODRIVER;
  if (result != MMSYSERR_NOERROR) refresh_ = true;
  return result;
}

MMRESULT PortAudioDriver::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) {
  if (stream_) return MMSYSERR_ALLOCATED;
  auto core = std::make_shared<Core>([this] { DeliverFilled(); });
  auto answer = std::make_shared<Answer>();
  const auto outcome = worker_.Run(
      [answer, core, device, format] {
        int input = paNoDevice;
        answer->result = CheckDevice(device, format, input);
        if (answer->result != MMSYSERR_NOERROR) return;
        const PaStreamParameters params = InputParameters(input);
        // What a callback brings beyond a full buffer waits in the pending
        // queue.
        const unsigned long frames = CallbackFrames(format.nSamplesPerSec);
        answer->result = Pa_OpenStream(&answer->pa, &params, nullptr, format.nSamplesPerSec, frames, paClipOff,
                                       &Callback, core.get()) == paNoError
                             ? MMSYSERR_NOERROR
                             : MMSYSERR_ERROR;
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
  // The format has been checked by now: the rate is not 0. The callback
  // reads this only once the stream is started.
  core->nsPerFrame = std::max<long long>(1, 1'000'000'000LL / format.nSamplesPerSec);
  stream_ = std::make_unique<Stream>();
  stream_->core = std::move(core);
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
  if (header->lpData == nullptr || header->dwBufferLength < 2) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!s->core) return MMSYSERR_NODRIVER;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  auto spare = std::find_if(s->core->spares.begin(), s->core->spares.end(),
                           [](const Slot& slot) { return slot.header == nullptr; });
  if (spare == s->core->spares.end()) return MMSYSERR_NOMEM;
  // A free slot is the user-interface thread's: the callback has given it back.
  Slot* slot = &*spare;
  if (slot->data.size() < header->dwBufferLength) slot->data.resize(header->dwBufferLength);
  slot->length = header->dwBufferLength;
  slot->addedAtNs = SteadyNs();
  slot->header = header;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  s->outstanding[s->outstandingCount++] = slot;
  s->core->toAudio.Push(slot);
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
  return MMSYSERR_NOERROR;
}

// What arrives is queued first and then placed in the buffers handed over.
// A device records nothing while it holds no buffer: the input from the
// moment a full buffer went back to the moment the next one came is dropped,
// counted in samples from where the full buffer ended. Input does not come
// sample by sample but in callbacks, so this is what a device that did would
// have recorded.
int PortAudioDriver::Callback(const void* input, void*, unsigned long frames,
                              const PaStreamCallbackTimeInfo*, unsigned long, void* userData) {
  auto* core = static_cast<Core*>(userData);
  const long long now = SteadyNs();
  if (input) {
    receivedFrames.fetch_add(frames, std::memory_order_relaxed);
    Dropped(core->pending.Append(static_cast<const char*>(input), frames * 2));
  }
  while (!core->pending.Empty()) {
    Slot* held = core->held.load(std::memory_order_relaxed);
    DWORD filled = core->heldBytes.load(std::memory_order_relaxed);
    if (held == nullptr) {
      if (!core->toAudio.Pop(held)) break;
      filled = 0;
      if (core->handedAtNs >= 0 && held->addedAtNs > core->handedAtNs) {
        const long long gap = (held->addedAtNs - core->handedAtNs) / core->nsPerFrame;
        Dropped(core->pending.Drop(static_cast<std::size_t>(gap) * 2));
      }
    }
    filled += static_cast<DWORD>(core->pending.Take(held->data.data() + filled, held->length - filled));
    if (filled == held->length) {
      core->toUi.Push(held);  // never full: at most kQueueSize slots are out
      filledBlocks.fetch_add(1, std::memory_order_relaxed);
      core->handedAtNs = now;
      core->wake.Signal();
      held = nullptr;
      filled = 0;
    }
    core->held.store(held, std::memory_order_relaxed);
    core->heldBytes.store(filled, std::memory_order_relaxed);
  }
  return paContinue;
}

void PortAudioDriver::GiveBack(Slot* slot, DWORD bytes) {
  WAVEHDR* header = slot->header;
  if (bytes > 0) std::memcpy(header->lpData, slot->data.data(), bytes);
  header->dwBytesRecorded = bytes;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  slot->header = nullptr;
  // Slots come back in the order they went out.
  std::copy(stream_->outstanding.begin() + 1, stream_->outstanding.begin() + stream_->outstandingCount,
            stream_->outstanding.begin());
  --stream_->outstandingCount;
  PostMessage(stream_->window.data(), MM_WIM_DATA, stream_->handle, reinterpret_cast<LPARAM>(header));
}

void PortAudioDriver::DeliverFilled() {
  if (!stream_ || !stream_->core) return;
  Slot* slot = nullptr;
  while (stream_->core->toUi.Pop(slot)) GiveBack(slot, slot->length);
}

// Stops the callback. False when the sound system did not answer in time: the
// stream may then still run for a while.
bool PortAudioDriver::StopStream() {
  if (!stream_->running) return true;
  stream_->running = false;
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
    if (Slot* held = s->core->held.exchange(nullptr)) GiveBack(held, s->core->heldBytes.exchange(0));
    Slot* queued = nullptr;
    while (s->core->toAudio.Pop(queued)) GiveBack(queued, 0);
    s->core->pending.Clear();
    s->core->handedAtNs = -1;
    return MMSYSERR_NOERROR;
  }
  // The stream would not stop: what it filled comes back as usual, every
  // other header comes back empty now.
  DeliverFilled();
  while (s->outstandingCount > 0) GiveBack(s->outstanding[0], 0);
  Abandon();
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::Close(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (s->outstandingCount > 0) return WAVERR_STILLPLAYING;
  if (s->core) {
    const bool running = s->running;
    s->core->wake.Detach();
    if (worker_.Run(
            [core = s->core, running] {
              if (running) Pa_AbortStream(core->pa);
              Pa_CloseStream(core->pa);
            },
            kCallLimit) != DeviceWorker::Outcome::Done)
      Abandon();
  }
  stream_.reset();
  return MMSYSERR_NOERROR;
}
