// The program-wide state: one instance each, zero at process start.
#pragma once

#include <cstdint>

#include "wave_in.h"
#include "win_types.h"

class TForm1;

constexpr int kBlockSamples = 1024;     // samples per captured block
constexpr int kSpectrumRoom = 32769;    // room of ReBuf, ImBuf and MagBuf
constexpr int kBufferRoom = 1026;       // room of BufferA and BufferB

extern TForm1* Form1;
extern float ReBuf[kSpectrumRoom];
extern float ImBuf[kSpectrumRoom];
extern float MagBuf[kSpectrumRoom];
extern std::int16_t BufferA[kBufferRoom];
extern std::int16_t BufferB[kBufferRoom];
extern HWAVEIN* WaveInHandle;
extern WAVEHDR* HeaderA;
extern WAVEHDR* HeaderB;
extern bool BufferBQueued;
extern std::int32_t WaterfallRow;
// Rows written since the waterfall was last cleared, up to its height (for
// the readout under the pointer).
extern std::int32_t WaterfallRowsWritten;
extern TColor WaterfallPalette[256];
extern std::uint32_t SampleRate;
extern bool Paused;
// The recording played as the input has ended: no more waterfall rows.
extern bool InputEnded;
// The recording's playback is paused: the views stand, as the sound does.
extern bool PlaybackHeld;
extern float Sensitivity;
