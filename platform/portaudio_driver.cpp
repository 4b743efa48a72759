/*
 * Records from one PortAudio stream at a time and returns filled buffers as window messages.
 * AddBuffer queues headers for the audio callback, Start sets it running, and Callback fills them
 * in order and passes full ones back for DeliverFilled to post. The count of outstanding headers
 * covers both rings and the buffer being filled; it bounds the rings and makes Close refuse until
 * all are back. To finish, a caller therefore resets, unprepares its headers and closes.
 */
#include "portaudio_driver.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

#include "audio_quiet.h"
#include "messages.h"

namespace {
// The rate need only be positive here: PortAudio decides whether the device can run at it.
// nAvgBytesPerSec is not looked at.
bool FormatIsPcm16Mono(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.wBitsPerSample == 16 &&
         f.nBlockAlign == 2 && f.nSamplesPerSec > 0;
}

// device must be a valid index, as its info entry is read at once.
PaStreamParameters InputParameters(int device) {
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = 1;
  p.sampleFormat = paInt16;
  p.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}
}  // namespace

PortAudioDriver& PortAudioDriver::Instance() {
  static PortAudioDriver driver;
  return driver;
}

PortAudioDriver::PortAudioDriver() { SilenceAudioLibraryNoise(); }

PortAudioDriver::~PortAudioDriver() {
  if (stream_) {
    // The stream must be closed before its Stream is freed, because the callback works on that
    // object. Headers still out are not posted back.
    Pa_AbortStream(stream_->pa);
    Pa_CloseStream(stream_->pa);
    stream_.reset();
  }
  Terminate();
}

// A failure leaves initialised_ false, so the next call tries again.
bool PortAudioDriver::Initialise() {
  if (!initialised_) initialised_ = Pa_Initialize() == paNoError;
  return initialised_;
}

void PortAudioDriver::Terminate() {
  if (initialised_) Pa_Terminate();
  initialised_ = false;
}

// Needs PortAudio initialised. Without a default device, the first one with input channels serves.
int PortAudioDriver::DefaultInput() const {
  const PaDeviceIndex def = Pa_GetDefaultInputDevice();
  if (def != paNoDevice) return def;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) return i;
  }
  return paNoDevice;
}

UINT PortAudioDriver::GetNumDevs() {
  // PortAudio lists the devices when it is initialised; while nothing is open
  // it is started afresh so that a device plugged in since is found.
  if (!stream_) Terminate();
  if (!Initialise()) return 0;
  UINT inputs = 0;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) ++inputs;
  }
  return inputs;
}

MMRESULT PortAudioDriver::Query(UINT device, const PCMWAVEFORMAT& format) {
  if (!Initialise()) return MMSYSERR_NODRIVER;
  if (device != 0) return MMSYSERR_BADDEVICEID;
  const int input = DefaultInput();
  if (input == paNoDevice) return MMSYSERR_BADDEVICEID;
  if (!FormatIsPcm16Mono(format)) return WAVERR_BADFORMAT;
  const PaStreamParameters params = InputParameters(input);
  return Pa_IsFormatSupported(&params, nullptr, format.nSamplesPerSec) == paFormatIsSupported
             ? MMSYSERR_NOERROR
             : WAVERR_BADFORMAT;
}

MMRESULT PortAudioDriver::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) {
  if (!Initialise()) return MMSYSERR_NODRIVER;
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (stream_) return MMSYSERR_ALLOCATED;
  const int input = DefaultInput();
  if (input == paNoDevice) return MMSYSERR_BADDEVICEID;
  if (!FormatIsPcm16Mono(format)) return WAVERR_BADFORMAT;

  auto stream = std::make_unique<Stream>([this] { DeliverFilled(); });
  const PaStreamParameters params = InputParameters(input);
  PaStream* pa = nullptr;
  // Callbacks of about 5 ms: input that arrives while the device holds no
  // buffer is lost, so a callback should bring little at once; much smaller
  // ones only cost wake-ups.
  const unsigned long frames = std::clamp<unsigned long>(format.nSamplesPerSec / 200, 64, 256);
  // At 44100 Hz frames is 220; 8000 Hz gives 40, raised to 64, and 96000 Hz gives 480, cut to 256.
  // The callback keeps the bare Stream pointer, which stays valid when ownership moves to stream_
  // below. On failure the Stream is freed and *handle is left as it was.
  if (Pa_OpenStream(&pa, &params, nullptr, format.nSamplesPerSec, frames,
                    paClipOff, &Callback,
                    stream.get()) != paNoError) {
    return MMSYSERR_ERROR;
  }
  stream->pa = pa;
  stream->window = window;
  stream->handle = nextHandle_++;
  // 0 is the null handle, so the counter skips it when it wraps.
  if (nextHandle_ == 0) nextHandle_ = 1;
  *handle = stream->handle;
  stream_ = std::move(stream);
  return MMSYSERR_NOERROR;
}

// Each open takes a new number, so the handle of a closed stream does not match a later one.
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
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // With at most kQueueSize headers out, neither ring can be asked to hold more than that.
  if (s->outstanding == static_cast<int>(kQueueSize)) return MMSYSERR_NOMEM;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  // Flags and byte count are set before the push, since the callback may take the header from then
  // on.
  s->toAudio.Push(header);
  ++s->outstanding;
  return MMSYSERR_NOERROR;
}

MMRESULT PortAudioDriver::Start(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (s->running) return MMSYSERR_NOERROR;
  if (Pa_StartStream(s->pa) != paNoError) return MMSYSERR_ERROR;
  s->running = true;
  return MMSYSERR_NOERROR;
}

// Runs on PortAudio's thread, so it only copies, moves ring entries and signals. One block may
// span buffers: with 100 bytes free in the held one, 128 frames (256 bytes) complete it and put
// 156 bytes into the next. A null input counts as no bytes.
int PortAudioDriver::Callback(const void* input, void*, unsigned long frames,
                              const PaStreamCallbackTimeInfo*, unsigned long, void* userData) {
  auto* s = static_cast<Stream*>(userData);
  const auto* samples = static_cast<const char*>(input);
  std::size_t bytesLeft = samples ? frames * 2 : 0;
  while (bytesLeft > 0) {
    // Relaxed order is enough: only the callback uses these two while the stream runs, and Reset
    // takes them once it has stopped.
    WAVEHDR* held = s->held.load(std::memory_order_relaxed);
    DWORD filled = s->heldBytes.load(std::memory_order_relaxed);
    if (held == nullptr) {
      // Holding no buffer: what arrives now is not recorded.
      if (!s->toAudio.Pop(held)) break;
      filled = 0;
    }
    const std::size_t n = std::min<std::size_t>(bytesLeft, held->dwBufferLength - filled);
    std::memcpy(held->lpData + filled, samples, n);
    samples += n;
    bytesLeft -= n;
    filled += static_cast<DWORD>(n);
    if (filled == held->dwBufferLength) {
      s->toUi.Push(Filled{held, filled});  // never full: at most kQueueSize headers are out
      s->wake.Signal();
      held = nullptr;
      filled = 0;
    }
    s->held.store(held, std::memory_order_relaxed);
    s->heldBytes.store(filled, std::memory_order_relaxed);
  }
  return paContinue;
}

// The header is completed before the message is posted, so the window finds its final flags and
// length.
void PortAudioDriver::GiveBack(WAVEHDR* header, DWORD bytes) {
  header->dwBytesRecorded = bytes;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  --stream_->outstanding;
  PostMessage(stream_->window.data(), MM_WIM_DATA, stream_->handle, reinterpret_cast<LPARAM>(header));
}

// Empties the whole ring, as one wake may stand for several filled buffers. A wake that comes
// after Reset has emptied it finds nothing to do.
void PortAudioDriver::DeliverFilled() {
  if (!stream_) return;
  Filled f{};
  while (stream_->toUi.Pop(f)) GiveBack(f.header, f.bytes);
}

MMRESULT PortAudioDriver::Reset(HWAVEIN handle) {
  Stream* s = Find(handle);
  if (!s) return MMSYSERR_INVALHANDLE;
  // Once the stream is stopped the callback no longer runs, and what it held
  // belongs to this thread again.
  if (s->running) Pa_AbortStream(s->pa);
  s->running = false;
  // Full buffers go back first, then the part-filled one with its byte count, then the unused ones
  // with 0: the order in which they were handed over.
  DeliverFilled();
  if (WAVEHDR* held = s->held.exchange(nullptr)) GiveBack(held, s->heldBytes.exchange(0));
  WAVEHDR* queued = nullptr;
  while (s->toAudio.Pop(queued)) GiveBack(queued, 0);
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
  // Headers still out belong to the device; Reset brings the count to 0.
  if (s->outstanding > 0) return WAVERR_STILLPLAYING;
  if (s->running) Pa_AbortStream(s->pa);
  // Closing comes before the reset, which frees the object the callback was given.
  Pa_CloseStream(s->pa);
  stream_.reset();
  return MMSYSERR_NOERROR;
}
