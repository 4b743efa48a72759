// The real recording device: PortAudio's default input, mono 16-bit.
//
// Every PortAudio call is made on a DeviceWorker thread, and the
// user-interface thread waits for it only so long: a sound server that has
// stopped answering makes a call fail instead of freezing the window.
//
// The audio callback copies what it receives into the driver's own buffer
// (BufferFiller, a lock-free ring) and, with every block's worth, wakes the
// user-interface thread (WakeSignal); there the header held is filled from
// it, marked done and MM_WIM_DATA is posted to the window given at open. A
// header handed over is filled at once from what the driver kept
// meanwhile. Headers and the program's memory are only ever touched on the
// user-interface thread, so a stream that cannot be stopped can be left to
// run down without harming them.
//
// When the input goes away (the stream ends with an error, or stops
// delivering), the window is told with MM_WIM_INPUTLOST and the driver opens
// the default input again by itself, with the same format, until a server
// answers with an input; the headers it holds are then filled from the new
// stream's start, and MM_WIM_INPUTBACK comes before the first of them.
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

#include "buffer_filler.h"
#include "device_worker.h"
#include "portaudio_lock.h"
#include "driver_clock.h"
#include "wake_signal.h"
#include "wave_in.h"
#include "watch_round.h"

struct PaStreamCallbackTimeInfo;

class PortAudioDriver final : public WaveInDriver {
 public:
  // How long the user-interface thread waits for one call into the sound
  // system before it gives up on it. (The sanitizer builds, in which the
  // sound libraries start several times slower, wait longer.)
  static constexpr std::chrono::milliseconds kCallLimit{ORMELIN_DEVICE_CALL_LIMIT_MS};

  // A stream that has delivered nothing for this long has lost its input
  // (at the listed rates its callbacks come every 171 ms or more often).
  static constexpr std::chrono::milliseconds kQuietLimit{600};
  // A new stream's first input may take longer: the server links it first,
  // and a source that was idle may deliver its first input in one long
  // block (PulseAudio's null sink: up to 2 s).
  static constexpr std::chrono::milliseconds kFirstInputLimit{3000};
  // A stream that is still running but silent this long (a reopened one:
  // since it was opened) is opened again: it may be one the server no
  // longer serves.
  static constexpr std::chrono::milliseconds kSilentReopenAfter{4000};
  // Between two tries to open the input again.
  static constexpr std::chrono::milliseconds kRetryInterval{1000};

  // Frames per audio callback, the period asked of the sound server: one
  // block (the program records 1024 samples at a time), at every rate. The
  // audio thread and the server's client thread then wake once a block, as
  // the window does; a shorter period would only wake them more often for
  // the same block.
  static constexpr unsigned long CallbackFrames(unsigned long /*rate*/) { return 1024; }

  // How long a stream may deliver nothing before its input counts as lost:
  // kQuietLimit, or two and a half callbacks' time at a low rate.
  static constexpr long long QuietLimitNs(unsigned long rate) {
    const long long callbacks = static_cast<long long>(CallbackFrames(rate)) * 2'500'000'000LL / std::max(1UL, rate);
    return std::max<long long>(std::chrono::nanoseconds(kQuietLimit).count(), callbacks);
  }

  // The program's driver, on the steady clock. PortAudio is initialised on
  // first use; it is terminated at process exit.
  static PortAudioDriver& Instance();
  // A driver of its own, on the given clock (the tests'). One at a time:
  // PortAudio is one per process.
  explicit PortAudioDriver(DriverClock& clock);
  ~PortAudioDriver() override;
  PortAudioDriver(const PortAudioDriver&) = delete;
  PortAudioDriver& operator=(const PortAudioDriver&) = delete;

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
  // filled, sample frames it had to drop (no buffer held, or a part block
  // of input that stopped), sample frames it received in all, and how often
  // a lost input was opened again.
  struct Counts {
    unsigned long long filled = 0;
    unsigned long long droppedFrames = 0;
    unsigned long long receivedFrames = 0;
    unsigned long long reopened = 0;
  };
  Counts CountsSoFar() const;

 private:
  // Headers the program may have handed over at once.
  static constexpr std::size_t kQueueSize = 8;

  // What the callback touches. Shared with the worker, so that a stream
  // that could not be stopped in time keeps it until it is closed.
  struct Core {
    Core(const DriverClock& clock, std::function<void()> onWake, std::size_t blockBytes, long long gapLimitNs);
    const DriverClock& clock;
    void* pa = nullptr;  // PaStream*, used on the worker thread only
    BufferFiller filler;
    std::atomic<bool> ended{false};  // PortAudio has ended the stream (an error)
    WakeSignal wake;
  };

  using Input = InputState;

  // One open stream, as the user-interface thread sees it.
  struct Stream {
    HWAVEIN handle = 0;
    PCMWAVEFORMAT format{};
    std::shared_ptr<Core> core;
    QPointer<QObject> window;
    bool running = false;
    std::array<WAVEHDR*, kQueueSize> outstanding{};  // handed over, in order
    std::size_t outstandingCount = 0;
    Input input = Input::Live;
    long long sinceNs = 0;        // when the stream was started, or went quiet
    LossMark loss;                // MM_WIM_INPUTLOST told, MM_WIM_INPUTBACK not yet
    std::unique_ptr<RoundTimer> watch;
    long long watchDueNs = 0;     // when the watch's round falls due
  };

  Stream* Find(HWAVEIN handle);
  std::shared_ptr<Core> NewCore(const PCMWAVEFORMAT& format);
  void GiveBack(DWORD bytes);
  void DeliverFilled();
  bool StopStream();
  void Abandon();
  static int Callback(const void* input, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);
  static void Finished(void* userData);

  // Keeping the input (input_watch.cpp): the watch timer's round, what it
  // does on a loss, and the tries to open the input again.
  void WatchAt(std::chrono::milliseconds delay);
  void WatchAfterBlock();
  void Watch();
  void PostLost();
  void CloseLostStream();
  void Reopen();
  void MoveToNewCore();

  DriverClock& clock_;
  DeviceWorker worker_{&PortAudioLock()};  // one PortAudio call at a time in the process
  HWAVEIN nextHandle_ = 1;
  bool refresh_ = true;  // start PortAudio afresh before the next listing
  bool startStalled_ = false;  // the last start of the library overran the call limit
  std::unique_ptr<Stream> stream_;
  // Streams that would not stop in time, closed when PortAudio is next
  // terminated.
  std::vector<std::shared_ptr<Core>> graveyard_;
};
