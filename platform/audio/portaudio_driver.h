// The real recording device: PortAudio's default input, mono 16-bit.
//
// Every PortAudio call is made on a DeviceWorker thread, and the
// user-interface thread waits for it only so long: a sound server that has
// stopped answering makes a call fail instead of freezing the window.
//
// The audio callback copies samples into a buffer of the driver's own (one
// for each header handed over) and, when it is full, passes it to the
// user-interface thread through a lock-free ring and a WakeSignal; there it
// is copied into the header, the header is marked done and MM_WIM_DATA is
// posted to the window given at open. Headers and the program's memory are
// only ever touched on the user-interface thread, so a stream that cannot be
// stopped can be left to run down without harming them.
#pragma once

#ifndef ORMELIN_DEVICE_CALL_LIMIT_MS
#define ORMELIN_DEVICE_CALL_LIMIT_MS 750
#endif

#include <QPointer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "device_worker.h"
#include "pending_input.h"
#include "spsc_ring.h"
#include "wake_signal.h"
#include "wave_in.h"

struct PaStreamCallbackTimeInfo;

class PortAudioDriver final : public WaveInDriver {
 public:
  // How long the user-interface thread waits for one call into the sound
  // system before it gives up on it. (The sanitizer builds, in which the
  // sound libraries start several times slower, wait longer.)
  static constexpr std::chrono::milliseconds kCallLimit{ORMELIN_DEVICE_CALL_LIMIT_MS};

  // Frames per audio callback at a rate: at most 25 ms and at most one block
  // (the program records 1024 samples at a time), so the audio thread wakes
  // seldom and at the low rates a block is not held back by a long callback.
  static constexpr unsigned long CallbackFrames(unsigned long rate) {
    return std::clamp<unsigned long>(rate / 40, 64, 1024);
  }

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

  // Counts since the process started, for measuring: blocks the callback
  // filled, sample frames it had to drop because it held no buffer, and
  // sample frames it received in all.
  struct Counts {
    unsigned long long filled = 0;
    unsigned long long droppedFrames = 0;
    unsigned long long receivedFrames = 0;
  };
  Counts CountsSoFar() const;

 private:
  static constexpr std::size_t kQueueSize = 8;

  // A buffer of the driver's that stands in for one header handed over.
  struct Slot {
    std::vector<char> data;  // sized on the user-interface thread
    DWORD length = 0;
    long long addedAtNs = 0;    // when the header was handed over (steady clock)
    WAVEHDR* header = nullptr;  // user-interface thread only; nullptr: free
  };

  // What the callback touches. Shared with the worker, so that a stream
  // that could not be stopped in time keeps it until it is closed.
  struct Core {
    explicit Core(std::function<void()> onWake) : wake(std::move(onWake)) {}
    void* pa = nullptr;  // PaStream*, used on the worker thread only
    std::array<Slot, kQueueSize> spares;
    SpscRing<Slot*, kQueueSize> toAudio;  // user-interface thread -> callback
    SpscRing<Slot*, kQueueSize> toUi;     // callback -> user-interface thread
    // Owned by the callback while the stream runs.
    std::atomic<Slot*> held{nullptr};
    std::atomic<DWORD> heldBytes{0};
    PendingInput<16384> pending;  // received, not yet in a buffer
    long long handedAtNs = -1;    // when the last full buffer went back
    long long nsPerFrame = 1;
    WakeSignal wake;
  };

  // One open stream, as the user-interface thread sees it.
  struct Stream {
    HWAVEIN handle = 0;
    std::shared_ptr<Core> core;
    QPointer<QObject> window;
    bool running = false;
    std::array<Slot*, kQueueSize> outstanding{};  // handed over, in order
    std::size_t outstandingCount = 0;
  };

  PortAudioDriver();
  Stream* Find(HWAVEIN handle);
  void GiveBack(Slot* slot, DWORD bytes);
  void DeliverFilled();
  bool StopStream();
  void Abandon();
  static int Callback(const void* input, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);

  DeviceWorker worker_;
  HWAVEIN nextHandle_ = 1;
  bool refresh_ = true;  // start PortAudio afresh before the next listing
  std::unique_ptr<Stream> stream_;
  // Streams that would not stop in time, closed when PortAudio is next
  // terminated.
  std::vector<std::shared_ptr<Core>> graveyard_;
};
