/*
 * Forwards the waveIn calls to whichever WaveInDriver is installed, after checking the arguments
 * that need no device. The Mark functions hold the header flag rules apart from a device:
 * prepared, then in the queue, then done and free to be unprepared. The installed driver is one
 * plain global, so a replacement takes effect from the next call.
 */
#include "wave_in.h"

#include "portaudio_driver.h"

namespace {
WaveInDriver* installed = nullptr;

// Looked up at each call, so nullptr from SetWaveInDriver brings PortAudio back at the next one.
WaveInDriver& Driver() {
  if (installed == nullptr) installed = &PortAudioDriver::Instance();
  return *installed;
}
}  // namespace

MMRESULT MarkPrepared(WAVEHDR* header) {
  if (header->lpData == nullptr || header->dwBufferLength < 2) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// A header that has come back, with flags 0x3 (prepared, done), leaves here with 0x12 (prepared,
// in queue).
MMRESULT MarkHandedOver(WAVEHDR* header) {
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT MarkUnprepared(WAVEHDR* header) {
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Only the pointer is kept: the caller still owns the driver. The result is nullptr if none was
// set or used yet.
WaveInDriver* SetWaveInDriver(WaveInDriver* driver) {
  WaveInDriver* previous = installed;
  installed = driver;
  return previous;
}

UINT waveInGetNumDevs() { return Driver().GetNumDevs(); }

MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const PCMWAVEFORMAT* format,
                    DWORD_PTR callback, DWORD_PTR /*instance*/, DWORD flags) {
  if (format == nullptr) return MMSYSERR_INVALPARAM;
  // A query is answered before handle and callback are looked at, so both may be null for it.
  if (flags & WAVE_FORMAT_QUERY) return Driver().Query(deviceId, *format);
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  // Only window notifications are offered: anything else is refused.
  if ((flags & CALLBACK_WINDOW) == 0 || callback == 0) return MMSYSERR_INVALFLAG;
  return Driver().Open(handle, deviceId, *format, reinterpret_cast<HWND>(callback));
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return Driver().Prepare(handle, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return Driver().AddBuffer(handle, header, size);
}

MMRESULT waveInStart(HWAVEIN handle) { return Driver().Start(handle); }
MMRESULT waveInReset(HWAVEIN handle) { return Driver().Reset(handle); }

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return Driver().Unprepare(handle, header, size);
}

MMRESULT waveInClose(HWAVEIN handle) { return Driver().Close(handle); }
