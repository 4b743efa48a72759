// A scriptable wave-input device for unit tests. It records every call in
// order and gives buffers back only when the test says so.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "wave_in.h"

class FakeWaveIn final : public WaveInDriver {
 public:
  // The script.
  UINT devices = 1;
  std::set<DWORD> refusedRates;  // refused by the query and by the open
  bool failOpen = false;
  std::set<std::string> failPrepare;  // "A" or "B": preparing that header fails
  bool reuseHandles = false;          // every open gets handle 1

  // What happened, one line per call: "Open 6000", "AddBuffer A", ...
  std::vector<std::string> calls;
  int opens = 0, closes = 0;

  FakeWaveIn();
  ~FakeWaveIn() override;

  // Fills the buffer the device holds with samples (1024 of them), marks it
  // done and posts its notification. Returns false when no buffer is held.
  bool Fill(const std::int16_t* samples);
  // Posts a notification as a device would, for any handle and header.
  void Post(HWAVEIN handle, WAVEHDR* header);
  // Delivers everything posted so far.
  static void Deliver();

  HWAVEIN OpenHandle() const { return open_; }
  std::vector<std::string> Held() const;  // names of the headers in the device
  std::string LastCall() const { return calls.empty() ? std::string() : calls.back(); }

  UINT GetNumDevs() override;
  MMRESULT Query(UINT device, const PCMWAVEFORMAT& format) override;
  MMRESULT Open(HWAVEIN* handle, UINT device, const PCMWAVEFORMAT& format, HWND window) override;
  MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT Start(HWAVEIN handle) override;
  MMRESULT Reset(HWAVEIN handle) override;
  MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header, UINT size) override;
  MMRESULT Close(HWAVEIN handle) override;

 private:
  static std::string Name(const WAVEHDR* header);
  bool Valid(HWAVEIN handle) const { return handle != 0 && handle == open_; }
  void GiveBack(WAVEHDR* header);

  WaveInDriver* previous_;
  HWAVEIN open_ = 0;
  HWAVEIN next_ = 1;
  HWND window_ = nullptr;
  bool running_ = false;
  std::deque<WAVEHDR*> held_;
};
