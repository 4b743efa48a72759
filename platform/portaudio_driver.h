// The real recording device: PortAudio's default input, mono 16-bit.
//
// The audio callback copies samples into the buffer the device holds and,
// when it is full, passes it to the user-interface thread through a
// lock-free ring and a WakeSignal; there the header is marked done and
// MM_WIM_DATA is posted to the window given at open. Headers are only ever
// written on the user-interface thread.
#pragma once

#include <QPointer>
#include <atomic>
#include <memory>

#include "spsc_ring.h"
#include "wake_signal.h"
#include "wave_in.h"

struct PaStreamCallbackTimeInfo;

class PortAudioDriver final : public WaveInDriver {
 public:
  // Initialises PortAudio on first use; it is terminated at process exit.
  static PortAudioDriver& Instance();
  ~PortAudioDriver() override;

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
  static constexpr std::size_t kQueueSize = 8;

  struct Filled {
    WAVEHDR* header;
    DWORD bytes;
  };

  // One open stream.
  struct Stream {
    explicit Stream(std::function<void()> onWake) : wake(std::move(onWake)) {}
    HWAVEIN handle = 0;
    void* pa = nullptr;  // PaStream*
    QPointer<QObject> window;
    bool running = false;
    int outstanding = 0;                     // headers handed over and not yet given back
    SpscRing<WAVEHDR*, kQueueSize> toAudio;  // user-interface thread -> callback
    SpscRing<Filled, kQueueSize> toUi;       // callback -> user-interface thread
    // Owned by the callback while the stream runs.
    std::atomic<WAVEHDR*> held{nullptr};
    std::atomic<DWORD> heldBytes{0};
    WakeSignal wake;
  };

  PortAudioDriver();
  bool Initialise();
  void Terminate();
  int DefaultInput() const;
  Stream* Find(HWAVEIN handle);
  void GiveBack(WAVEHDR* header, DWORD bytes);
  void DeliverFilled();
  static int Callback(const void* input, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);

  bool initialised_ = false;
  HWAVEIN nextHandle_ = 1;
  std::unique_ptr<Stream> stream_;
};
