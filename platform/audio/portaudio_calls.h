// The PortAudio calls the driver makes on its worker thread, and what they
// share: PortAudio's own state lives here, touched on the worker only.
#pragma once

#include "wave_in.h"

struct PaStreamCallbackTimeInfo;
using PortAudioCallback = int(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*, unsigned long,
                              void*);

#include "buffer_filler.h"

namespace portaudio_calls {
// The process's capture counts, shared by every stream.
CaptureCounts& Counts();

// Where an open or a query stands, shared with its task.
struct Answer {
  MMRESULT result = MMSYSERR_NODRIVER;
  void* pa = nullptr;
};

// Starts PortAudio if it is not running; false when it cannot.
bool Initialise();
// Ends PortAudio, closing every stream still open.
void Terminate();
// The checks an open and a query share; MMSYSERR_NOERROR when the device
// may be tried, with the default input in input.
MMRESULT CheckDevice(UINT device, const PCMWAVEFORMAT& format, int& input);
// Whether the default input can record in this format.
MMRESULT Query(UINT device, const PCMWAVEFORMAT& format);
// Opens the default input; on success *stream holds it. When start is set
// it is started too, and closed again if it will not start.
MMRESULT Open(void** stream, UINT device, const PCMWAVEFORMAT& format, PortAudioCallback* callback,
              void (*finished)(void*), void* userData, bool start);
}  // namespace portaudio_calls
