// Waveform-audio input: the records, constants and functions through which
// the program records from device 0. The functions forward to the current
// WaveInDriver (PortAudio unless a test installs another one).
#pragma once

#include "win_types.h"

using HWAVEIN = std::uint32_t;  // 0 is the null handle

struct WAVEHDR {
  char* lpData;            // the buffer
  DWORD dwBufferLength;    // its size in bytes
  DWORD dwBytesRecorded;   // filled in by the device when it gives the buffer back
  DWORD_PTR dwUser;
  DWORD dwFlags;           // WHDR_* below, kept by the device
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

// The wave format without its cbSize word.
struct PCMWAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
};
static_assert(sizeof(PCMWAVEFORMAT) == 16);

constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT MM_WIM_DATA = 0x03C0;
// This device's own notifications, beside the buffers' (wParam: the handle,
// lParam: 0). The input has gone (the sound server stopped, the input was
// removed): the device records nothing meanwhile, keeps the buffers it holds
// and opens the default input again by itself.
constexpr UINT MM_WIM_INPUTLOST = 0x83C1;
// The input is back: posted just before the first buffer filled from it.
constexpr UINT MM_WIM_INPUTBACK = 0x83C2;
// A recording played as the input has ended: nothing more will come.
constexpr UINT MM_WIM_INPUTENDED = 0x83C3;

// The device behind the functions below. Every call comes from the
// user-interface thread.
class WaveInDriver {
 public:
  virtual ~WaveInDriver() = default;
  virtual UINT GetNumDevs() = 0;
  // Can the device record in this format? Opens nothing.
  virtual MMRESULT Query(UINT device, const PCMWAVEFORMAT& format) = 0;
  // Opens the device; its notifications go to window as MM_WIM_DATA (and
  // MM_WIM_INPUTLOST, MM_WIM_INPUTBACK).
  virtual MMRESULT Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) = 0;
  virtual MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT Start(HWAVEIN handle) = 0;
  virtual MMRESULT Reset(HWAVEIN handle) = 0;
  virtual MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) = 0;
  virtual MMRESULT Close(HWAVEIN handle) = 0;
};

// The header rules every device keeps, each the device's answer: a header
// is prepared only with a buffer, handed over only prepared and not already
// in the device, and unprepared only once it is back.
MMRESULT MarkPrepared(WAVEHDR* header);
MMRESULT MarkHandedOver(WAVEHDR* header);
MMRESULT MarkUnprepared(WAVEHDR* header);

// Installs the driver that the functions use (nullptr: back to the PortAudio
// one) and returns the one installed before.
WaveInDriver* SetWaveInDriver(WaveInDriver* driver);

UINT waveInGetNumDevs();
MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const PCMWAVEFORMAT* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInClose(HWAVEIN handle);
