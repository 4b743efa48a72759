/*
 * Makes the PortAudio calls and turns their outcomes into MMRESULT codes. Query and Open both pass
 * through CheckDevice, which starts PortAudio on demand and picks the input, and both then build
 * the same stream parameters, so a format is asked about as it would be opened. The initialised
 * flag they depend on has no lock.
 */
#include "portaudio_calls.h"

#include <portaudio.h>

#include "pcm16_mono.h"
#include "portaudio_driver.h"

namespace portaudio_calls {
CaptureCounts& Counts() {
  static CaptureCounts counts;
  return counts;
}

namespace {
// Pa_Initialize counts nested starts, so this flag keeps one successful start matched by one
// Pa_Terminate.
bool initialised = false;

int DefaultInput() {
  const PaDeviceIndex def = Pa_GetDefaultInputDevice();
  if (def != paNoDevice) return def;
  // A negative count is PortAudio's error code; the loop then does not run and paNoDevice is
  // returned.
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (Pa_GetDeviceInfo(i)->maxInputChannels > 0) return i;
  }
  return paNoDevice;
}

}  // namespace

bool Initialise() {
  if (!initialised) initialised = Pa_Initialize() == paNoError;
  return initialised;
}

void Terminate() {
  if (initialised) Pa_Terminate();
  initialised = false;
}

// PortAudio must be running before devices can be looked up. Only device 0 is accepted, standing
// for whatever DefaultInput finds.
MMRESULT CheckDevice(UINT device, const PCMWAVEFORMAT& format, int& input) {
  if (!Initialise()) return MMSYSERR_NODRIVER;
  if (device != 0) return MMSYSERR_BADDEVICEID;
  input = DefaultInput();
  if (input == paNoDevice) return MMSYSERR_BADDEVICEID;
  if (!FormatIsPcm16Mono(format)) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

MMRESULT Query(UINT device, const PCMWAVEFORMAT& format) {
  int input = paNoDevice;
  const MMRESULT checked = CheckDevice(device, format, input);
  if (checked != MMSYSERR_NOERROR) return checked;
  const PaStreamParameters params = Pcm16MonoInput(input);
  return Pa_IsFormatSupported(&params, nullptr, format.nSamplesPerSec) == paFormatIsSupported ? MMSYSERR_NOERROR
                                                                                              : WAVERR_BADFORMAT;
}

MMRESULT Open(void** stream, UINT device, const PCMWAVEFORMAT& format, PortAudioCallback* callback,
              void (*finished)(void*), void* userData, bool start) {
  int input = paNoDevice;
  const MMRESULT checked = CheckDevice(device, format, input);
  if (checked != MMSYSERR_NOERROR) return checked;
  const PaStreamParameters params = Pcm16MonoInput(input);
  // What a callback brings beyond a full buffer waits in the pending queue.
  const unsigned long frames = PortAudioDriver::CallbackFrames(format.nSamplesPerSec);
  PaStream* pa = nullptr;
  if (Pa_OpenStream(&pa, &params, nullptr, format.nSamplesPerSec, frames, paClipOff, callback, userData) !=
      paNoError)
    return MMSYSERR_ERROR;
  // Set before the start, as PortAudio accepts this callback only while the stream is stopped.
  Pa_SetStreamFinishedCallback(pa, finished);
  if (start && Pa_StartStream(pa) != paNoError) {
    // *stream is still unset here, so the caller has nothing to close.
    Pa_CloseStream(pa);
    return MMSYSERR_ERROR;
  }
  *stream = pa;
  return MMSYSERR_NOERROR;
}
}  // namespace portaudio_calls
