/*
 * Plays a wave-input device in memory: it installs itself as the driver, logs each driver call
 * before validating it, and answers with the error codes that the script or its own state calls
 * for. Headers queue up in held_ from AddBuffer and leave from the front through Fill or Reset,
 * and both hand them back by posting MM_WIM_DATA to the window given to Open. The program sees
 * these when posted events are run, for example by Deliver. The header flags enforce the order
 * Prepare, AddBuffer, return, Unprepare.
 */
#include "fake_wave_in.h"

#include <QCoreApplication>
#include <cstring>

#include "form1.h"
#include "messages.h"
#include "program_state.h"

FakeWaveIn::FakeWaveIn() : previous_(SetWaveInDriver(this)) {}
FakeWaveIn::~FakeWaveIn() { SetWaveInDriver(previous_); }

std::string FakeWaveIn::Name(const WAVEHDR* header) {
  // Headers are told apart by the buffer they point at, so a header allocated anew for BufferA is
  // still A.
  if (header->lpData == reinterpret_cast<const char*>(BufferA)) return "A";
  if (header->lpData == reinterpret_cast<const char*>(BufferB)) return "B";
  return "?";
}

std::vector<std::string> FakeWaveIn::Held() const {
  std::vector<std::string> names;
  for (const WAVEHDR* h : held_) names.push_back(Name(h));
  return names;
}

UINT FakeWaveIn::GetNumDevs() {
  calls.push_back("GetNumDevs");
  return devices;
}

MMRESULT FakeWaveIn::Query(UINT device, const PCMWAVEFORMAT& f) {
  calls.push_back("Query " + std::to_string(f.nSamplesPerSec));
  if (devices == 0 || device != 0) return MMSYSERR_BADDEVICEID;
  // Accepts just 16-bit mono PCM with consistent sizes: at 6000 samples a second the byte rate
  // must be 12000.
  if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels != 1 || f.wBitsPerSample != 16 || f.nBlockAlign != 2 ||
      f.nAvgBytesPerSec != f.nSamplesPerSec * 2)
    return WAVERR_BADFORMAT;
  return refusedRates.count(f.nSamplesPerSec) ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& f, HWND window) {
  calls.push_back("Open " + std::to_string(f.nSamplesPerSec));
  if (devices == 0 || device != 0) return MMSYSERR_BADDEVICEID;
  if (failOpen || refusedRates.count(f.nSamplesPerSec)) return WAVERR_BADFORMAT;
  if (open_ != 0) return MMSYSERR_ALLOCATED;
  // Handles normally run 1, 2, 3, so a late notification from an earlier open can be recognised;
  // reuse takes that difference away.
  open_ = reuseHandles ? 1 : next_++;
  window_ = window;
  *handle = open_;
  ++opens;
  return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::Prepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  calls.push_back("Prepare " + Name(header));
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (failPrepare.count(Name(header))) return MMSYSERR_NOMEM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT) {
  calls.push_back("AddBuffer " + Name(header));
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  held_.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::Start(HWAVEIN handle) {
  calls.push_back("Start");
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  running_ = true;
  return MMSYSERR_NOERROR;
}

void FakeWaveIn::GiveBack(WAVEHDR* header) {
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  Post(open_, header);
}

MMRESULT FakeWaveIn::Reset(HWAVEIN handle) {
  calls.push_back("Reset");
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  running_ = false;
  while (!held_.empty()) {
    WAVEHDR* h = held_.front();
    held_.pop_front();
    // Zero recorded bytes tell a buffer flushed by Reset from one that Fill completed.
    h->dwBytesRecorded = 0;
    GiveBack(h);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::Unprepare(HWAVEIN handle, WAVEHDR* header, UINT) {
  calls.push_back("Unprepare " + Name(header));
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT FakeWaveIn::Close(HWAVEIN handle) {
  calls.push_back("Close");
  if (!Valid(handle)) return MMSYSERR_INVALHANDLE;
  if (!held_.empty()) return WAVERR_STILLPLAYING;
  open_ = 0;
  window_ = nullptr;
  ++closes;
  return MMSYSERR_NOERROR;
}

bool FakeWaveIn::Fill(const std::int16_t* samples) {
  if (held_.empty() || !running_) return false;
  WAVEHDR* h = held_.front();
  held_.pop_front();
  // Copies dwBufferLength bytes, so samples must hold at least that much.
  std::memcpy(h->lpData, samples, h->dwBufferLength);
  h->dwBytesRecorded = h->dwBufferLength;
  GiveBack(h);
  return true;
}

void FakeWaveIn::Post(HWAVEIN handle, WAVEHDR* header) {
  // After Close there is no window left, so a late notification goes to Form1.
  PostMessage(window_ ? window_ : static_cast<HWND>(Form1), MM_WIM_DATA, handle,
              reinterpret_cast<LPARAM>(header));
}

void FakeWaveIn::Deliver() { QCoreApplication::sendPostedEvents(); }
