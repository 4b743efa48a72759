/*
 * Gives storage and starting values to the globals that the window's methods share.
 */
#include "program_state.h"

TForm1* Form1 = nullptr;
float ReBuf[kSpectrumRoom];
float ImBuf[kSpectrumRoom];
float MagBuf[kSpectrumRoom];
std::int16_t BufferA[kBufferRoom];
std::int16_t BufferB[kBufferRoom];
HWAVEIN* WaveInHandle = nullptr;
WAVEHDR* HeaderA = nullptr;
WAVEHDR* HeaderB = nullptr;
bool BufferBQueued = false;
std::int32_t WaterfallRow = 0;
std::int32_t WaterfallRowsWritten = 0;
TColor WaterfallPalette[256];
// Zero until FormCreate has read the rate box.
std::uint32_t SampleRate = 0;
bool Paused = false;
bool InputEnded = false;
bool PlaybackHeld = false;
// Agrees with the sensitivity bar's first position, 1 / 10.
float Sensitivity = 0.1f;
