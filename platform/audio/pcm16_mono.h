// The one format the input records in, 16-bit signed mono PCM: what a
// wave-format record must say to be taken, and what PortAudio is asked for.
#pragma once

#include <portaudio.h>

#include "wave_in.h"

inline constexpr WORD kPcm16MonoChannels = 1;
inline constexpr WORD kPcm16MonoBits = 16;
inline constexpr WORD kPcm16MonoBlockAlign = kPcm16MonoChannels * kPcm16MonoBits / 8;

// Whether a wave-format record names this format, at any rate.
inline bool FormatIsPcm16Mono(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == kPcm16MonoChannels && f.wBitsPerSample == kPcm16MonoBits &&
         f.nBlockAlign == kPcm16MonoBlockAlign && f.nSamplesPerSec > 0;
}

// The stream parameters for recording it from a PortAudio input device, at
// the device's low latency.
inline PaStreamParameters Pcm16MonoInput(PaDeviceIndex device) {
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = kPcm16MonoChannels;
  p.sampleFormat = paInt16;
  p.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}
